// The end of a signature update: the /ByteRange text after "/Contents", the cross-reference
// table or stream over the update's objects, the trailer and the end-of-file marker, with every
// offset that of the signed file (the 12290-byte window sits at the window offset).
#pragma once

#include <string>
#include <vector>

#include "pdfgen/updatewriter.h"

namespace ql {

constexpr int kSignatureWindowSize = 12290;

// The update's objects in ascending order, each once: an object written twice keeps the entry
// of its last version.
std::vector<XRefEntry> SortedUniqueEntries(const std::vector<XRefEntry>& entries);

// The section form: the stream flag, then the option "linearized" = "2" (table), then an old
// trailer that is a cross-reference stream dictionary (stream), else a table.
bool ChooseXRefStream(int streamFlag, const std::string& linearizedOption, const std::string& oldTrailer);

// An entry (/Root, /Info, /ID, /Encrypt) of the old trailer text, verbatim up to the next key
// or ">>"; empty when absent. The stream form cuts /ID after its "]". A copied /ID holding
// "\", ":", "*", ";" or "(" is replaced by a fixed /ID.
std::string CopyTrailerEntry(const std::string& oldTrailer, const std::string& key, bool streamForm);

// One XRefStreamRow: 4-byte big-endian offset, then the generation byte.
void AppendXRefStreamRow(std::string& rows, long long offset, int generation);

// A classic section "xref" … "%%EOF\r\n" over `entries`, with subsections of consecutive
// numbers. `trailerEntries` is written after /Size; `startXRef` is the section's own offset.
// /Size is the highest entry + 1, or `size` when that is more (a rewrite-only table keeps the
// old /Size, which is above its highest entry).
std::string ClassicXRefSection(const std::vector<XRefEntry>& sortedEntries, const std::string& trailerEntries,
                               long long previousOffset, long long startXRef, int size = 0);
// A cross-reference stream object `streamNumber` … "%%EOF\r\n"; `headEntries` go right after "<<".
// Its rows are the entries' and, last, its own (at `startXRef`).
std::string XRefStreamSection(const std::vector<XRefEntry>& sortedEntries, int streamNumber,
                              const std::string& headEntries, long long previousOffset, long long startXRef);

struct SignatureSectionInput {
    std::vector<XRefEntry> entries;  // as written, the signature dictionary last
    long long windowOffset = 0;      // b
    std::string oldTrailer;          // without /XRefStm
    long long previousOffset = 0;
    bool stream = false;
    bool trailerByKey = false;  // classic: every old entry by key (TrailerEntriesByKey)
    // Numbers left unused after the signature dictionary: 0 when the section's stream (or the
    // /Size) follows the dictionary directly; 1 for the generators whose counter stands one
    // higher there (found text, seam seals: a stream numbered Sig + 2, /Size Sig + 2 or Sig + 3).
    int unusedAfterSignature = 0;
};

// Where the section that SignatureByteRangeAndSection writes begins in the signed file: after the
// window at `windowOffset` and the /ByteRange text (its startxref value).
long long SignatureSectionStart(long long windowOffset);

// The old trailer's entries that a classic trailer carries over, copied by key: every entry but
// /Prev, /Size and /XRefStm and those a cross-reference stream's dictionary has for itself
// (/Type, /W, /Index, /Length, /Filter, /DecodeParms), each "key value" whole, in their order,
// one after the other. Empty when the text is no dictionary. The caller adds /Size and /Prev.
std::string TrailerEntriesByKey(const std::string& oldTrailer);

// The /ByteRange text "/ByteRange[0 b b+12290 L]>>\r\nendobj\r\n" followed by the section and
// trailer; L is the length of all of it. `byteRangeEnd` receives L as "%10d".
std::string SignatureByteRangeAndSection(const SignatureSectionInput& in, std::string* byteRangeEnd = nullptr);

}  // namespace ql
