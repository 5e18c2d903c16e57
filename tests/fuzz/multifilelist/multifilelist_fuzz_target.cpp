// The fuzz target of the multi-file signing list: the bytes are a list as the options or a
// service carry it, looked up by a digest (as text and as Base64) and combined with a certificate
// (no USB-key driver is installed, so an entry holding "signdata" ends the combination).
#include <cstdint>
#include <string>

#include "foundation/base64.h"
#include "services/multifilelist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string key = "A9993E364706816ABA3E25717850C26C9CD0D89D00";
    std::string found;
    ql::GetFileSignData(text, key, found);
    ql::GetFileSignData(ql::Base64EncodeString(text), key, found);
    ql::GetFileSignData(ql::Base64EncodeString(text), "", found);
    std::string list = text;
    ql::MultiFileCombinSignature(list, "MIIBfake");
    return 0;
}
