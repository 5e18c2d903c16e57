/*
 * Reads the deployment's PFX and its password from the settings anew on each call and caches
 * nothing. ReadBuiltinPfx brings either file form down to raw PKCS#12 bytes, so its callers can
 * hand the result straight to the import.
 */
#include "certs/builtinpfx.h"

#include "foundation/base64.h"
#include "port/files.h"
#include "port/settings.h"

namespace ql {

bool BuiltinPfxConfigured() { return !port::Setting("BuiltinPfxPath").empty(); }

std::string BuiltinPfxPassword() { return port::Setting("BuiltinPfxPassword"); }

bool ReadBuiltinPfx(std::string& pfx, std::string& password) {
    pfx.clear();
    std::string path = port::Setting("BuiltinPfxPath");
    if (path.empty()) return false;
    std::string bytes;
    // The limit passed is 1 MiB (1 << 20). Empty files are refused here, so bytes[0] below exists.
    if (!port::ReadWholeFile(path, bytes, 1 << 20) || bytes.empty()) return false;
    // A DER PKCS#12 starts with a SEQUENCE; anything else is taken as its base64 text.
    if (static_cast<unsigned char>(bytes[0]) == 0x30) pfx.swap(bytes);
    else {
        // Wrapped base64 is joined into one run before decoding; text that decodes to nothing ends
        // in false below.
        std::string text;
        for (char c : bytes)
            if (c != '\r' && c != '\n' && c != ' ' && c != '\t') text += c;
        pfx = Base64DecodeString(text);
    }
    password = BuiltinPfxPassword();
    return !pfx.empty();
}

}  // namespace ql
