// AppParamsDocument: the signature providers' parameter document, an XML text whose root
// "appparams" holds one child element per parameter, its text the value. The callers fill it
// (customer selector, account, dialog time-out and layout, service data); the providers read it
// and append what they add ("srcdata", "filelen", "signhash"). The text may hold secrets of
// the customer services: it never reaches a log.
#pragma once

#include <string>

namespace ql {

enum AppParamResult {
    kAppParamOk = 0,
    kAppParamNotXml = 1,
    kAppParamNoRoot = 2,   // no "appparams" at the top level
    kAppParamMissing = 3,  // GetAppParam: no such child
};

// The text of the first child of "appparams" named `name`; `value` is written only on 0.
int GetAppParam(const std::string& document, const std::string& name, std::string& value);

// Appends <name>value</name> as the last child of "appparams" and writes the document back to
// `document`. An element of that name already there stays, so GetAppParam keeps finding the
// older one. On failure the text is unchanged.
int SetAppParam(std::string& document, const std::string& name, const std::string& value);

}  // namespace ql
