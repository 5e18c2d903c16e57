// The reader's dumps of one newer call (page object, catalog, trailer, /Annots array, and one
// more file some calls need) under GUID names in the temporary folder, deleted when the call
// ends, whatever the outcome.
#pragma once

#include <string>

#include "foundation/tmpfiles.h"
#include "port/files.h"

namespace ql {

struct ReaderDumps {
    std::string page, catalog, trailer, annots, extra;
    ReaderDumps() = default;
    ReaderDumps(const ReaderDumps&) = delete;
    ReaderDumps& operator=(const ReaderDumps&) = delete;
    ~ReaderDumps() {
        for (const std::string* p : {&page, &catalog, &trailer, &annots, &extra})
            if (!p->empty()) port::DeleteFile(*p);
    }
    // Names the four dumps (not `extra`); false when a GUID cannot be had.
    bool Name() {
        for (std::string* p : {&page, &catalog, &trailer, &annots})
            if (GetGuidTmpFileName(*p, "") != 1) return false;
        return true;
    }
};

}  // namespace ql
