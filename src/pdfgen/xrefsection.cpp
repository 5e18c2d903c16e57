/*
 * Builds the text that closes an incremental PDF update: a cross-reference table or stream over
 * the update's entries, the trailer data, startxref and the end marker, and for a signature the
 * /ByteRange text in front of them. The section builders read subsections and /Size off entries
 * that are ascending and unique, so lists go through SortedUniqueEntries first. Offsets and
 * lengths are worked out before or while the text grows, so the pieces they count must keep their
 * width.
 */
#include "pdfgen/xrefsection.h"

#include <algorithm>
#include <map>

#include "pdfgen/pdftext.h"

namespace ql {

using pdfgen::Find;
using pdfgen::Format;

namespace {

const char kFixedId[] = "/ID [<6B6A7D2667C65D68596B8DF33A2ADA5D><6B6A7D2667C65D68596B8DF33A2ADA5D>]";
// Ten characters, the same width as "%10zu", so that the real length can replace it without moving
// a byte.
const char kPlaceholder[] = "XXXXXXXXXX";

int HighestNumber(const std::vector<XRefEntry>& sorted) { return sorted.empty() ? 0 : sorted.back().number; }

// Runs of consecutive numbers: [first index, count).
std::vector<std::pair<size_t, size_t>> Subsections(const std::vector<XRefEntry>& sorted) {
    // sorted[i - 1] is read only once a run exists, so i is at least 1 there. Numbers 4, 5, 9 give
    // {0, 2} and {2, 1}; an empty list gives no runs.
    std::vector<std::pair<size_t, size_t>> runs;
    for (size_t i = 0; i < sorted.size(); ++i) {
        if (!runs.empty() && sorted[i].number == sorted[i - 1].number + 1)
            ++runs.back().second;
        else
            runs.push_back({i, 1});
    }
    return runs;
}

}  // namespace

std::vector<XRefEntry> SortedUniqueEntries(const std::vector<XRefEntry>& entries) {
    std::map<int, XRefEntry> last;
    // Assignment overwrites, so the later entry for a number wins, and the map hands the numbers
    // back in ascending order.
    for (const XRefEntry& e : entries) last[e.number] = e;
    std::vector<XRefEntry> out;
    out.reserve(last.size());
    for (auto& [n, e] : last) out.push_back(e);
    return out;
}

bool ChooseXRefStream(int streamFlag, const std::string& linearizedOption, const std::string& oldTrailer) {
    // The order of the tests is the precedence: a nonzero flag wins over the option, and the old
    // trailer's form counts only when neither has decided.
    if (streamFlag != 0) return true;
    if (linearizedOption == "2") return false;
    return Find(oldTrailer, "/Type") > 0 && Find(oldTrailer, "/XRef") > 0;
}

std::string CopyTrailerEntry(const std::string& oldTrailer, const std::string& key, bool streamForm) {
    long at = Find(oldTrailer, key);
    if (at <= 0) return {};
    std::string rest = oldTrailer.substr(static_cast<size_t>(at));
    size_t cut;
    if (streamForm && key == "/ID") {
        long close = Find(rest, "]");
        long dictEnd = Find(rest, ">>");
        if (close >= 0)
            cut = static_cast<size_t>(close) + 1;
        else
            cut = dictEnd >= 0 ? static_cast<size_t>(dictEnd) : rest.size();
    } else {
        // Searching from 2 passes the key's own slash, so "/Root 5 0 R/Info 6 0 R" is cut to
        // "/Root 5 0 R". The last entry has no following key and ends at ">>".
        long slash = Find(rest, "/", 2);
        long dictEnd = Find(rest, ">>");
        if (slash >= 0)
            cut = static_cast<size_t>(slash);
        else
            cut = dictEnd >= 0 ? static_cast<size_t>(dictEnd) : rest.size();
    }
    std::string entry = rest.substr(0, cut);
    if (key == "/ID") {
        // An /ID made of plain hex strings contains none of these characters, so finding one means
        // another notation, and the entry is not copied.
        for (char bad : std::string("\\:*;("))
            if (Find(entry, std::string(1, bad)) > 0) return kFixedId;
    }
    return entry;
}

void AppendXRefStreamRow(std::string& rows, long long offset, int generation) {
    // The row has four bytes for the offset and one for the generation, so offsets must stay below
    // 4 GiB and generations below 256. Offset 0x12345 with generation 0 becomes 00 01 23 45 00.
    uint32_t v = static_cast<uint32_t>(offset);
    rows += static_cast<char>((v >> 24) & 0xFF);
    rows += static_cast<char>((v >> 16) & 0xFF);
    rows += static_cast<char>((v >> 8) & 0xFF);
    rows += static_cast<char>(v & 0xFF);
    rows += static_cast<char>(generation & 0xFF);
}

std::string ClassicXRefSection(const std::vector<XRefEntry>& sorted, const std::string& trailerEntries,
                               long long previousOffset, long long startXRef, int size) {
    std::string t = "xref\r\n";
    for (auto [first, count] : Subsections(sorted)) {
        t += Format("%d %zu\r\n", sorted[first].number, count);
        // Each row is exactly 20 bytes (10 + 1 + 5 + 1 + 1 and CR LF), the fixed length by which
        // PDF readers index into a table.
        for (size_t i = first; i < first + count; ++i)
            t += Format("%010lld %05d %c\r\n", sorted[i].offset, sorted[i].generation, sorted[i].free ? 'f' : 'n');
    }
    t += "trailer\r\n<<\r\n";
    // With a highest entry of 12, a `size` of 0 gives /Size 13 and a `size` of 20 gives 20.
    t += Format("/Size %d\r\n", std::max(size, HighestNumber(sorted) + 1));
    t += trailerEntries;
    t += Format("/Prev %lld", previousOffset);
    t += Format("\r\n>>\r\nstartxref\r\n%lld\r\n", startXRef);
    // Appended outside Format, which would turn "%%" into a single "%".
    t += "%%EOF\r\n";
    return t;
}

std::string XRefStreamSection(const std::vector<XRefEntry>& sortedEntries, int streamNumber,
                              const std::string& headEntries, long long previousOffset, long long startXRef) {
    // The stream lists itself too: without its own entry /Size would exceed the highest number
    // the section knows by two, which validators report.
    std::vector<XRefEntry> sorted = sortedEntries;
    // `streamNumber` has to lie above every other entry, since /Size is written as streamNumber +
    // 1. Entries 11 and 12 with stream 13 give /Index[11 3] and /Length 15.
    sorted.push_back({streamNumber, 0, startXRef});
    sorted = SortedUniqueEntries(sorted);
    std::string index;
    for (auto [first, count] : Subsections(sorted)) index += Format("%d %zu ", sorted[first].number, count);
    if (!index.empty()) index.pop_back();
    std::string h = Format("%d 0 obj\r\n<<", streamNumber);
    h += headEntries;
    h += Format("/Prev %lld/Size %d/Index[%s]/Length %zu", previousOffset, streamNumber + 1, index.c_str(),
                sorted.size() * 5);
    // The type field has width 0, and readers then assume type 1, an object in use. A row
    // therefore cannot express a free entry.
    h += "/W[0 4 1]/Type/XRef/DecodeParms<</Columns 5/Predictor 12>>>>stream\r\n";
    for (const XRefEntry& e : sorted) AppendXRefStreamRow(h, e.offset, e.generation);
    h += Format("\r\nendstream\r\nendobj\r\nstartxref\r\n%lld\r\n", startXRef);
    h += "%%EOF\r\n";
    return h;
}

namespace {

std::string ByteRangeText(long long windowOffset) {
    return Format("/ByteRange[0 %lld %lld %s]>>\r\nendobj\r\n", windowOffset, windowOffset + kSignatureWindowSize,
                  kPlaceholder);
}

}  // namespace

long long SignatureSectionStart(long long windowOffset) {
    // The /ByteRange text has the same size with the placeholder as with the final length, so the
    // start is known before the section exists.
    return windowOffset + kSignatureWindowSize + static_cast<long long>(ByteRangeText(windowOffset).size());
}

std::string TrailerEntriesByKey(const std::string& oldTrailer) {
    static const char* const kDropped[] = {"/Prev", "/Size", "/XRefStm", "/Type", "/W",
                                           "/Index", "/Length", "/Filter", "/DecodeParms"};
    std::vector<pdfgen::DictEntry> entries;
    if (!pdfgen::ReadDictEntries(oldTrailer, entries)) return {};
    std::string out;
    for (const pdfgen::DictEntry& e : entries) {
        bool dropped = false;
        // Keys are compared whole, so "/W" drops only that key and not a longer one beginning with
        // it.
        for (const char* k : kDropped) dropped = dropped || e.key == k;
        if (!dropped) out += e.key + " " + e.value;
    }
    return out;
}

std::string SignatureByteRangeAndSection(const SignatureSectionInput& in, std::string* byteRangeEnd) {
    std::string text = ByteRangeText(in.windowOffset);
    long long startXRef = SignatureSectionStart(in.windowOffset);
    std::vector<XRefEntry> sorted = SortedUniqueEntries(in.entries);
    const int unused = in.unusedAfterSignature > 0 ? in.unusedAfterSignature : 0;
    // With a highest number of 12 and one unused, `size` is 14. The stream form takes it as the
    // stream's own number and writes /Size 15; the classic form writes it as /Size.
    const int size = HighestNumber(sorted) + 1 + unused;  // the numbers after the dictionary's
    if (in.stream) {
        std::string head = CopyTrailerEntry(in.oldTrailer, "/ID", true) + CopyTrailerEntry(in.oldTrailer, "/Info", true) +
                           CopyTrailerEntry(in.oldTrailer, "/Root", true) +
                           CopyTrailerEntry(in.oldTrailer, "/Encrypt", true);
        text += XRefStreamSection(sorted, size, head, in.previousOffset, startXRef);
    } else if (unused > 0) {
        // A classic table accounts for every number below its /Size: the skipped ones are listed
        // free, so validators find the /Size one above the highest number the table knows.
        for (int k = 1; k <= unused; ++k) sorted.push_back({HighestNumber(sorted) + 1, 0, 0, true});
        // The second pass starts with no unused numbers and the free rows in the list, so it
        // computes the same `size` (12 and a free 13 again give 14) and goes on to one of the
        // classic branches below.
        SignatureSectionInput rest = in;
        rest.unusedAfterSignature = 0;
        rest.entries = sorted;
        return SignatureByteRangeAndSection(rest, byteRangeEnd);
    } else if (in.trailerByKey) {
        text += ClassicXRefSection(sorted, TrailerEntriesByKey(in.oldTrailer), in.previousOffset, startXRef, size);
    } else {
        std::string entries = CopyTrailerEntry(in.oldTrailer, "/Root", false) +
                              CopyTrailerEntry(in.oldTrailer, "/Info", false) +
                              CopyTrailerEntry(in.oldTrailer, "/ID", false) +
                              CopyTrailerEntry(in.oldTrailer, "/Encrypt", false);
        text += ClassicXRefSection(sorted, entries, in.previousOffset, startXRef, size);
    }
    // The length covers the /ByteRange text and the whole section, so it can be filled in only
    // now. The first placeholder found is the right one because the /ByteRange text opens `text`;
    // shorter numbers are padded with leading spaces.
    std::string end = Format("%10zu", text.size());
    size_t at = text.find(kPlaceholder);
    text.replace(at, 10, end);
    if (byteRangeEnd) *byteRangeEnd = end;
    return text;
}

}  // namespace ql
