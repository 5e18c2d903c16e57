// The second pass: byte layout around the window, block boundaries, and refused inputs.
#include <gtest/gtest.h>

#include <cstdio>

#include "pdfgen/splice.h"
#include "support/testenv.h"

namespace {

// The result is 12290 bytes: "<", 12288 fill characters and ">". The two frame characters count
// towards the window, so a cut at 12289 drops exactly the closing ">".
std::string Contents(char fill = '0') { return "<" + std::string(12288, fill) + ">"; }

// "/Contents" is 9 bytes long, so the filler is shortened by 9 and offset before falls on the "/"
// of "/ByteRange", directly behind the key. A value below 9 would wrap the unsigned subtraction.
std::string Prepared(size_t before) {
    std::string head(before - 9, 'a');
    return head + "/Contents" + "/ByteRange[0 1 2 3]>>\r\nendobj\r\nrest of the update";
}

TEST(Splice, WindowLandsAtTheOffsetForAnyBlockPosition) {
    qltest::TestFolder dir;
    qltest::ScopedSettings settings(dir.Path());
    for (size_t b : {size_t(100), size_t(4096), size_t(8192), size_t(4097), size_t(70000)}) {
        std::string prepared = Prepared(b);
        qltest::WriteFile(dir / "prep", prepared);
        std::string c = Contents('A');
        qltest::WriteFile(dir / "contents", c);
        ASSERT_EQ(ql::SpliceSignatureWindow(dir / "prep", dir / "contents", static_cast<long long>(b), dir / "out"), 0);
        std::string out = qltest::ReadFile(dir / "out");
        // The window is inserted and overwrites nothing: with b = 100, the prepared file's byte
        // 100 moves to 12390.
        EXPECT_EQ(out.size(), prepared.size() + 12290);
        EXPECT_EQ(out.substr(0, b), prepared.substr(0, b));
        EXPECT_EQ(out.substr(b, 12290), c);
        EXPECT_EQ(out.substr(b + 12290), prepared.substr(b));
        // The same inputs give the same file again; the inputs are untouched.
        ASSERT_EQ(ql::SpliceSignatureWindow(dir / "prep", dir / "contents", static_cast<long long>(b), dir / "out"), 0);
        // The output already exists at the second call, so equality also shows that old content is
        // replaced, not appended to.
        EXPECT_EQ(qltest::ReadFile(dir / "out"), out);
        EXPECT_EQ(qltest::ReadFile(dir / "prep"), prepared);
    }
}

TEST(Splice, RefusesBadInputs) {
    qltest::TestFolder dir;
    qltest::ScopedSettings settings(dir.Path());
    qltest::WriteFile(dir / "prep", Prepared(200));
    struct Case {
        const char* name;
        std::string contents;
        // Signed, so that a row can hold -5. In Prepared(200) the key ends right before 200; at
        // 199 the window would split off its last letter.
        long long b;
        // Set per row because some rows aim the output at an input. "./prep" differs from "prep"
        // as text, so comparing the path strings alone would miss it.
        std::string out;
        int code;
    } cases[] = {
        {"short content file", Contents().substr(0, 12289), 200, dir / "out", ql::kSpliceBadContents},
        {"long content file", Contents() + "0", 200, dir / "out", ql::kSpliceBadContents},
        {"no closing >", Contents().substr(0, 12289) + "0", 200, dir / "out", ql::kSpliceBadContents},
        {"not hex", "<" + std::string(12287, '0') + "G>", 200, dir / "out", ql::kSpliceBadContents},
        {"window not after /Contents", Contents(), 199, dir / "out", ql::kSpliceBadWindow},
        {"window past the end", Contents(), 1 << 20, dir / "out", ql::kSpliceBadWindow},
        {"negative window", Contents(), -5, dir / "out", ql::kSpliceBadWindow},
        {"output is the prepared file", Contents(), 200, dir / "prep", ql::kSpliceSamePath},
        {"output is the content file", Contents(), 200, dir / "contents", ql::kSpliceSamePath},
        {"output is the prepared file by another name", Contents(), 200, dir / "./prep", ql::kSpliceSamePath},
    };
    for (auto& c : cases) {
        qltest::WriteFile(dir / "contents", c.contents);
        // No window form is passed here, and the row with a "G" among its digits must fail, so the
        // default form is one that checks for hex digits.
        EXPECT_EQ(ql::SpliceSignatureWindow(dir / "prep", dir / "contents", c.b, c.out), c.code) << c.name;
        EXPECT_FALSE(qltest::Exists(dir / "out")) << c.name;
    }
    EXPECT_EQ(qltest::ReadFile(dir / "prep"), Prepared(200));
    // The last row left a well-formed content file behind, so the absent prepared file is what
    // causes this result.
    EXPECT_EQ(ql::SpliceSignatureWindow(dir / "missing", dir / "contents", 200, dir / "out"), ql::kSpliceFileError);
}

// The caller tells the window's form: a ready text passes as Text only; the Hex check still
// refuses a single byte that is no hex digit; both forms want 12290 bytes framed by "<" and ">".
TEST(Splice, WindowFormDecidesWhatPasses) {
    qltest::TestFolder dir;
    qltest::ScopedSettings settings(dir.Path());
    qltest::WriteFile(dir / "prep", Prepared(200));
    std::string xml = "<signinfo><signdata>QUJD</signdata></signinfo>";
    // The XML takes 46 bytes, so 12242 zeros pad the inside to 12288 and the whole to 12290.
    std::string text = "<" + xml + std::string(12288 - xml.size(), '0') + ">";
    std::string oneBad = Contents();
    // The bad byte sits deep inside the window, so a check of just its first or last digits would
    // let it pass.
    oneBad[5000] = 'g';
    struct Case {
        const char* name;
        // Both wrong-length Text rows still start with "<" and end with ">", because the XML
        // itself opens with "<". Their length alone must refuse them.
        std::string contents;
        ql::WindowForm form;
        int code;
    } cases[] = {
        {"text window as Text", text, ql::WindowForm::Text, ql::kSpliceDone},
        {"hex window as Text", Contents('F'), ql::WindowForm::Text, ql::kSpliceDone},
        {"text window as Hex", text, ql::WindowForm::Hex, ql::kSpliceBadContents},
        {"one non-hex byte as Hex", oneBad, ql::WindowForm::Hex, ql::kSpliceBadContents},
        {"Text, one byte short", text.substr(1), ql::WindowForm::Text, ql::kSpliceBadContents},
        {"Text, one byte long", text + ">", ql::WindowForm::Text, ql::kSpliceBadContents},
        {"Text without the closing >", text.substr(0, 12289) + "0", ql::WindowForm::Text, ql::kSpliceBadContents},
        {"Text without the opening <", "0" + text.substr(1), ql::WindowForm::Text, ql::kSpliceBadContents},
    };
    for (auto& c : cases) {
        qltest::WriteFile(dir / "contents", c.contents);
        // The accepted rows leave an output behind, which would break the check for no output in
        // the refused rows after them. A failed removal on the first round does no harm.
        std::remove((dir / "out").c_str());
        EXPECT_EQ(ql::SpliceSignatureWindow(dir / "prep", dir / "contents", 200, dir / "out", c.form), c.code) << c.name;
        if (c.code == ql::kSpliceDone)
            EXPECT_EQ(qltest::ReadFile(dir / "out").substr(200, 12290), c.contents) << c.name;
        else
            EXPECT_FALSE(qltest::Exists(dir / "out")) << c.name;
    }
}

}  // namespace
