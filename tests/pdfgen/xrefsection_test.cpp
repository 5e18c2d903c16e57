// The /ByteRange text, the cross-reference table and stream, and the trailer entries, as bytes.
#include <gtest/gtest.h>

#include "pdfgen/xrefsection.h"

namespace {

using ql::XRefEntry;

// An entry is copied from its key up to the next key or the end of the dictionary, with the
// spacing it had, so a blank before the next key comes along. Passing true for /ID drops that
// trailing blank. A key that is absent gives an empty text.
TEST(TrailerEntries, CopiedVerbatimOrReplaced) {
    const std::string compact = "<</Size 12/Root 1 0 R/Info 2 0 R/ID[<AB><CD>]/Prev 400>>";
    EXPECT_EQ(ql::CopyTrailerEntry(compact, "/Root", false), "/Root 1 0 R");
    EXPECT_EQ(ql::CopyTrailerEntry(compact, "/Info", false), "/Info 2 0 R");
    EXPECT_EQ(ql::CopyTrailerEntry(compact, "/ID", false), "/ID[<AB><CD>]");
    EXPECT_EQ(ql::CopyTrailerEntry(compact, "/Encrypt", false), "");
    const std::string qpdf = "<< /ID [ <AB> <CD> ] /Root 1 0 R /Size 12 >>\n";
    EXPECT_EQ(ql::CopyTrailerEntry(qpdf, "/ID", false), "/ID [ <AB> <CD> ] ");
    EXPECT_EQ(ql::CopyTrailerEntry(qpdf, "/ID", true), "/ID [ <AB> <CD> ]");
    EXPECT_EQ(ql::CopyTrailerEntry(qpdf, "/Root", false), "/Root 1 0 R ");
    // An /ID is copied when its two parts are hexadecimal strings. Literal strings, or a character
    // that is no hex digit such as the colon in <a:b>, make the whole entry give way to this
    // constant, whichever way the last argument is set.
    const std::string fixed = "/ID [<6B6A7D2667C65D68596B8DF33A2ADA5D><6B6A7D2667C65D68596B8DF33A2ADA5D>]";
    EXPECT_EQ(ql::CopyTrailerEntry("<</Size 3/ID[(ab)(cd)]>>", "/ID", false), fixed);
    EXPECT_EQ(ql::CopyTrailerEntry("<</Size 3/ID[<a:b><cd>]>>", "/ID", true), fixed);
}

// The order of precedence: a flag of 1 selects the stream even against option "2" and a classic
// trailer; with flag 0, option "2" selects the table even after a stream. The last two calls
// differ in the old trailer alone, so there its form decides.
TEST(SectionChoice, FlagOptionAndOldTrailer) {
    const std::string stream = "<< /Type /XRef /Size 9 /W [ 1 2 1 ] >>";
    const std::string table = "<< /Size 9 /Root 1 0 R >>";
    EXPECT_TRUE(ql::ChooseXRefStream(1, "2", table));
    EXPECT_FALSE(ql::ChooseXRefStream(0, "2", stream));
    EXPECT_TRUE(ql::ChooseXRefStream(0, "", stream));
    EXPECT_FALSE(ql::ChooseXRefStream(0, "", table));
}

// Object 12 comes twice, and the later entry with offset 300 replaces the one with 100. A section
// may list a number once, and its runs of consecutive numbers depend on the ascending order.
TEST(SortedEntries, AscendingEachOnceLastVersionWins) {
    std::vector<XRefEntry> in = {{12, 0, 100}, {5, 0, 200}, {12, 0, 300}, {6, 0, 400}};
    auto out = ql::SortedUniqueEntries(in);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].number, 5);
    EXPECT_EQ(out[1].number, 6);
    EXPECT_EQ(out[2].number, 12);
    EXPECT_EQ(out[2].offset, 300);
}

TEST(SignatureSection, ClassicTableBytes) {
    ql::SignatureSectionInput in;
    // Given out of order on purpose: sorted, they form the runs "1 1" and "13 3", and the highest
    // number, 15, makes /Size 16.
    in.entries = {{13, 0, 1002}, {1, 0, 1100}, {14, 0, 1200}, {15, 0, 1300}};
    in.windowOffset = 1400;
    in.oldTrailer = "<</Size 12/Root 1 0 R/Info 2 0 R/ID[<AB><CD>]/Prev 400>>";
    in.previousOffset = 900;
    std::string end;
    std::string text = ql::SignatureByteRangeAndSection(in, &end);
    const std::string expectedTail =
        "]>>\r\nendobj\r\nxref\r\n1 1\r\n0000001100 00000 n\r\n13 3\r\n0000001002 00000 n\r\n"
        "0000001200 00000 n\r\n0000001300 00000 n\r\ntrailer\r\n<<\r\n/Size 16\r\n"
        "/Root 1 0 R/Info 2 0 R/ID[<AB><CD>]/Prev 900\r\n>>\r\nstartxref\r\n";
    // The second range starts where the 12290-byte window ends: 1400 + 12290 = 13690.
    const std::string head = "/ByteRange[0 1400 13690 ";
    ASSERT_EQ(text.compare(0, head.size(), head), 0) << text;
    // The second length is that of this very text, which runs to the end of the file. It is
    // right-aligned in ten characters, so filling it in shifts nothing; here the text has 242
    // bytes, giving seven blanks and "242".
    EXPECT_EQ(end, std::string(10 - std::to_string(text.size()).size(), ' ') + std::to_string(text.size()));
    EXPECT_EQ(text.substr(head.size(), 10), end);
    EXPECT_EQ(text.substr(head.size() + 10, expectedTail.size()), expectedTail);
    // startxref: the window end plus the /ByteRange text.
    long long byteRangeLen = static_cast<long long>(text.find("xref\r\n"));
    // The table starts 47 bytes into the text, so startxref is 1400 + 12290 + 47 = 13737.
    EXPECT_NE(text.find("startxref\r\n" + std::to_string(1400 + 12290 + byteRangeLen) + "\r\n%%EOF\r\n"),
              std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 7), "%%EOF\r\n");
}

// The section is an object of its own, numbered 22 after the highest entry, 21, which makes /Size
// 23. It lists itself, so /Index ends in the run "20 3". With /W [0 4 1] a row has 5 bytes, four
// of offset and one of generation, and four rows give /Length 20.
TEST(SignatureSection, StreamBytes) {
    ql::SignatureSectionInput in;
    in.entries = {{20, 0, 0x01020304}, {3, 0, 0x10}, {21, 0, 0x7FFFFFF0}};
    in.windowOffset = 5000;
    in.oldTrailer = "<< /ID [ <AB> <CD> ] /Info 2 0 R /Root 1 0 R /Size 20 /Type /XRef /W [ 1 2 1 ] >>";
    in.previousOffset = 77;
    in.stream = true;
    std::string text = ql::SignatureByteRangeAndSection(in);
    const std::string head =
        "22 0 obj\r\n<</ID [ <AB> <CD> ]/Info 2 0 R /Root 1 0 R /Prev 77/Size 23/Index[3 1 20 3]/Length 20"
        "/W[0 4 1]/Type/XRef/DecodeParms<</Columns 5/Predictor 12>>>>stream\r\n";
    size_t at = text.find(head);
    ASSERT_NE(at, std::string::npos) << text;
    std::string rows = text.substr(at + head.size(), 20);
    // The stream's own row (object 22) holds the offset of its header in the signed file.
    uint32_t self = static_cast<uint32_t>(5000 + 12290 + at);
    std::string selfRow = {static_cast<char>(self >> 24), static_cast<char>(self >> 16), static_cast<char>(self >> 8),
                           static_cast<char>(self), '\0'};
    // Rows follow ascending object numbers, high byte first. The explicit length 15 is needed
    // because the literal holds zero bytes and would otherwise end at the first one.
    EXPECT_EQ(rows, std::string("\x00\x00\x00\x10\x00"
                                "\x01\x02\x03\x04\x00"
                                "\x7F\xFF\xFF\xF0\x00",
                                15) + selfRow);
    EXPECT_EQ(text.substr(at + head.size() + 20, 30), "\r\nendstream\r\nendobj\r\nstartxref");
    EXPECT_NE(text.find("startxref\r\n" + std::to_string(5000 + 12290 + at) + "\r\n%%EOF\r\n"), std::string::npos);
}

TEST(SignatureSection, PlaceholderFitsWhateverTheLength) {
    ql::SignatureSectionInput in;
    // One, 50 and 4000 rows of 20 bytes give lengths of three, four and five digits, so the
    // padding differs each time while the number still stands right before the closing bracket.
    for (int count : {1, 50, 4000}) {
        in.entries.clear();
        for (int i = 0; i < count; ++i) in.entries.push_back({i + 1, 0, 1000 + i});
        in.windowOffset = 2000000000;
        std::string text = ql::SignatureByteRangeAndSection(in);
        EXPECT_EQ(text.find("XXXXXXXXXX"), std::string::npos);
        EXPECT_NE(text.find(std::to_string(text.size()) + "]>>"), std::string::npos);
    }
}

}  // namespace
