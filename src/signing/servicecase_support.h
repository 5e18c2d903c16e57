// What the remote service cases share beyond the dispatch: the digest forms they send, the
// person of the app-parameter document, the SHA-256 request signature of the cloud services and
// the deployment settings they read (never logged).
#pragma once

#include <string>

#include "signing/servicecases.h"

namespace ql {

// The digest as upper-case hexadecimal ("%02X" a byte), and the Base64 of that text.
std::string HexDigestOf(const ServiceCaseInput& in);
std::string Base64HexDigestOf(const ServiceCaseInput& in);

// The person named by the option "appparams" (looked up with reset): the Base64 of an XML text
// whose root "appparams" holds "username" (ANSI) and "userid", in either order. 0; 11 the option
// is missing or the name's UTF-8 form cannot be measured; 1 the text is not XML; 2 no root
// "appparams"; 4 "username" or "userid" missing; 12 the name cannot be converted. Nothing of the
// document reaches a log.
struct AppPerson {
    std::string nameAnsi, nameUtf8, userId;
};
int ReadAppPerson(port::Markup& options, AppPerson& person);

// The lower-case hex SHA-256 of the secret followed by the base text; false when it fails.
bool SecretSignature(const std::string& secret, const std::string& base, std::string& signature);

}  // namespace ql
