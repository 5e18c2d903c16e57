// The customer signing libraries of service cases 1001 ("JWServiceSignature.dll") and 1002
// ("DVServiceSign.dll"): both export VN_GetSignatureInfo, which takes an XML request and answers
// the signer's certificate and the raw signature as Base64 texts. Loaded by bare name for one call.
#pragma once

#include <string>

#include "bindings/binding.h"
#include "port/dynlib.h"

namespace ql {

typedef int (*PFN_VN_GetSignatureInfo)(const char* pszRequest, char* pszCertificate, char* pszSignature);

constexpr int kCustomerLibraryMissing = 2001;
constexpr int kCustomerEntryFailed = 2002;  // the entry missing, or it answered non-zero

// Loads the library, calls the entry once with zeroed buffers of 5120 and 1024 bytes (each with a
// spare byte that stays NUL, so an output that fills its buffer still ends), releases the library.
// 0 with both texts; 2001; 2002.
int CallCustomerSignatureLibrary(const char* dllName, const std::string& request, std::string& certificate,
                                 std::string& signature);

}  // namespace ql
