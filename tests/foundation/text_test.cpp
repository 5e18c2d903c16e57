// Encodings (GBK and UTF-8 byte tables, form encoding), base64, digests and whole-file I/O.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/base64.h"
#include "foundation/digesthex.h"
#include "foundation/encodings.h"
#include "port/codepage.h"
#include "support/testenv.h"

namespace {

// The list holds ints because values such as 0xD6 do not fit a signed char, and braces would
// reject them as a narrowing conversion.
std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s += static_cast<char>(c);
    return s;
}

TEST(Encodings, AnsiToUtf8OnGbkBytes) {
    qltest::TestFolder folder;
    qltest::ScopedSettings settings(folder.Path());
    struct Case {
        std::string gbk, utf8;
    } cases[] = {
        {"", ""},
        {Bytes({0xD6, 0xD0, 0xCE, 0xC4}), Bytes({0xE4, 0xB8, 0xAD, 0xE6, 0x96, 0x87})},  // 中文
        {"plain ascii", "plain ascii"},
        {Bytes({0xA1, 0xE3}), Bytes({0xC2, 0xB0})},  // the degree sign: two bytes, as UTF-8 writes it
    };
    for (const Case& c : cases) {
        char out[64];
        // The buffer is filled with a nonzero byte so that the terminator checked below can only
        // have been written by the call.
        std::memset(out, 'z', sizeof out);
        int len = -1;
        // With a null output the call only reports the length, which lets a caller size its
        // buffer; the second call then converts. The length leaves out the terminator, so a buffer
        // needs one byte more.
        ASSERT_EQ(ql::AnsiToUtf8(static_cast<int>(c.gbk.size()), c.gbk.data(), nullptr, &len), 0);
        EXPECT_EQ(len, static_cast<int>(c.utf8.size()));
        ASSERT_EQ(ql::AnsiToUtf8(static_cast<int>(c.gbk.size()), c.gbk.data(), out, &len), 0);
        EXPECT_EQ(std::string(out, static_cast<size_t>(len)), c.utf8);
        EXPECT_EQ(out[len], '\0');
    }
}

TEST(Encodings, Utf8ToGbkAndTheDefaultCharacter) {
    std::string gbk;
    ASSERT_TRUE(ql::Utf8ToGbk(Bytes({0xE4, 0xB8, 0xAD}), gbk));
    EXPECT_EQ(gbk, Bytes({0xD6, 0xD0}));
    // The four UTF-8 bytes of the emoji are one character, so they give a single "?" and not four.
    ASSERT_TRUE(ql::Utf8ToGbk(Bytes({'a', 0xF0, 0x9F, 0x98, 0x80, 'b'}), gbk));  // an emoji GBK lacks
    EXPECT_EQ(gbk, "a?b");
}

// The input is read as ANSI text and turned into UTF-8 before escaping, so the two GBK bytes D6 D0
// come out as three escapes. A blank, tab, carriage return or line feed each becomes "+", and "-",
// ".", "_" and "~" are escaped too.
TEST(Encodings, UrlEncodeTable) {
    qltest::TestFolder folder;
    qltest::ScopedSettings settings(folder.Path());
    struct Case {
        std::string in, out;
    } cases[] = {
        {"a b&c", "a+b%26c"},
        {"x-y.z", "x%2Dy%2Ez"},
        {"_~\t\r\n", "%5F%7E+++"},
        {Bytes({0xD6, 0xD0}), "%E4%B8%AD"},
        {Bytes({0xA1, 0xE3}), "%C2%B0"},
    };
    for (const Case& c : cases) {
        std::string out;
        ASSERT_TRUE(ql::UrlEncode(c.in.c_str(), out));
        EXPECT_EQ(out, c.out) << c.in;
    }
}

TEST(Encodings, AnsiToUtf8ForUrlReadsOnlyItsCountAndWritesValidUtf8) {
    std::string out;
    // The count ends inside the second character: its lead byte alone becomes "?".
    std::string text = Bytes({0xD6, 0xD0, 0xCE, 0xC4});
    ASSERT_TRUE(ql::AnsiToUtf8ForUrl(out, text.data(), 3));
    EXPECT_EQ(out, Bytes({0xE4, 0xB8, 0xAD, '?'}));
    // A count of zero succeeds and clears the output from the call before, while a negative count
    // is refused.
    ASSERT_TRUE(ql::AnsiToUtf8ForUrl(out, "abc", 0));
    EXPECT_EQ(out, "");
    EXPECT_FALSE(ql::AnsiToUtf8ForUrl(out, "abc", -1));
}

TEST(Encodings, AnsiCodePageComesFromTheSettings) {
    qltest::TestFolder folder;
    qltest::ScopedSettings settings(folder.Path(), {{"AnsiCodePage", "1252"}});
    std::string utf8;
    ASSERT_TRUE(ql::AnsiToUtf8String(Bytes({0xE9}), utf8));  // é in code page 1252
    EXPECT_EQ(utf8, Bytes({0xC3, 0xA9}));
    // The same byte comes back, so the copy is made in the configured code page and not in UTF-8,
    // which would need two bytes for E9.
    auto copy = ql::CStringToAnsiCopy(Bytes({'c', 'a', 'f', 0xE9}));
    ASSERT_TRUE(copy);
    EXPECT_EQ(std::string(copy.get()), Bytes({'c', 'a', 'f', 0xE9}));
}

TEST(Base64, EncodeDecodeTable) {
    // Three bytes fill four characters exactly; two bytes need one "=" and a single byte needs
    // two.
    struct Case {
        std::string bytes, text;
    } cases[] = {{"Man", "TWFu"}, {"Ma", "TWE="}, {"M", "TQ=="}, {"", ""}};
    for (const Case& c : cases) {
        EXPECT_EQ(ql::Base64EncodeString(c.bytes), c.text);
        EXPECT_EQ(ql::Base64DecodeString(c.text), c.bytes);
    }
}

TEST(Base64, DecodingStopsAtTheFirstCharacterOutsideTheAlphabet) {
    EXPECT_EQ(ql::Base64DecodeString("TWFu\nTWFu"), "Man");
    EXPECT_EQ(ql::Base64DecodeString("TWFu-TWFu"), "Man");
    EXPECT_EQ(ql::Base64DecodeString("TWFu_TWFu"), "Man");
    // One character carries only six bits, too few for a byte. The three characters below carry
    // 18, enough for two bytes, so missing padding is accepted.
    EXPECT_EQ(ql::Base64DecodeString("T"), "");
    EXPECT_EQ(ql::Base64DecodeString("TWE"), "Ma");
    // The explicit length is needed because the data starts with a NUL, at which the constructor
    // would otherwise stop and give an empty string.
    std::string binary("\0\x01\xFF\0abc\0", 8);
    EXPECT_EQ(ql::Base64DecodeString(ql::Base64EncodeString(binary)), binary);
}

TEST(Digests, KnownVectorsAndReplacedText) {
    // The longest result here, SHA-256, takes 64 digits and a terminator, so 80 bytes are enough.
    // The old text is longer than the 32 digits of MD5, so a missing terminator would show.
    char text[80] = "an older, longer text that must not survive the digest";
    ASSERT_EQ(ql::CalcDigestHex("abc", text, 3, ql::kCalgMd5), 0);
    EXPECT_STREQ(text, "900150983CD24FB0D6963F7D28E17F72");
    ASSERT_EQ(ql::CalcDigestHex("abc", text, 3, ql::kCalgSha1), 0);
    EXPECT_STREQ(text, "A9993E364706816ABA3E25717850C26C9CD0D89D");
    ASSERT_EQ(ql::CalcSHA256Hex("abc", 3, text), 0);
    // This function writes lowercase digits while CalcDigestHex writes uppercase, so their results
    // need care when compared as text.
    EXPECT_STREQ(text, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    std::strcpy(text, "kept");
    EXPECT_NE(ql::CalcDigestHex("abc", text, 3, 0x1234), 0);
    EXPECT_STREQ(text, "kept");
}

TEST(WholeFiles, ReadAndWriteCheckEveryCount) {
    qltest::TestFolder folder;
    char* buf = nullptr;
    int len = -1;
    qltest::WriteFile(folder / "empty", "");
    ASSERT_EQ(ql::ReadFileToBuffer(std::fopen((folder / "empty").c_str(), "rb"), &buf, &len), 0);
    EXPECT_EQ(len, 0);
    // Even an empty file gives an allocated, terminated buffer, which the caller releases with
    // std::free.
    EXPECT_EQ(buf[0], '\0');
    std::free(buf);

    std::string data("a\0b\r\nc", 6);
    ASSERT_EQ(ql::WriteBufferToFile((folder / "f").c_str(), data.data(), 6), 0);
    ASSERT_EQ(ql::ReadFileToBuffer(std::fopen((folder / "f").c_str(), "rb"), &buf, &len), 0);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(len)), data);
    EXPECT_EQ(buf[len], '\0');
    std::free(buf);

    EXPECT_EQ(ql::WriteBufferToFile((folder / "no/such/f").c_str(), "x", 1), 1);
    // The cast comes before the addition, which would overflow in int. Only one byte backs this
    // count, so it must be refused before the data is read; 2 marks a bad count and 1 a file that
    // cannot be opened.
    EXPECT_EQ(ql::WriteBufferToFile((folder / "big").c_str(), "x", static_cast<long long>(INT_MAX) + 1), 2);
    EXPECT_EQ(ql::WriteBufferToFile((folder / "neg").c_str(), "x", -1), 2);
    EXPECT_NE(ql::ReadFileToBuffer(nullptr, &buf, &len), 0);
    // A stream with no length to find (a pipe) is refused, not read as empty.
    FILE* pipe = ::popen("echo hi", "r");
    EXPECT_NE(ql::ReadFileToBuffer(pipe, &buf, &len), 0);
    // The variable last held a buffer that was freed above, so a refused read must leave null
    // rather than that old pointer.
    EXPECT_EQ(buf, nullptr);
}

}  // namespace
