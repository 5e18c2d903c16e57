// One update of the older annotation exports (comments, watermarks, the stamp) by the older
// interface's rules: paths from the record, the source checked by the reader's probe, nPrev
// written as /Prev only when it is the source's final startxref, the output written beside and
// renamed into place whole, and nPrevPos set to the section the update ends with.
#pragma once

#include <string>

#include "oldapi/globalparam.h"
#include "oldsign/oldpatchers.h"
#include "pdfgen/appendedcopy.h"
#include "pdfgen/updatewriter.h"

namespace ql::oldannot {

struct OlderUpdate {
    explicit OlderUpdate(const char* n) : name(n) {}
    const char* name;
    SignPDFGlobalParam& g = OldApi().record;
    AppendedCopy copy;
    UpdateWriter update{0};
    bool linearized = false;
    int startXRef = 0;

    // `headTest`: linearization test A (the exports that add), else B. `lineEndAfterSource`:
    // "\r\n" after the source always (else only when its last byte ends no line). `inPlace`: the
    // update goes onto the source itself (the output path is not read). False (logged) when
    // there is no path, the reader refuses the source or the output cannot be begun.
    bool Begin(bool headTest, bool lineEndAfterSource, bool inPlace = false);
    // True when nPrev is the source's final startxref; else logged.
    bool PrevIsTheSources() const;
    // Puts the output in place and sets nPrevPos to `sectionAt`: 1, or 0 (logged) when it fails.
    int Commit(long long sectionAt);
    void WritePatched(const oldsign::PatchedObject& p) {
        update.WriteObject(p.number, p.text + "\r\n", p.generation);
    }
};

}  // namespace ql::oldannot
