/*
 * Makes one signing call into a library that is loaded just for that call, with the entry writing
 * into buffers owned here.
 */
#include "bindings/customersign.h"

#include <cstring>
#include <vector>

namespace ql {

int CallCustomerSignatureLibrary(const char* dllName, const std::string& request, std::string& certificate,
                                 std::string& signature) {
    port::DynLib lib;
    if (!lib.Load(dllName)) return kCustomerLibraryMissing;
    PFN_VN_GetSignatureInfo entry = nullptr;
    EntryList entries;
    entries.Add("VN_GetSignatureInfo", entry);
    entries.Resolve(lib);
    if (!entry) return kCustomerEntryFailed;
    std::vector<char> cert(5120 + 1, 0), sig(1024 + 1, 0);
    const int rc = entry(request.c_str(), cert.data(), sig.data());
    cert.back() = '\0';
    sig.back() = '\0';
    // Both answers already lie in local buffers, so the library can go before they are read. A
    // non-zero rc leaves the caller's strings untouched.
    lib.Free();
    if (rc != 0) return kCustomerEntryFailed;
    certificate.assign(cert.data(), strnlen(cert.data(), 5120));
    signature.assign(sig.data(), strnlen(sig.data(), 1024));
    return 0;
}

}  // namespace ql
