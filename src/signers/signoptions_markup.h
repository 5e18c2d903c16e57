// The key signers' view of the option document: SignOptionsReader over the parsed document that
// the exports hand on, with the lookup rules of the option layer (a lookup after ResetPos starts at
// the root's first child, a later one goes on after the option found last).
// The adapter of the signers' view (signers/signoptions.h) over the document of
// foundation/options.h; the only place the two meet.
#pragma once

#include <string>
#include <string_view>

#include "foundation/options.h"
#include "signers/signoptions.h"
#include "port/markup.h"

namespace ql {

class MarkupSignOptions : public SignOptionsReader {
public:
    explicit MarkupSignOptions(port::Markup& doc) : doc_(doc) {}
    void ResetPos() override { fromStart_ = true; }
    bool FindRootChild(std::string_view name, std::string& text) override {
        bool found = fromStart_ ? FindOption(doc_, name, text) : FindNextOption(doc_, name, text);
        fromStart_ = false;
        if (!found) text.clear();
        return found;
    }

private:
    port::Markup& doc_;
    bool fromStart_ = true;
};

}  // namespace ql
