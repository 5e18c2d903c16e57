// The fuzz target of the option documents: the bytes are a host's option text (or a service's
// XML reply) read through the markup layer, the option lookups, the element paths and the
// signature-information document, then edited and written again.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/markupplus.h"
#include "foundation/options.h"
#include "foundation/signinfo.h"
#include "port/markup.h"

namespace {

constexpr size_t kMaxSteps = 4000;  // navigation steps of one input
constexpr int kMaxDepth = 12;

// Visits the elements below the current level in document order, reading every text.
void Walk(ql::port::Markup& doc, int depth, size_t& steps) {
    doc.ResetMainPos();
    while (steps < kMaxSteps && doc.FindElement()) {
        ++steps;
        (void)doc.Text();
        ql::port::Markup::Position here = doc.SavePos();
        while (steps < kMaxSteps && doc.FindChildElement()) {
            ++steps;
            (void)doc.ChildText();
        }
        if (depth < kMaxDepth && doc.IntoElement()) {
            Walk(doc, depth + 1, steps);
            doc.OutOfElement();
        }
        if (!doc.RestorePos(here)) std::abort();  // a position of this document stays valid
    }
}

// Texts of the root's children become lookups too (the layer does not expose element names);
// names are only looked up, never written, as the library writes only names of its own.
void CollectNames(ql::port::Markup& doc, std::vector<std::string>& names) {
    doc.ResetPos();
    if (!doc.FindElement()) return;
    while (names.size() < 16 && doc.FindChildElement()) {
        ql::port::Markup::Position here = doc.SavePos();
        std::string text = doc.ChildText();
        if (!text.empty() && text.size() < 32 && text.find('\\') == std::string::npos) names.push_back(text);
        doc.RestorePos(here);
    }
}

// The texts an edit writes: the input's own bytes (without NULs, which C texts cannot hold) and
// every character XML must escape.
std::string EditText(std::string_view input) {
    std::string text = "<&>\"' ]]> \r\n\t";
    for (char c : input.substr(0, 64))
        if (c != '\0') text += c;
    return text;
}

void Reparse(const std::string& written) {
    ql::port::Markup again;
    if (!again.SetDoc(written)) std::abort();  // what the layer writes must read back
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The exports hand the layer a C text: it ends at the first NUL.
    const std::string ctext(input.substr(0, input.find('\0')));

    ql::port::Markup doc;
    if (doc.SetDoc(input)) {
        if (doc.Doc() != input) std::abort();  // an unedited document comes back byte for byte
        size_t steps = 0;
        Walk(doc, 0, steps);

        // Edits at the top level, inside the root and on its first child; the result must parse.
        doc.ResetPos();
        const std::string text = EditText(input);
        doc.AddElement("Second", text);  // refused: one root
        doc.ResetPos();
        if (doc.FindElement()) {
            doc.AddChildElement("Added", text);
            doc.SetText(text);
            if (doc.IntoElement()) {
                doc.ResetMainPos();
                if (doc.FindElement()) doc.SetText(text);
                doc.AddElement("Beside", text);
                doc.OutOfElement();
            }
        }
        Reparse(doc.Doc());
    }

    // The option document as the signing exports read and extend it.
    ql::port::Markup options;
    if (ql::ParseSignOptions(options, ctext.c_str())) {
        std::vector<std::string> names = {"pwd", "certinfo", "pfxfilepath", "outmode", "outurl",
                                          "username", "userid", "SM2", "PWD", "appparams"};
        CollectNames(options, names);
        std::string value;
        for (const std::string& name : names) {
            ql::FindOption(options, name, value);
            ql::FindNextOption(options, name, value);
            (void)ql::OptionText(options, name);
        }
        ql::SetOption(options, "pwd", "secret");
        ql::AppendOption(options, "SM2", "1");
        ql::SetOption(options, "certinfo", EditText(input));
        Reparse(options.Doc());
        options.Wipe();
    }

    // Element paths, as the signer reads provider parameters and the providers app parameters.
    ql::CMarkupPlus plus;
    if (plus.SetDoc(ctext)) {
        std::vector<std::string> items;
        for (const char* path : {"Params\\appparams", "appparams\\certid", "\\", "a\\b\\c\\d", ""}) {
            plus.GetItemDatas(path, items);
            (void)plus.GetItemData(path, 1);
        }
    }

    // The signature-information document gains its time-stamp elements.
    std::string info = ctext;
    ql::AddSignInfoTimeStamp(info, "dG9rZW4=", "2024-01-02 03:04:05", "Y2VydA==");
    return 0;
}
