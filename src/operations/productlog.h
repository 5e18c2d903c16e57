// The product log: "Quillora.log" in the temporary folder, to which the tool export that adds a
// signature appends its timing lines. Opened for appending at every entry (O_APPEND, never
// truncated, a link at its name not followed, created 0600); an entry that cannot be written is
// dropped.
#pragma once

#include <string>

namespace ql {

// Appends the text and CR LF in one write.
void AppendProductLog(const std::string& text);

}  // namespace ql
