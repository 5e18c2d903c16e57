/*
 * Closes a watermark-type incremental update by appending its cross-reference section. The stream
 * form is handed to the comment updates' writer; the classic form is built as text first and
 * written only if that succeeded. Both the entries and the offset are read from the update at the
 * time of the call, so every object has to be written before it.
 */
#include "pdfgen/watermarksection.h"

#include "pdfgen/comments.h"
#include "pdfgen/pdftext.h"
#include "pdfgen/xrefsection.h"

namespace ql {

std::string WatermarkTrailer(const std::vector<XRefEntry>& sortedEntries, const std::string& oldTrailer,
                             long long previousOffset, long long startXRef, int nextFree) {
    std::vector<pdfgen::DictEntry> entries;
    // TrailerEntriesByKey answers empty text for an unreadable dictionary, which would still yield
    // a section, so readability and /Root are checked here first.
    if (!pdfgen::ReadDictEntries(oldTrailer, entries)) return {};
    bool root = false;
    for (const pdfgen::DictEntry& e : entries) root = root || e.key == "/Root";
    if (!root) return {};
    // ClassicXRefSection writes /Size as the larger of nextFree and the highest entry + 1.
    return ClassicXRefSection(sortedEntries, TrailerEntriesByKey(oldTrailer), previousOffset, startXRef, nextFree);
}

long long WriteWatermarkSection(UpdateWriter& update, const WatermarkSectionInput& in) {
    if (in.stream) return WriteCommentSection(update, {in.oldTrailer, in.previousOffset, in.nextFree, true, false});
    // Taken before the write, because startxref has to name the section's first byte.
    const long long at = update.Offset();
    std::string text = WatermarkTrailer(SortedUniqueEntries(update.Entries()), in.oldTrailer, in.previousOffset, at,
                                        in.nextFree);
    if (text.empty()) return -1;
    update.Write(text);
    return at;
}

}  // namespace ql
