// Building the signature-information document.
#include "foundation/signinfo.h"

#include "port/markup.h"

namespace ql {

// The root is added first so that both texts become its children.
std::string BuildSignInfoDocument(std::string_view signData, std::string_view certData) {
    port::Markup doc;
    doc.AddElement("signinfo");
    doc.AddChildElement("signdata", signData);
    doc.AddChildElement("certdata", certData);
    return doc.Doc();
}

bool AddSignInfoTimeStamp(std::string& document, std::string_view tsaData, std::string_view tsaTime,
                          std::string_view tsaCert) {
    port::Markup doc;
    if (!doc.SetDoc(document) || !doc.FindChildElement("signdata")) return false;
    // The search has left signdata as the child position, and each addition goes after the current
    // one, so the three elements land between signdata and certdata in the order of the calls.
    doc.AddChildElement("tsadata", tsaData);
    doc.AddChildElement("tsatime", tsaTime);
    doc.AddChildElement("tsacert", tsaCert);
    document = doc.Doc();
    return true;
}

}  // namespace ql
