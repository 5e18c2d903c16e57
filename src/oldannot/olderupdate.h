// One update of an older annotation or watermark operation, by the older interface's rules: the
// source of VN_SignPDF_InitParam checked (the reader would open it; nPrev is its final
// startxref where /Prev is written), the copy begun beside the output, "\r\n" before the first
// object when the source lacks a final line end, and at the end the copy committed whole and
// nPrevPos set to the new section's offset.
#pragma once

#include <string>

#include "oldapi/globalparam.h"
#include "oldsign/oldpatchers.h"
#include "pdfgen/appendedcopy.h"
#include "pdfgen/updatewriter.h"

namespace ql::oldannot {

struct OlderUpdate {
    // Which linearization test Begin runs: none, test A (the head scan) or test B (the whole file).
    enum class Linearization { None, HeadScan, Whole };

    explicit OlderUpdate(const char* n) : name(n) {}
    const char* name;
    SignPDFGlobalParam& g = OldApi().record;
    AppendedCopy copy;
    UpdateWriter update{0};
    bool linearized = false;
    int startXRef = 0;

    // False (logged) when a path is missing, the reader would refuse the source, or the output
    // cannot be made; `lineEndAfterSource` writes "\r\n" first whatever the source's last byte.
    // `inPlace`: the update goes onto the source itself, replaced whole (the output path is not
    // read).
    bool Begin(Linearization test, bool lineEndAfterSource, bool inPlace = false);
    // nPrev is written as /Prev only when it is the source's final startxref (logged otherwise).
    bool PrevIsTheSources() const;
    // The patched object and "\r\n", under the generation of its dump.
    void WritePatched(const oldsign::PatchedObject& p);
    // Commits the copy with the update (its section already written at `sectionAt`) and sets
    // nPrevPos; 1 done, 0 (logged) when the output cannot be written.
    int Commit(long long sectionAt);
    // The watermark trailer after the objects: a classic section with /Size `nextFree`, the old
    // trailer's entries copied by key and /Prev nPrev; then Commit. 0 (logged) also when the old
    // trailer is no dictionary naming /Root.
    int FinishWithWatermarkTrailer(const std::string& oldTrailer, int nextFree);
};

}  // namespace ql::oldannot
