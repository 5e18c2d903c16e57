/*
 * Forwards the generators' option reads and appends to OptionText and AppendOption on the held
 * document.
 */
#include "pdfgen/genoptions.h"

#include "foundation/options.h"

namespace ql {

std::string MarkupGeneratorOptions::Read(const std::string& name) { return OptionText(doc_, name); }

void MarkupGeneratorOptions::Append(const std::string& name, const std::string& text) {
    AppendOption(doc_, name, text);
}

}  // namespace ql
