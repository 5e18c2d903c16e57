// Reading a dictionary text's entries by PDF syntax, and the trailer entries an update carries
// over by key.
#include <gtest/gtest.h>

#include "pdfgen/pdftext.h"
#include "pdfgen/xrefsection.h"

namespace {

using ql::pdfgen::DictEntry;

// Flattens the entries into one string, so a single comparison checks keys, values and their
// order; an empty list gives "".
std::string Joined(const std::vector<DictEntry>& entries) {
    std::string s;
    for (const DictEntry& e : entries) s += e.key + "=" + e.value + ";";
    return s;
}

TEST(DictEntries, ValuesAreReadWhole) {
    struct Case {
        const char* text;
        const char* expected;  // "key=value;" each, or null when the text is refused
    } cases[] = {
        {"<< /Root 1 0 R /ID [ <AB> <CD> ] /Size 9 >>", "/Root=1 0 R;/ID=[ <AB> <CD> ];/Size=9;"},
        {"<</Info<</Producer(a/b>>c\\)d)>>/Type/XRef/W[1 3 1]>>",
         "/Info=<</Producer(a/b>>c\\)d)>>;/Type=/XRef;/W=[1 3 1];"},
        {"<< /A (nested (paren) text) /B <</C [ << /D 1 >> ] >> /E true >>",
         "/A=(nested (paren) text);/B=<</C [ << /D 1 >> ] >>;/E=true;"},
        {"7 0 obj\n<< /Kids [ 3 0 R 5 0 R ] % a comment\n /Count 2 >>\nendobj", "/Kids=[ 3 0 R 5 0 R ];/Count=2;"},
        {"<< >>", ""},
        {"no dictionary", nullptr},
        {"<< /A [ 1 2 ", nullptr},
        {"<< /A (unclosed >>", nullptr},
    };
    for (const Case& c : cases) {
        std::vector<DictEntry> entries;
        bool ok = ql::pdfgen::ReadDictEntries(c.text, entries);
        EXPECT_EQ(ok, c.expected != nullptr) << c.text;
        // A null expected text means refusal, while "" means a dictionary read successfully with
        // no entries, as for "<< >>".
        if (c.expected) {
            EXPECT_EQ(Joined(entries), c.expected) << c.text;
        } else {
            // The refused "<< /A [ 1 2 " breaks off after its key has been seen, and even then no
            // partial entry may be left in the list.
            EXPECT_TRUE(entries.empty());
        }
    }
}

TEST(DictEntries, TrailerEntriesCarriedOverByKey) {
    // A cross-reference stream's dictionary: its own entries, /Prev and /Size go; the rest stays whole.
    const std::string stream =
        "<< /DecodeParms << /Columns 5 /Predictor 12 >> /Filter /FlateDecode /ID [ <AB> <CD> ] /Index [ 0 7 ] "
        "/Info 2 0 R /Length 50 /Prev 100 /Root 1 0 R /Size 7 /Type /XRef /W [ 1 3 1 ] >>\n";
    // Kept entries stay in source order, each as key, space, value. Nothing separates one entry
    // from the next, because the slash of the following key already ends the value before it.
    EXPECT_EQ(ql::TrailerEntriesByKey(stream), "/ID [ <AB> <CD> ]/Info 2 0 R/Root 1 0 R");
    EXPECT_EQ(ql::TrailerEntriesByKey("<< /Size 9 /XRefStm 300 /Root 1 0 R /Custom (x/y) >>"), "/Root 1 0 R/Custom (x/y)");
    // Text without a dictionary gives an empty string, so a caller sees no separate error.
    EXPECT_EQ(ql::TrailerEntriesByKey("not a trailer"), "");
}

TEST(DictEntries, SectionStartsAfterWindowAndByteRange) {
    ql::SignatureSectionInput in;
    in.entries = {{9, 0, 100}};
    in.windowOffset = 200;
    in.oldTrailer = "<< /Root 1 0 R /Size 9 >>";
    std::string tail = ql::SignatureByteRangeAndSection(in);
    long long start = ql::SignatureSectionStart(200);
    // The section start is an absolute file offset, while tail begins 12290 bytes past
    // windowOffset, at 12490 here. Subtracting both turns the start into an index into tail; a
    // start below 12490 would wrap to a huge size_t and make compare throw.
    EXPECT_EQ(tail.compare(static_cast<size_t>(start - 200 - 12290), 4, "xref"), 0) << tail;
    // The number after startxref is the absolute offset, not the index into tail.
    EXPECT_NE(tail.find("startxref\r\n" + std::to_string(start) + "\r\n"), std::string::npos);
}

TEST(DictEntries, SpansPlaceEntriesAndTheDictionarysOwnEnd) {
    // A nested dictionary closes first; the spans still give the outer one's own ">>", and a
    // dictionary opened inside a value is read from its own "<<".
    const std::string text = "5 0 obj\n<< /Resources << /Font << /F0 7 0 R >> >> /Contents [ 4 0 R ] /T (a>>b) >>\nendobj";
    std::vector<ql::pdfgen::DictEntrySpan> page;
    size_t close = 0;
    ASSERT_TRUE(ql::pdfgen::ReadDictSpans(text, text.find("<<"), page, close));
    // The close offset is that of the first ">" of the outer pair; neither the nested
    // dictionaries' ends nor the ">>" inside the string (a>>b) count.
    EXPECT_EQ(text.substr(close), ">>\nendobj");
    ASSERT_EQ(page.size(), 3u);
    const auto* resources = ql::pdfgen::FindDictEntry(page, "/Resources");
    ASSERT_NE(resources, nullptr);
    EXPECT_EQ(text.substr(resources->keyAt, 10), "/Resources");
    // valueEnd is one past the value's last character, so the difference is its length.
    EXPECT_EQ(text.substr(resources->valueAt, resources->valueEnd - resources->valueAt), "<< /Font << /F0 7 0 R >> >>");
    std::vector<ql::pdfgen::DictEntrySpan> inner;
    ASSERT_TRUE(ql::pdfgen::ReadDictSpans(text, resources->valueAt, inner, close));
    // Both reads meet at the same ">>": the inner dictionary closes two characters before the
    // outer entry's value ends.
    EXPECT_EQ(close, resources->valueEnd - 2);
    EXPECT_EQ(ql::pdfgen::FindDictEntry(page, "/Font"), nullptr);  // only this dictionary's own keys
    EXPECT_FALSE(ql::pdfgen::ReadDictSpans(text, 0, inner, close));  // no "<<" there
    // The vector still held /Font from the read before, so this shows that a failed call empties
    // it.
    EXPECT_TRUE(inner.empty());

    // The whole text must be the reference: a trailing space, an enclosing array, a missing R or a
    // letter after it each make the answer false.
    for (auto [value, reference] : std::vector<std::pair<const char*, bool>>{
             {"12 0 R", true}, {"12 0 R ", false}, {"[ 12 0 R ]", false}, {"12 0", false}, {"1 2 RX", false}})
        EXPECT_EQ(ql::pdfgen::IsReferenceText(value), reference) << value;
}

}  // namespace
