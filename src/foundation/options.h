// The option document of the newer signing operations (SignOptionsDocument): the host's XML
// option text, parsed once by the export into one document that every later step reads and
// extends. Every option is a child element of the root, read as its text.
//
// Lookup rules: a lookup with reset searches the root's children from the first one; a lookup
// without reset goes on after the option found last, so it succeeds only when its element follows
// that one in the document. After a lookup the main position is the root and the child position
// the option found (a failed lookup without reset leaves it where it was). Any root name will
// do; options the library adds go at the end of the root's children.
//
// Why several option views: this is the document itself (parsed once by the export); the
// narrow views over it (signers/signoptions.h for the key signers, pdfgen/genoptions.h for the
// generators, foundation/markupplus.h for element paths) let each layer depend only on the
// lookups it makes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "port/markup.h"

namespace ql {

// The largest option text taken: the setting "MaxOptionsBytes", 16 MiB by default.
constexpr size_t kDefaultMaxOptionsBytes = size_t{16} << 20;
size_t MaxOptionsBytes();

// Parses the host's option text. A null or empty text gives an empty document in which every
// option is missing; a text that is not XML, or one longer than MaxOptionsBytes() (refused before
// it is parsed), answers false (and logs one line, never the text), leaving an empty document,
// and the export answers its failure code.
bool ParseSignOptions(port::Markup& doc, const char* text);

// Lookup with reset: true when the root has a child `name`; `value` then holds its text.
bool FindOption(port::Markup& doc, std::string_view name, std::string& value);
// Lookup without reset (see above).
bool FindNextOption(port::Markup& doc, std::string_view name, std::string& value);
// Lookup with reset; a missing option reads as an empty text.
std::string OptionText(port::Markup& doc, std::string_view name);

// Appends `name` with `value` as the last child of the root; a document without a root gets the
// root "Params" first. The new option becomes the child position.
void AppendOption(port::Markup& doc, std::string_view name, std::string_view value);
// Gives the first option `name` the text `value`, appending the option when it is missing.
void SetOption(port::Markup& doc, std::string_view name, std::string_view value);

}  // namespace ql
