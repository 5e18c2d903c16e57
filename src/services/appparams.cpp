// Reading and extending the providers' parameter document.
#include "services/appparams.h"

#include "port/markup.h"

namespace ql {

int GetAppParam(const std::string& document, const std::string& name, std::string& value) {
    port::Markup xml;
    if (!xml.SetDoc(document)) return kAppParamNotXml;
    if (!xml.FindElement("appparams")) return kAppParamNoRoot;
    // Searches below the root just found, so an element of that name elsewhere in the document
    // does not count.
    if (!xml.FindChildElement(name)) return kAppParamMissing;
    value = xml.ChildText();
    return kAppParamOk;
}

int SetAppParam(std::string& document, const std::string& name, const std::string& value) {
    port::Markup xml;
    if (!xml.SetDoc(document)) return kAppParamNotXml;
    if (!xml.FindElement("appparams")) return kAppParamNoRoot;
    // A failed append shares the code of a document that does not parse.
    if (!xml.AddChildElement(name, value)) return kAppParamNotXml;
    // The edit was made on the parsed copy; the caller's text is replaced only now.
    document = xml.Doc();
    return kAppParamOk;
}

}  // namespace ql
