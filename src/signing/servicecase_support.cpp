/*
 * Turns the call's digest, the person in the options and a service secret into the text forms that
 * remote cases send. The functions share no state. The decoded document and the text that joins
 * the secret to its base are wiped before returning, on failure too.
 */
#include "signing/servicecase_support.h"

#include "crypto/secrets.h"
#include "foundation/base64.h"
#include "foundation/digesthex.h"
#include "foundation/encodings.h"
#include "foundation/options.h"
#include "services/appparams.h"

namespace ql {

std::string HexDigestOf(const ServiceCaseInput& in) { return HexUpper(in.digest, in.digestLength); }

std::string Base64HexDigestOf(const ServiceCaseInput& in) { return Base64EncodeString(HexDigestOf(in)); }

int ReadAppPerson(port::Markup& options, AppPerson& person) {
    std::string encoded;
    options.ResetPos();
    if (!FindOption(options, "appparams", encoded)) return 11;
    std::string document = Base64DecodeString(encoded);
    WipeSecret(encoded);
    int rc = GetAppParam(document, "username", person.nameAnsi);
    // Read only once "username" succeeded, so rc keeps the first failure for the mapping below.
    if (rc == kAppParamOk) rc = GetAppParam(document, "userid", person.userId);
    WipeSecret(document);
    if (rc == kAppParamNotXml) return 1;
    if (rc == kAppParamNoRoot) return 2;
    if (rc != kAppParamOk) return 4;
    if (!AnsiToUtf8String(person.nameAnsi, person.nameUtf8)) return 12;
    return 0;
}

bool SecretSignature(const std::string& secret, const std::string& base, std::string& signature) {
    std::string text = secret + base;
    char digest[65] = {};
    const int rc = CalcSHA256Hex(text.data(), static_cast<int>(text.size()), digest);
    WipeSecret(text);
    if (rc != 0) return false;
    // Takes the 64 hex digits of 32 digest bytes, without the terminator in the 65th place.
    signature.assign(digest, 64);
    return true;
}

}  // namespace ql
