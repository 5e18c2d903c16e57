// The cross-reference section that ends the watermark, stamp and QR-code updates of both
// interfaces: the comment updates' stream form, or the watermark trailer, a classic table whose
// trailer carries every entry of the old trailer by key with one /Prev and the new /Size.
#pragma once

#include <string>
#include <vector>

#include "pdfgen/updatewriter.h"

namespace ql {

// The watermark trailer over `sortedEntries`, written at `startXRef`: "xref" … "%%EOF\r\n". The
// old trailer's entries are copied whole by key (`TrailerEntriesByKey`: an array or nested
// dictionary is never cut inside), except its /Prev, /Size, /XRefStm and what a cross-reference
// stream's dictionary has for itself; then "/Prev" `previousOffset` and "/Size" `nextFree`.
// Empty when the old trailer is no dictionary or names no /Root, since a trailer without it
// would make the file unreadable.
std::string WatermarkTrailer(const std::vector<XRefEntry>& sortedEntries, const std::string& oldTrailer,
                             long long previousOffset, long long startXRef, int nextFree);

struct WatermarkSectionInput {
    std::string oldTrailer;        // the trailer dump without /XRefStm
    long long previousOffset = 0;  // /Prev
    int nextFree = 0;              // the next free object number after the update's objects
    bool stream = false;           // CommentSectionIsStream's choice for the interface
};

// Appends the section over the objects `update` holds, at its running offset: a cross-reference
// stream numbered `nextFree` (listing itself, /Size nextFree + 1) or the watermark trailer.
// Answers the startxref value, or -1 with nothing written when the classic form has no trailer.
long long WriteWatermarkSection(UpdateWriter& update, const WatermarkSectionInput& in);

}  // namespace ql
