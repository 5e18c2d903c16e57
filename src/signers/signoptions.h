// What the key signers read of the SignOptionsDocument: children of its root, found by name.
// The document class of the option layer stands behind this interface (an adapter of a few
// lines), so the signers depend on nothing but these two operations.
// One of the option views (see foundation/options.h): the signers' lookups only, so a signer
// test can hand in a list instead of a document.
#pragma once

#include <string>
#include <string_view>

namespace ql {

class SignOptionsReader {
public:
    virtual ~SignOptionsReader() = default;
    // Puts the read position back before the root's first child.
    virtual void ResetPos() = 0;
    // Finds the next root child named `name` after the child found last (document order); its
    // text (entities decoded) goes to `text`. False, with `text` emptied, when there is none.
    virtual bool FindRootChild(std::string_view name, std::string& text) = 0;
};

}  // namespace ql
