// The GM signature window writers over a hand-made prepared file: the window's layout, what the
// driver is asked to sign, and every input refused before a byte is written.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdio>
#include <cstring>

#include <openssl/sha.h>

#include "foundation/base64.h"
#include "pdfgen/sm2window.h"
#include "support/testenv.h"

namespace {

constexpr long long kB = 20000;        // the window offset of the PKCS#7 window
constexpr long long kD = kB - 12299;   // 7701: where "/Contents" stands
constexpr int kL = 1234;               // the /ByteRange text to the end of the file
const char kRE[] = "      1234";
const char kR1[] = "32290";

// A prepared file as a generator leaves it for an SM2 key: the update up to "/Contents" at d,
// then the /ByteRange text of L bytes.
std::string Prepared() {
    std::string head;
    for (int i = 0; head.size() < static_cast<size_t>(kD); ++i) head += "obj " + std::to_string(i) + " ";
    head.resize(static_cast<size_t>(kD));
    std::string range = "/ByteRange[0 20000 32290       1234]>>\r\nendobj\r\n";
    range.resize(kL, 'x');
    return head + "/Contents" + range;
}

// The driver as the writer sees it: a fixed signature, a scripted answer, the data recorded.
class ScriptedDriver : public ql::Sm2MessageSigner {
public:
    int sizeAnswer = 0, signAnswer = 0;
    std::string signature = std::string(64, '\x5a');
    std::string sizeData, signedData;
    int calls = 0;
    int SignMessage(const unsigned char* data, int length, const char*, unsigned char* out, int* outLen,
                    int* flag) override {
        ++calls;
        EXPECT_EQ(*flag, 0);
        if (!out) {
            sizeData.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
            *outLen = static_cast<int>(signature.size());
            return sizeAnswer;
        }
        signedData.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
        if (signAnswer != 0) return signAnswer;
        if (*outLen < static_cast<int>(signature.size())) return 2011;
        std::memcpy(out, signature.data(), signature.size());
        *outLen = static_cast<int>(signature.size());
        return 0;
    }
};

class Sm2Window : public ::testing::Test {
protected:
    Sm2Window() : settings_(dir_.Path()), tmp_("TMPDIR", tmpDir_.Path()) {
        qltest::WriteFile(prepared_, Prepared());
    }
    // No ".dat" data file is left in the temporary folder.
    bool DataFilesGone() const {
        DIR* d = opendir(tmpDir_.Path().c_str());
        bool gone = true;
        while (dirent* e = d ? readdir(d) : nullptr) {
            std::string n = e->d_name;
            if (n.size() > 4 && n.compare(n.size() - 4, 4, ".dat") == 0) gone = false;
        }
        if (d) closedir(d);
        return gone;
    }
    int WriteData(ScriptedDriver& driver, int mode = 0, int length = 0, const char* re = kRE, const char* r1 = kR1,
                  long long b = kB) {
        return ql::WriteSM2DataEx(side_.c_str(), prepared_.c_str(), b, re, "1234", r1, mode, length, driver);
    }

    qltest::TestFolder dir_, tmpDir_;
    qltest::ScopedSettings settings_;
    qltest::ScopedEnv tmp_;
    std::string prepared_ = dir_ / "prepared.pdf", side_ = dir_ / "side.txt";
};

TEST_F(Sm2Window, LayoutForTheDriversSignature) {
    ScriptedDriver driver;
    ASSERT_EQ(WriteData(driver), ql::kSm2WindowDone);
    std::string before = Prepared(), after = qltest::ReadFile(prepared_);
    ASSERT_EQ(after.size(), before.size() + 12290);
    std::string window = after.substr(kD, 12290);
    const std::string head = "/GMSignatureRect(0 7701 32290 1234)/GMSignature(";
    ASSERT_EQ(window.substr(0, head.size()), head);
    std::string base64 = ql::Base64EncodeString(driver.signature);
    EXPECT_EQ(base64.size(), 88u);
    EXPECT_EQ(window.substr(head.size(), 88), base64);
    EXPECT_EQ(window.find_first_not_of('*', head.size() + 88), 12289u);
    EXPECT_EQ(window.back(), ')');
    EXPECT_EQ(after.substr(0, kD), before.substr(0, kD));
    EXPECT_EQ(after.substr(kD + 12290), before.substr(kD));
    EXPECT_EQ(qltest::ReadFile(side_), window);
    // The SM2-signed data: the prepared file without "/Contents", which are the window's ranges.
    std::string data = before.substr(0, kD) + before.substr(kD + 9);
    EXPECT_EQ(driver.signedData, data);
    EXPECT_EQ(driver.sizeData, data);
    // In the prepared file the second range begins at b, right after "/Contents".
    EXPECT_EQ(after.substr(0, 7701) + after.substr(kB), data);
    EXPECT_TRUE(DataFilesGone());
}

TEST_F(Sm2Window, DataModesSignWholeHeadOrItsSha1) {
    std::string data = Prepared().substr(0, kD) + Prepared().substr(kD + 9);
    unsigned char sha[20];
    SHA1(reinterpret_cast<const unsigned char*>(data.data()), 5000, sha);
    struct Case {
        int mode, length;
        std::string expected;
    } cases[] = {{0, 0, data}, {0, 77, data}, {1, 5000, data.substr(0, 5000)},
                 {1, static_cast<int>(data.size()), data}, {2, 5000, std::string(reinterpret_cast<char*>(sha), 20)},
                 {7, -3, data}};
    for (const Case& c : cases) {
        qltest::WriteFile(prepared_, Prepared());
        ScriptedDriver driver;
        ASSERT_EQ(WriteData(driver, c.mode, c.length), 0) << c.mode << " " << c.length;
        EXPECT_EQ(driver.signedData, c.expected) << c.mode << " " << c.length;
    }
}

// Refused before anything is written: the prepared file stays, no side file is made, the
// driver is never asked, no data file stays behind.
TEST_F(Sm2Window, RefusedInputsWriteNothing) {
    struct Case {
        const char* name;
        long long b;
        const char* re;
        const char* r1;
        int mode, length;
        std::string prepared;
        int code;
    } cases[] = {
        {"R1 not b + 12290", kB, kRE, "32291", 0, 0, Prepared(), ql::kSm2WindowPrepared},
        {"RE without blanks", kB, "1234", kR1, 0, 0, Prepared(), ql::kSm2WindowPrepared},
        {"RE with a letter", kB, "      12a4", kR1, 0, 0, Prepared(), ql::kSm2WindowPrepared},
        {"RE all blanks", kB, "          ", kR1, 0, 0, Prepared(), ql::kSm2WindowPrepared},
        {"RE other than the tail", kB, "      1235", kR1, 0, 0, Prepared(), ql::kSm2WindowPrepared},
        {"d before the file", 12000, kRE, "24290", 0, 0, Prepared(), ql::kSm2WindowPrepared},
        {"no /Contents at d", kB, kRE, kR1, 0, 0, "X" + Prepared().substr(1, kD - 1) + "/Content " +
                                                         Prepared().substr(kD + 9),
         ql::kSm2WindowPrepared},
        {"a window already in", kB, kRE, kR1, 0, 0, Prepared().substr(0, kD) + std::string(12290, '*') +
                                                          Prepared().substr(kD),
         ql::kSm2WindowPrepared},
        {"mode 1, length 0", kB, kRE, kR1, 1, 0, Prepared(), ql::kSm2WindowSignFailed},
        {"mode 2, length past the data", kB, kRE, kR1, 2, 7701 + kL + 1, Prepared(), ql::kSm2WindowSignFailed},
    };
    for (const Case& c : cases) {
        qltest::WriteFile(prepared_, c.prepared);
        std::remove(side_.c_str());
        ScriptedDriver driver;
        EXPECT_EQ(WriteData(driver, c.mode, c.length, c.re, c.r1, c.b), c.code) << c.name;
        EXPECT_EQ(driver.calls, 0) << c.name;
        EXPECT_EQ(qltest::ReadFile(prepared_), c.prepared) << c.name;
        EXPECT_FALSE(qltest::Exists(side_)) << c.name;
        EXPECT_EQ(ql::WriteSM2SignatureEx(nullptr, 0, side_.c_str(), prepared_.c_str(), c.b, c.re, c.r1),
                  c.code == ql::kSm2WindowSignFailed ? 0 : ql::kSm2WindowRefused)
            << c.name;
        if (c.code == ql::kSm2WindowSignFailed) continue;
        EXPECT_EQ(ql::MergeSM2DataEx(prepared_.c_str(), c.b, c.re, c.r1, "/GMSignature(QUJD"), ql::kSm2WindowRefused)
            << c.name;
        EXPECT_EQ(qltest::ReadFile(prepared_), c.prepared) << c.name;
        EXPECT_FALSE(qltest::Exists(side_)) << c.name;
    }
    EXPECT_EQ(ql::WriteSM2SignatureEx(nullptr, 0, side_.c_str(), (dir_ / "missing").c_str(), kB, kRE, kR1),
              ql::kSm2WindowRefused);
    EXPECT_TRUE(DataFilesGone());
}

// The driver's refusals leave the window with its fill in both files (505: the size query;
// 2: the signing, or a signature too long for the fill); a longer side file of an earlier call
// is cut to the window.
TEST_F(Sm2Window, DriverRefusalsKeepTheFill) {
    struct Case {
        const char* name;
        int sizeAnswer, signAnswer;
        size_t signatureSize;
        int code;
    } cases[] = {
        {"size query refused", 2014, 0, 64, ql::kSm2WindowSizeRefused},
        {"signing refused", 0, 2013, 64, ql::kSm2WindowSignFailed},
        {"signature too long", 0, 0, 9300, ql::kSm2WindowSignFailed},
    };
    for (const Case& c : cases) {
        qltest::WriteFile(prepared_, Prepared());
        qltest::WriteFile(side_, std::string(20000, 'o'));
        ScriptedDriver driver;
        driver.sizeAnswer = c.sizeAnswer;
        driver.signAnswer = c.signAnswer;
        driver.signature.assign(c.signatureSize, 'q');
        EXPECT_EQ(WriteData(driver), c.code) << c.name;
        std::string window = qltest::ReadFile(prepared_).substr(kD, 12290);
        EXPECT_EQ(window, ql::BuildGmSignatureWindow(ql::GmSignatureRectHead(kD, kR1, kRE), "")) << c.name;
        EXPECT_EQ(qltest::ReadFile(side_), window) << c.name;
        EXPECT_TRUE(DataFilesGone()) << c.name;
    }
}

// The caller's bytes, none (the fill stays), and bytes too long for the fill (refused unwritten).
TEST_F(Sm2Window, GivenSignatureBytes) {
    std::string sig(64, '\x11');
    ASSERT_EQ(ql::WriteSM2SignatureEx(reinterpret_cast<const unsigned char*>(sig.data()), 64, side_.c_str(),
                                      prepared_.c_str(), kB, kRE, kR1),
              0);
    std::string head = ql::GmSignatureRectHead(kD, kR1, kRE);
    std::string window = ql::BuildGmSignatureWindow(head, ql::Base64EncodeString(sig));
    EXPECT_EQ(qltest::ReadFile(prepared_).substr(kD, 12290), window);
    EXPECT_EQ(qltest::ReadFile(side_), window);

    std::string longest(9000, 'a'), tooLong(9300, 'a');
    EXPECT_FALSE(ql::BuildGmSignatureWindow(head, ql::Base64EncodeString(longest)).empty());
    qltest::WriteFile(prepared_, Prepared());
    std::remove(side_.c_str());
    EXPECT_EQ(ql::WriteSM2SignatureEx(reinterpret_cast<const unsigned char*>(tooLong.data()), 9300, side_.c_str(),
                                      prepared_.c_str(), kB, kRE, kR1),
              ql::kSm2WindowRefused);
    EXPECT_EQ(qltest::ReadFile(prepared_), Prepared());
    EXPECT_FALSE(qltest::Exists(side_));
}

// A second phase's GM text: the host's rectangle is replaced by the one of this file; a text
// without ")" is taken as it stands; anything that would not make a well-formed window, or not
// fit, is refused with the prepared file untouched.
TEST_F(Sm2Window, MergeTakesOnlyWellFormedTexts) {
    const std::string head = ql::GmSignatureRectHead(kD, kR1, kRE);
    const std::string b64 = ql::Base64EncodeString(std::string(64, '\x42'));
    struct Case {
        const char* name;
        std::string text;
        std::string front;  // empty: refused
    } cases[] = {
        {"the side file's text", head + ")/GMSignature(" + b64, head + ")/GMSignature(" + b64},
        {"another rectangle", "/GMSignatureRect(0 1 2 3)/GMSignature(" + b64, head + ")/GMSignature(" + b64},
        {"no rectangle, no )", "/GMSignature(" + b64, "/GMSignature(" + b64},
        {"empty", "", ""},
        {"fill only", "****", ""},
        {"no signature", head + ")/GMSignature(", ""},
        {"not Base64", head + ")/GMSignature(AB*D", ""},
        {"something after", head + ")/GMSignature(" + b64 + ")/X 1", ""},
        {") first", ")/GMSignature(" + b64, ""},
        {"too long", head + ")/GMSignature(" + std::string(12260, 'A'), ""},
    };
    for (const Case& c : cases) {
        qltest::WriteFile(prepared_, Prepared());
        int rc = ql::MergeSM2DataEx(prepared_.c_str(), kB, kRE, kR1, c.text.c_str());
        if (c.front.empty()) {
            EXPECT_EQ(rc, ql::kSm2WindowRefused) << c.name;
            EXPECT_EQ(qltest::ReadFile(prepared_), Prepared()) << c.name;
            continue;
        }
        ASSERT_EQ(rc, 0) << c.name;
        std::string after = qltest::ReadFile(prepared_);
        std::string window = c.front + std::string(12289 - c.front.size(), '*') + ")";
        EXPECT_EQ(after, Prepared().substr(0, kD) + window + Prepared().substr(kD)) << c.name;
    }
    EXPECT_EQ(ql::MergeSM2DataEx(prepared_.c_str(), kB, kRE, kR1, nullptr), ql::kSm2WindowRefused);
}

}  // namespace
