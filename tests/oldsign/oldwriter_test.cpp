// The older signature writer's two passes over the reader's work files: the object numbers of
// both layouts, the window and the section offsets it records, and the splice of pass 1.
#include <gtest/gtest.h>

#include <regex>

#include "VN_SigReadPDF.h"
#include "oldapi/globalparam.h"
#include "oldsign/oldsignatures.h"
#include "oldsign/oldwriter.h"
#include "pdfgen/basepdf.h"
#include "pdfgen/objectsource.h"
#include "port/clock.h"
#include "quillora/Quillora.h"
#include "support/testenv.h"

namespace {

using pdfgentest::PdfShape;

class OlderWriter : public ::testing::Test {
protected:
    // A source of `shape`, its dumps for pages 1 and 2, a 40 × 40 seal and the record set up.
    void Prepare(const PdfShape& shape) {
        src = folder / "src.pdf";
        des = folder / "out.pdf";
        pdfgentest::WriteShapedPdf(src, shape);
        int err = 0, prev = 0;
        void* h = VN_SigReadPDF_Open(src.c_str(), &err);
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(VN_SignPDF_InitParam(src.c_str(), des.c_str(), "", "three", 0, 1, "one"), 1);
        ASSERT_EQ(VN_SignPDF_InitParamEx("two", "", 4), 1);
        VN_SigReadPDF_PreparePageDumps(h, 1, &prev);
        VN_SigReadPDF_PreparePageDumps(h, 2, &prev);
        VN_SigReadPDF_PrepareAcroForm(h);
        VN_SigReadPDF_Close(h);
        ql::OldApi().record.nPrev = prev;
        std::string index, mask;
        ASSERT_TRUE(ql::CompressWithReader(std::string(1600, '\0'), index));
        ASSERT_TRUE(ql::CompressWithReader(std::string(1600, '\xff'), mask));
        qltest::WriteFile(ql::OldApi().record.szTmpGifContentFileName, index);
        qltest::WriteFile(ql::OldApi().record.szTmpMaskFileName, mask);
        qltest::WriteFile(ql::OldApi().record.szTmpGifPaleFileName, std::string("\xff\x00\x00", 3));
    }
    std::string Update() const {
        return qltest::ReadFile(ql::OldApi().record.szTmpAppenFileName).substr(qltest::ReadFile(src).size());
    }

    qltest::TestFolder folder;
    qltest::ScopedEnv tmp{"TMPDIR", folder.Path()};
    qltest::ScopedSettings settings{folder.Path(), {{"CertStoreFolder", folder / "MY"}}};
    std::string src, des;
};

TEST_F(OlderWriter, SharedAppearanceNumberingAndTheTwoPasses) {
    Prepare(PdfShape{});  // objects 1 to 6: /Size 7, no AcroForm
    ql::port::SetFixedTimeForTests(1798761600 - 8 * 3600);  // 2027-01-01 00:00:00 in UTC+08:00
    int rc = ql::oldsign::GenerateSignPDFEx(1, 2, 40, 40, 0, 100, 100, 140, 140);
    ql::port::SetFixedTimeForTests(0);
    ASSERT_EQ(rc, 1);
    std::string u = Update();
    EXPECT_EQ(u.find("\r\n7 0 obj<</SigFlags 3/Fields[16 0 R 17 0 R]>>endobj\r\n"), 0u);
    EXPECT_NE(u.find("1 0 obj\n<< /AcroForm 7 0 R"), std::string::npos);
    EXPECT_NE(u.find("8 0 obj\r<</BBox[0 0 40 40]/FormType 1/Length 20/Matrix[1 0 0 1 0 0]"), std::string::npos);
    EXPECT_NE(u.find("15 0 obj\r<</Length 768>>stream\r\n"), std::string::npos);
    EXPECT_NE(u.find("16 0 obj\r\n<</VNDigitalInfo(one|two|three|4|)/FT/Sig/T(Digital_Signature_1)"), std::string::npos);
    EXPECT_NE(u.find("/T(Digital_Signature_2)"), std::string::npos);
    EXPECT_NE(u.find("/Rect[105 105 135 135]/P 3 0 R /AP<</N 8 0 R >>/DA(/Helv 0 Tf 0 g)/V 18 0 R >>"),
              std::string::npos);
    EXPECT_NE(u.find("/P 5 0 R /AP<</N 8 0 R >>"), std::string::npos);
    EXPECT_NE(u.find("18 0 obj<</Type/Sig/Name("), std::string::npos);
    EXPECT_NE(u.find("/M(D:20270101000000+08'00')"), std::string::npos);
    EXPECT_NE(u.find("trailer\r\n<<\r\n/Size 19\r\n"), std::string::npos);
    EXPECT_NE(u.find("/Prev " + std::to_string(ql::OldApi().record.nPrev)), std::string::npos);
    EXPECT_EQ(ql::OldApi().record.nTrailerSize, 7);

    // The appended file stops right after "/Contents"; its section begins after window and /ByteRange.
    const std::string appended = qltest::ReadFile(ql::OldApi().record.szTmpAppenFileName);
    const long long k = ql::OldApi().record.nContentsPos;
    EXPECT_EQ(appended.substr(static_cast<size_t>(k) - 9, 9), "/Contents");
    std::string contents = "<" + std::string(12288, '0') + ">";
    qltest::WriteFile(ql::OldApi().record.szTmpSignMessage, contents);
    ASSERT_EQ(ql::oldsign::GenerateSignPDFEx(1, 2, 40, 40, 1, 100, 100, 140, 140), 1);
    const std::string out = qltest::ReadFile(des);
    EXPECT_EQ(out.substr(0, static_cast<size_t>(k)) + out.substr(static_cast<size_t>(k) + 12290), appended);
    EXPECT_EQ(out.compare(static_cast<size_t>(ql::OldApi().record.nPrevPos), 6, "xref\r\n"), 0);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, std::regex(R"(/ByteRange\[0 (\d+) (\d+) +(\d+)\])")));
    EXPECT_EQ(std::stoll(m[1]), k);
    EXPECT_EQ(std::stoll(m[2]), k + 12290);
    EXPECT_EQ(std::stoll(m[2]) + std::stoll(m[3]), static_cast<long long>(out.size()));
    EXPECT_FALSE(qltest::Exists(des + ".signing"));
}

TEST_F(OlderWriter, AppearancePerWidgetNumberingWithAnAcroFormDump) {
    PdfShape shape;
    shape.acroForm = PdfShape::AcroForm::Indirect;  // objects 1 to 6, 20, 21: /Size 22
    Prepare(shape);
    ASSERT_EQ(ql::oldsign::GenerateSignPDFLinearized(1, 2, 40, 40, 100, 100, 140, 140, 0), 1);
    std::string u = Update();
    EXPECT_EQ(u.find("\r\n20 0 obj\n<< /DA"), 0u) << u.substr(0, 80);
    EXPECT_NE(u.find("/Fields [22 0 R 31 0 R  21 0 R ]"), std::string::npos) << u.substr(0, 200);
    EXPECT_NE(u.find("22 0 obj\r\n<</VNDigitalInfo"), std::string::npos);
    EXPECT_NE(u.find("/AP<</N 23 0 R >>/DA(/Helv 0 Tf 0 g)/V 40 0 R"), std::string::npos);
    EXPECT_NE(u.find("30 0 obj\r<</Length 768>>"), std::string::npos);
    EXPECT_NE(u.find("31 0 obj\r\n<</VNDigitalInfo"), std::string::npos);
    EXPECT_NE(u.find("/AP<</N 32 0 R >>"), std::string::npos);
    EXPECT_NE(u.find("40 0 obj<</Type/Sig"), std::string::npos);
    EXPECT_NE(u.find("41 0 obj\r\n<<"), std::string::npos);
    EXPECT_NE(u.find("/Size 42/Index[3 1 5 1 20 1 22 20]"), std::string::npos) << u.substr(u.size() - 300);
}

TEST(OlderPlacement, SealRectanglesOfTheTwoExports) {
    struct Case {
        int alignment;
        bool service;
        ql::oldsign::WidgetRect expected;
    } cases[] = {
        {2, false, {213, 170, 313, 230}}, {1, false, {250, 170, 350, 230}}, {0, false, {300, 200, 400, 260}},
        {7, false, {300, 200, 400, 260}}, {1, true, {250, 170, 350, 230}},  {0, true, {300, 200, 400, 260}},
    };
    for (const Case& c : cases) {
        ql::oldsign::WidgetRect r = c.service ? ql::oldsign::ServicePlacement(300, 200, 100, 60, c.alignment)
                                              : ql::PlaceSeal(300, 200, c.alignment, 100, 60);
        EXPECT_EQ(r.x1, c.expected.x1) << c.alignment << c.service;
        EXPECT_EQ(r.y1, c.expected.y1) << c.alignment << c.service;
        EXPECT_EQ(r.x2, c.expected.x2) << c.alignment << c.service;
        EXPECT_EQ(r.y2, c.expected.y2) << c.alignment << c.service;
    }
    ql::oldsign::WidgetRect w = ql::oldsign::ShrunkByAnEighth(-50, 170, 51, 230);
    EXPECT_EQ(w.x1, -38);  // divisions truncate toward zero
    EXPECT_EQ(w.x2, 39);
    EXPECT_EQ(w.y1, 177);
    EXPECT_EQ(w.y2, 223);
}

}  // namespace
