// The signature dictionary's text entries against byte tables, and the seal information.
#include <gtest/gtest.h>

#include "pdfgen/pdfgen_fixtures.h"
#include "pdfgen/pdftext.h"
#include "pdfgen/textentries.h"
#include "port/codepage.h"
#include "support/pdfcheck.h"
#include "support/testenv.h"

namespace {

std::string Bytes(std::initializer_list<unsigned> v) {
    std::string s;
    for (unsigned b : v) s += static_cast<char>(b);
    return s;
}

TEST(TextStringEntry, Utf16WithByteOrderMarkAndEscapes) {
    qltest::TestFolder dir;
    qltest::ScopedSettings settings(dir.Path(), {{"AnsiCodePage", "936"}});
    struct Case {
        std::string key, value, bytes;
    } cases[] = {
        {"Name", "AB", Bytes({0x2F, 0x4E, 0x61, 0x6D, 0x65, 0x28, 0xFE, 0xFF, 0x00, 0x41, 0x00, 0x42, 0x29})},
        {"R", "(", Bytes({0x2F, 0x52, 0x28, 0xFE, 0xFF, 0x00, 0x5C, 0x28, 0x29})},
        {"R", "\\)", Bytes({0x2F, 0x52, 0x28, 0xFE, 0xFF, 0x00, 0x5C, 0x5C, 0x00, 0x5C, 0x29, 0x29})},
        {"R", "", Bytes({0x2F, 0x52, 0x28, 0xFE, 0xFF, 0x29})},
        // GBK "中" (D6 D0) is U+4E2D; "页" (D2 B3) is U+9875.
        {"L", "\xD6\xD0\xD2\xB3", Bytes({0x2F, 0x4C, 0x28, 0xFE, 0xFF, 0x4E, 0x2D, 0x98, 0x75, 0x29})},
        // U+5C28 has both bytes to escape: 5C 28 becomes 5C 5C 5C 28.
        {"L", "\x8C\xB4", Bytes({0x2F, 0x4C, 0x28, 0xFE, 0xFF, 0x5C, 0x5C, 0x5C, 0x28, 0x29})},
        // GBK "不" is U+4E0D: its 0D byte is written "\r"; an end of line in the text is "\r\n".
        {"L", "\xB2\xBB", Bytes({0x2F, 0x4C, 0x28, 0xFE, 0xFF, 0x4E, 0x5C, 0x72, 0x29})},
        {"L", "a\r\n", Bytes({0x2F, 0x4C, 0x28, 0xFE, 0xFF, 0x00, 0x61, 0x00, 0x5C, 0x72, 0x00, 0x5C, 0x6E, 0x29})},
    };
    for (auto& c : cases) {
        std::string out = "prefix";
        long long running = 100;
        ql::WriteTextStringEntry(out, c.key, c.value, running);
        EXPECT_EQ(out, "prefix" + c.bytes) << c.value;
        EXPECT_EQ(running, 100 + static_cast<long long>(c.bytes.size()));
    }
}

TEST(SealInfo, OwnerTextParts) {
    struct Case {
        std::string owner;
        std::string user, unit, end;
    } cases[] = {
        {"Zhang@Unit@2030-01-01", "Zhang", "Unit", "2030-01-01"},
        {"a@b@c@d@e@f", "a", "e", "f"},
        {"a@b@c@d@e@f@g@h", "e", "g", "h"},
        {"a@b@c@d", "", "", ""},
        {"a@@b@c", "", "", ""},  // two separators in a row end the list after "a"
        {"", "", "", ""},
    };
    for (auto& c : cases) {
        ql::SealOwnerFields f = ql::ReadSealOwnerFields(c.owner);
        EXPECT_EQ(f.userName, c.user) << c.owner;
        EXPECT_EQ(f.unit, c.unit) << c.owner;
        EXPECT_EQ(f.endTime, c.end) << c.owner;
    }
    EXPECT_EQ(ql::StampNameOf("A-Seal-1"), "Seal-1");
    EXPECT_EQ(ql::StampNameOf("-Seal"), "-Seal");
    EXPECT_EQ(ql::StampNameOf("Seal"), "Seal");
}

TEST(SealInfo, FixedRunIsWrittenAndEscaped) {
    qltest::TestFolder dir;
    qltest::ScopedSettings settings(dir.Path());
    std::string out;
    long long running = 0;
    ql::WriteSealInfoEntries(out, "", "", "", "", -5, running);
    EXPECT_EQ(running, static_cast<long long>(out.size()));
    EXPECT_NE(out.find("/SealTagAuthorizedUnit(\xFE\xFF)/SealTagUserName(\xFE\xFF)/SealTagStampName(\xFE\xFF)"
                       "/SealTagLocalHostName()/SealTagLocalHostIp()"),
              std::string::npos);
    EXPECT_NE(out.find("/SealTagQFblog(N)/SealTagFileLen(-5)"), std::string::npos);
    out.clear();
    ql::WriteSealInfoEntries(out, "u@n@end(1)", "S\\N", "x", "host(a)", 7, running);
    EXPECT_NE(out.find("/SealTagLocalHostName(host\\(a\\))"), std::string::npos);
    EXPECT_NE(out.find("/SealTagSignUsbkeySerialNo(S\\\\N)"), std::string::npos);
    EXPECT_NE(out.find("/SealTagEndTime(end\\(1\\))"), std::string::npos);
}

TEST(LiteralEscape, ByteByByteIncludingGbkTrailBytes) {
    EXPECT_EQ(ql::pdfgen::EscapeLiteral("A(1)"), "A\\(1\\)");
    EXPECT_EQ(ql::pdfgen::EscapeLiteral("a\\b"), "a\\\\b");
    // GBK "\x95\x5C" (a character whose trail byte is a backslash) reads back as the same bytes.
    EXPECT_EQ(ql::pdfgen::EscapeLiteral("\x95\x5C"), "\x95\\\x5C");
    EXPECT_EQ(ql::pdfgen::EscapeLiteral("a\r\nb\rc\n"), "a\\r\\nb\\rc\\n");
}

// A reader turns a raw end of line inside a literal string into one 0x0A, so the texts written
// come back from qpdf only when 0x0D and 0x0A are escaped: UTF-16 code units holding those bytes
// (U+0D0A, U+4E0D, U+0A0D), ends of line in 8-bit texts, and the seal-information run.
TEST(LiteralEscape, TextsReadBackByQpdfUnchanged) {
    qltest::TestFolder dir;
    qltest::ScopedSettings settings(dir.Path(), {{"AnsiCodePage", "936"}});
    std::string dict = "<<";
    long long running = 0;
    ql::WriteTextStringEntryFromCodePage(dict, "A", "\xE0\xB4\x8A\xE4\xB8\x8D\xE0\xA8\x8D", ql::port::kCodePageUtf8,
                                         running);
    ql::WriteTextStringEntry(dict, "B", "\xB2\xBB\r\n(\\)\n\r", running);
    dict += "/C(" + ql::pdfgen::EscapeLiteral("line 1\r\nline 2\rline 3\n") + ")";
    ql::WriteSealInfoEntries(dict, "u@n@2030", "SN\r\n1", "x", "host\r\nname", 7, running);
    dict += ">>";
    const std::string pdf = dir / "texts.pdf";
    pdfgentest::WriteBasePdf(pdf, {0}, "/QLTexts 5 0 R", {dict});
    std::string report;
    ASSERT_TRUE(qltest::QpdfCheck(pdf, &report)) << report;
    std::string json;
    ASSERT_EQ(qltest::RunCommand("qpdf --json=2 --json-key=qpdf '" + pdf + "'", &json), 0);
    for (const char* want : {
             R"("/A": "u:\u0d0a\u4e0d\u0a0d")",  // as qpdf writes them: the characters in UTF-8
             R"("/B": "u:\u4e0d\r\n(\\)\n\r")",
             R"("/C": "u:line 1\r\nline 2\rline 3\n")",
             R"("/SealTagLocalHostName": "u:host\r\nname")",
             R"("/SealTagSignUsbkeySerialNo": "u:SN\r\n1")",
         }) {
        std::string expected = want;
        // The JSON text names the three characters by escapes here; qpdf writes them as UTF-8.
        for (auto [escape, utf8] : {std::pair{"\\u0d0a", "\xE0\xB4\x8A"}, std::pair{"\\u4e0d", "\xE4\xB8\x8D"},
                                    std::pair{"\\u0a0d", "\xE0\xA8\x8D"}})
            for (size_t at; (at = expected.find(escape)) != std::string::npos;) expected.replace(at, 6, utf8);
        EXPECT_NE(json.find(expected), std::string::npos) << expected << "\n" << json;
    }
}

TEST(DictionaryText, StringEntriesAndReferences) {
    std::string v;
    EXPECT_TRUE(ql::pdfgen::ReadStringEntry("<< /TU <41> /T <4469676974616C5F5369676E61747572655F33> >>", "/T", v));
    EXPECT_EQ(v, "Digital_Signature_3");
    EXPECT_TRUE(ql::pdfgen::ReadStringEntry("<</Type/Annot/T(Digital_Signature_\\(1)>>", "/T", v));
    EXPECT_EQ(v, "Digital_Signature_(1");
    EXPECT_TRUE(ql::pdfgen::ReadStringEntry("<< /T <FEFF00410042> >>", "/T", v));
    EXPECT_EQ(v, "AB");
    EXPECT_FALSE(ql::pdfgen::ReadStringEntry("<< /Type /Annot >>", "/T", v));
    EXPECT_EQ(ql::pdfgen::ReferencedObjects("[ 8 0 R\n9 0 R 10 2 R ] 11 0"), (std::vector<int>{8, 9, 10}));
}

}  // namespace
