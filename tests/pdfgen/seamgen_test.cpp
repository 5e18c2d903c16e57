// The seam-seal generator: the strip numbering, the strip placement and the 64 cells of the
// rotation mapping as tables, then first passes through the reader sibling over small PDFs:
// object numbering with and without an AcroForm, the section's numbers, the refusals and the
// strip and page codes, rotation mode's turned strips.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "VN_SigReadPDF.h"
#include "pdfgen/basepdf.h"
#include "pdfgen/seamgen.h"
#include "port/image.h"
#include "support/testenv.h"

namespace {

using ql::PageTurn;
using ql::SeamCell;
using ql::WidgetRect;

std::string RectText(const WidgetRect& r) {
    std::ostringstream s;
    s << "[" << r.x1 << " " << r.y1 << " " << r.x2 << " " << r.y2 << "]";
    return s.str();
}

TEST(SeamTables, StripNumberingInBlocksOfThirty) {
    struct Case {
        int first, last;
        std::vector<std::pair<int, int>> strips;  // page first .. last: (s, n)
    };
    auto run = [](int from, int to, int s0, int n) {
        std::vector<std::pair<int, int>> v;
        for (int p = from; p <= to; ++p) v.push_back({s0 + (p - from), n});
        return v;
    };
    auto join = [](std::vector<std::pair<int, int>> a, const std::vector<std::pair<int, int>>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Case cases[] = {
        {1, 1, {{1, 1}}},
        {1, 30, run(1, 30, 1, 30)},
        {1, 31, join(run(1, 30, 1, 30), {{1, 1}})},
        {1, 45, join(run(1, 30, 1, 30), run(31, 45, 1, 15))},
        {2, 10, run(2, 10, 2, 10)},
        {35, 40, run(35, 40, 5, 10)},
        {29, 62, join(join(run(29, 30, 29, 30), run(31, 60, 1, 30)), run(61, 62, 1, 2))},
    };
    for (const Case& c : cases) {
        for (int p = c.first; p <= c.last; ++p) {
            const ql::SeamStrip s = ql::SeamStripOf(p, c.last);
            const auto& want = c.strips[static_cast<size_t>(p - c.first)];
            EXPECT_EQ(s.number, want.first) << "range " << c.first << "-" << c.last << " page " << p;
            EXPECT_EQ(s.count, want.second) << "range " << c.first << "-" << c.last << " page " << p;
        }
    }
}

TEST(SeamTables, PlacementByDirection) {
    struct Case {
        int direction, x, y, w, h;
        const char* strip;
        const char* widget;
    } cases[] = {
        {2, 590, 400, 30, 120, "[568 340 598 460]", "[571 355 595 445]"},
        {0, 590, 400, 30, 120, "[575 400 605 520]", "[578 415 602 505]"},
        {1, 590, 400, 30, 120, "[575 310 605 430]", "[578 325 602 415]"},
        {3, 590, 400, 30, 120, "[590 340 620 460]", "[593 355 617 445]"},
        {7, 590, 400, 30, 120, "[590 400 620 520]", "[593 415 617 505]"},
        {-1, 590, 400, 31, 121, "[590 400 621 521]", "[593 415 618 506]"},
        // Each quotient rounded down, each product before the division: -(3·7/4) = -5, not -3.
        {2, 100, 100, 7, 5, "[95 98 102 103]", "[95 98 102 103]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RectText(ql::SeamSlicePlacement(c.direction, c.x, c.y, c.w, c.h)), c.strip) << c.direction;
        EXPECT_EQ(RectText(ql::SeamWidgetRect(c.direction, c.x, c.y, c.w, c.h)), c.widget) << c.direction;
    }
}

// The mapping's cells written as the table states them ("T: Wp - rh, x1"), read back by a small
// evaluator of sums and differences of the named values.
struct Values {
    int x1, y1, x2, y2, W0, H0, Wp, Hp;
    int Get(const std::string& name) const {
        if (name == "x1") return x1;
        if (name == "y1") return y1;
        if (name == "x2") return x2;
        if (name == "y2") return y2;
        if (name == "rw") return x2 - x1;
        if (name == "rh") return y2 - y1;
        if (name == "W0") return W0;
        if (name == "H0") return H0;
        if (name == "Wp") return Wp;
        if (name == "Hp") return Hp;
        if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) return std::stoi(name);
        ADD_FAILURE() << "unknown value " << name;
        return 0;
    }
    int Eval(const std::string& expression) const {
        std::istringstream in(expression);
        std::string token;
        int sum = 0, sign = 1;
        while (in >> token) {
            if (token == "+") sign = 1;
            else if (token == "-") sign = -1;
            else sum += sign * Get(token);
        }
        return sum;
    }
};

const char* const kCells[4][4][4] = {
    {
        {"x1, y1", "T: Wp - rh, x1", "Wp - x2, Hp - rh", "T: 0, Hp - x2"},
        {"T: 0, Hp - x2", "x1, y1", "T: Wp - rh, x1", "Wp - x2, Hp - rh"},
        {"W0 - x2, Hp - rh", "T: 0, W0 - x2", "x1, y1", "T: Wp - rh, Hp - W0 + x1"},
        {"T: Wp - rh, Hp - W0 + x1", "W0 - x2, Hp - rh", "T: 0, W0 - x2", "x1, y1"},
    },
    {
        {"x1, y1", "T: 0, x1", "Wp - x2, 0", "T: Wp - rh, Hp - x2"},
        {"T: Wp - rh, Hp - x2", "x1, y1", "T: 0, x1", "Wp - x2, 0"},
        {"W0 - x2, 0", "T: Wp - rh, W0 - x2", "x1, y1", "T: 0, Hp - W0 + x1"},
        {"T: 0, Hp - W0 + x1 - rh", "W0 - x2, 0", "T: Wp - rh, W0 - x2", "x1, y1"},
    },
    {
        {"x1, y1", "T: H0 - y2, Hp - rw", "0, H0 - y2", "T: Wp - H0 + y1, 0"},
        {"T: y1, 0", "x1, y1", "T: Wp - y2, Hp - rw", "0, Hp - y2"},
        {"0, Hp - y2", "T: y1, 0", "x1, y1", "T: Wp - y2, Hp - rw"},
        {"T: H0 - y2, Hp - rw", "0, H0 - y2", "T: Wp - H0 + y1, 0", "x1, y1"},
    },
    {
        {"x1, y1", "T: H0 - y2, 0", "Wp - rw, H0 - y2", "T: Wp - H0 + y1, Hp - rw"},
        {"T: y1, Hp - rw", "x1, y1", "T: Wp - y2, 0", "Wp - rw, Hp - y2"},
        {"Wp - rw, Hp - y2", "T: y1, Hp - rw", "x1, y1", "T: Wp - y2, 0"},
        {"T: H0 - y2, 0", "Wp - rw, H0 - y2", "T: Wp - H0 + y1, Hp - rw", "x1, y1"},
    },
};

TEST(SeamTables, RotationMappingEveryCell) {
    // Values that differ from each other, so that a cell reading the wrong one shows.
    const Values v{101, 203, 131, 293, 595, 842, 612, 792};
    const WidgetRect r{v.x1, v.y1, v.x2, v.y2};
    const int rotations[] = {0, 90, 180, 270};
    for (int d = 0; d < 4; ++d)
        for (int a = 0; a < 4; ++a)
            for (int c = 0; c < 4; ++c) {
                std::string cell = kCells[d][a][c];
                const bool turn = cell.compare(0, 3, "T: ") == 0;
                if (turn) cell = cell.substr(3);
                const size_t comma = cell.find(',');
                const int nx = v.Eval(cell.substr(0, comma)), ny = v.Eval(cell.substr(comma + 1));
                const int w = turn ? v.y2 - v.y1 : v.x2 - v.x1, h = turn ? v.x2 - v.x1 : v.y2 - v.y1;
                const SeamCell got = ql::SeamRotationMapping(d, {rotations[a], v.W0, v.H0}, {rotations[c], v.Wp, v.Hp}, r);
                SCOPED_TRACE("direction " + std::to_string(d) + ", R0 " + std::to_string(rotations[a]) + ", Rp " +
                             std::to_string(rotations[c]));
                EXPECT_EQ(got.turn, turn);
                EXPECT_EQ(RectText(got.rect), RectText({nx, ny, nx + w, ny + h}));
            }
    // Anything but the four rotations, or a direction outside 0..3: [0 0 0 0], no turn.
    for (auto [d, r0, rp] : {std::tuple{0, 45, 0}, {1, 0, -90}, {2, 90, 360}, {4, 0, 90}, {-1, 0, 0}}) {
        const SeamCell got = ql::SeamRotationMapping(d, {r0, 595, 842}, {rp, 595, 842}, r);
        EXPECT_FALSE(got.turn) << d << " " << r0 << " " << rp;
        EXPECT_EQ(RectText(got.rect), "[0 0 0 0]") << d << " " << r0 << " " << rp;
    }
}

TEST(SeamTables, WorkedExampleOfTheTurnedPages) {
    const WidgetRect placed = ql::SeamWidgetRect(2, 590, 400, 30, 120);
    ASSERT_EQ(RectText(placed), "[571 355 595 445]");
    const PageTurn first{0, 595, 842};
    SeamCell same = ql::SeamRotationMapping(2, first, {0, 595, 842}, placed);
    EXPECT_FALSE(same.turn);
    EXPECT_EQ(RectText(same.rect), "[571 355 595 445]");
    SeamCell quarter = ql::SeamRotationMapping(2, first, {90, 595, 842}, placed);
    EXPECT_TRUE(quarter.turn);
    EXPECT_EQ(RectText(quarter.rect), "[397 818 487 842]");
    SeamCell half = ql::SeamRotationMapping(2, first, {180, 595, 842}, placed);
    EXPECT_FALSE(half.turn);
    EXPECT_EQ(RectText(half.rect), "[0 397 24 487]");
}

// --- first passes through the reader sibling -------------------------------------------------

// A seal of 30 vertical bands of 20 × 120 pixels, band i of colour (8 i, 255 - 8 i, 100).
std::string BandSeal(const std::string& path) {
    ql::port::Picture p = ql::port::Picture::Canvas(600, 120, ql::port::kWhite);
    for (int x = 0; x < 600; ++x)
        for (int y = 0; y < 120; ++y) {
            const int band = x / 20;
            p.SetPixel(x, y, {static_cast<uint8_t>(8 * band), static_cast<uint8_t>(255 - 8 * band), 100});
        }
    EXPECT_TRUE(p.SaveGif(path));
    return path;
}

// The reader sibling with one page's dumps missing (that page cannot be patched).
class ReaderWithoutPage : public ql::PdfObjectSource {
public:
    ReaderWithoutPage(void* handle, int missing) : real_(handle), missing_(missing) {}
    bool Compress(std::string_view data, std::string& out) override { return real_.Compress(data, out); }
    void GetObjData(int page, int& previousOffset, const std::string& pagePath, const std::string& catalogPath,
                    const std::string& trailerPath, const std::string& annotsPath) override {
        real_.GetObjData(page, previousOffset, pagePath, catalogPath, trailerPath, annotsPath);
        if (page == missing_) std::remove(pagePath.c_str());
    }
    void GetSigFlags(const std::string& path) override { real_.GetSigFlags(path); }
    int PageRotation(int page) override { return real_.PageRotation(page); }
    bool PageSize(int page, int& w, int& h) override { return real_.PageSize(page, w, h); }
    ql::PdfDocumentFacts Facts() override { return real_.Facts(); }
    bool ObjectText(int n, std::string& text, int& g) override { return real_.ObjectText(n, text, g); }
    ql::SourceState SourceIdentity(ql::port::FileIdentity& id) override { return real_.SourceIdentity(id); }

private:
    ql::SiblingObjectSource real_;
    int missing_;
};

struct Pass {
    int code = -1;
    int windowOffset = 0;
    std::string update;  // the prepared file after the source's bytes
    ql::ListedOptions options;
};

class SeamGenerator : public ::testing::Test {
protected:
    qltest::TestFolder folder;
    qltest::ScopedEnv tmpdir{"TMPDIR", folder.Path()};
    std::string seal = BandSeal(folder / "bands.gif");

    ql::SeamSealRequest Request(const std::string& source, int first, int last, int direction = 2) {
        ql::SeamSealRequest rq;
        rq.sourcePath = source;
        rq.preparedPath = folder / "prepared.pdf";
        rq.sealPicturePath = seal;
        rq.direction = direction;
        rq.anchorX = 300;
        rq.anchorY = 400;
        rq.firstPage = first;
        rq.lastPage = last;
        rq.dataLength = 0;
        rq.indexPath = folder / "idx";
        rq.palettePath = folder / "pal";
        rq.maskPath = folder / "mask";
        rq.stampText = "seal-Seam (test)";
        rq.serialText = "SN-1";
        rq.ownerText = "Owner@Unit@2030";
        rq.digitalInfoNumber = 1;
        rq.signerName = "Signer";
        rq.signingTime = "20261227120000";
        return rq;
    }

    Pass Run(const ql::SeamSealRequest& rq, int rotationMode = 0, ql::ListedOptions options = {},
             int missingPage = 0) {
        Pass pass;
        pass.options = options;
        int error = 0;
        void* handle = VN_SigReadPDF_Open(rq.sourcePath.c_str(), &error);
        EXPECT_NE(handle, nullptr) << error;
        ql::SeamSealRequest withBlock = rq;
        withBlock.block.signatureVersion = "V9.9";
        withBlock.block.rotationMode = rotationMode;
        ReaderWithoutPage reader(handle, missingPage);
        pass.code = ql::PrepareSeamSealUpdate(withBlock, reader, pass.options, pass.windowOffset);
        VN_SigReadPDF_Close(handle);
        if (pass.code == 0) pass.update = qltest::ReadFile(rq.preparedPath).substr(qltest::ReadFile(rq.sourcePath).size());
        return pass;
    }

    std::string Pdf(const std::string& name, int pages, const std::string& catalogExtra = {},
                    const std::vector<std::string>& extra = {}, std::vector<int> rotations = {}) {
        if (rotations.empty()) rotations.assign(static_cast<size_t>(pages), 0);
        pdfgentest::WriteBasePdf(folder / name, rotations, catalogExtra, extra);
        return folder / name;
    }

    // The temporary folder holds nothing but what the test put there.
    void ExpectNoWorkFiles() {
        std::string listing;
        qltest::RunCommand("ls -A '" + folder.Path() + "'", &listing);
        EXPECT_FALSE(std::regex_search(listing, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-"))) << listing;
    }
};

TEST_F(SeamGenerator, WithoutAcroFormTheNumbersOfTwoPages) {
    // Two pages: objects 1 … 6, /Size 7 = N.
    const std::string src = Pdf("two.pdf", 2);
    Pass p = Run(Request(src, 1, 2));
    ASSERT_EQ(p.code, 0);
    // Right after the source's last byte (a line end) the new AcroForm N, its /Fields the two widgets.
    EXPECT_EQ(p.update.rfind("7 0 obj<</SigFlags 3/Fields[8 0 R 17 0 R]>>endobj\r\n", 0), 0u) << p.update.substr(0, 80);
    EXPECT_NE(p.update.find("8 0 obj\r\n<</VNGM(0)/VNDigitalInfo(seal-Seam \\(test\\)|SN-1|Owner@Unit@2030|1|)"
                            "/VNSignatureMode(0)/VNSpecialInfo(0)/VNSignatureVersion(V2.0)/VNComputerName()"
                            "/VNPerforationSignature(1)/FT/Sig/T(Digital_Signature_0)"),
              std::string::npos);
    EXPECT_NE(p.update.find("/T(Digital_Signature_1)"), std::string::npos);
    EXPECT_NE(p.update.find("/AP<</N 9 0 R >>/DA(/Helv 0 Tf 0 g)/V 26 0 R >>"), std::string::npos);
    EXPECT_NE(p.update.find("/AP<</N 18 0 R >>/DA(/Helv 0 Tf 0 g)/V 26 0 R >>"), std::string::npos);
    // The wrapper, unturned, over the group form W+2; the image W+5 with its mask W+6.
    // Strips of 2: 300 + 6 wide (the white margin of vertical strips), 126 high.
    EXPECT_NE(p.update.find("9 0 obj\r<</BBox[0 0 306 126]"), std::string::npos);
    EXPECT_NE(p.update.find("/MWFOForm 10 0 R"), std::string::npos);
    EXPECT_NE(p.update.find("/Matrix[1 0 0 1 0 0]"), std::string::npos);
    EXPECT_NE(p.update.find("/SMask 14 0 R"), std::string::npos);
    EXPECT_NE(p.update.find("26 0 obj<</Type/Sig"), std::string::npos);
    EXPECT_EQ(p.update.find("27 0 obj"), std::string::npos) << "S + 1 is never written";
    // The table lists S + 1 as free, so that /Size S + 2 is one more than its highest number.
    EXPECT_NE(p.update.find("00000 n\r\n7 21\r\n"), std::string::npos);
    EXPECT_NE(p.update.find(" 00000 n\r\n0000000000 00000 f\r\ntrailer\r\n<<\r\n/Size 28\r\n"), std::string::npos);
    // The catalog rewritten, pointing at the new AcroForm.
    EXPECT_NE(p.update.find("/AcroForm 7 0 R"), std::string::npos);
    ExpectNoWorkFiles();

    // A cross-reference stream instead: object S + 2 with /Size S + 3.
    ql::SeamSealRequest rq = Request(src, 1, 2);
    rq.xrefStreamFlag = 1;
    Pass s = Run(rq);
    ASSERT_EQ(s.code, 0);
    EXPECT_NE(s.update.find("28 0 obj\r\n<<"), std::string::npos);
    EXPECT_NE(s.update.find("/Size 29/Index["), std::string::npos);
    EXPECT_EQ(s.update.find("27 0 obj"), std::string::npos);
}

TEST_F(SeamGenerator, ExistingAcroFormFieldsCountAndTheLocation) {
    // Three pages (objects 1 … 8), the AcroForm 9 listing the two fields 10 and 11; /Size 12.
    const std::string src =
        Pdf("form.pdf", 3, "/AcroForm 9 0 R",
            {"<< /Fields [ 10 0 R 11 0 R ] >>", "<< /FT /Tx /T (name) >>", "<< /FT /Tx /T (date) >>"});
    Pass p = Run(Request(src, 1, 3), 0, {{"computername", "PC(1)"}, {"SM2", "0"}});
    ASSERT_EQ(p.code, 0);
    EXPECT_EQ(p.update.rfind("\r\n9 0 obj", 0), 0u) << p.update.substr(0, 60);
    EXPECT_NE(p.update.find("12 0 R 21 0 R 30 0 R"), std::string::npos);
    for (auto [widget, name] : {std::pair{12, 2}, {21, 3}, {30, 4}}) {
        const std::string head = std::to_string(widget) + " 0 obj\r\n<</VNGM(0)";
        size_t at = p.update.find(head);
        ASSERT_NE(at, std::string::npos) << widget;
        std::string text = p.update.substr(at, p.update.find("endobj", at) - at);
        EXPECT_NE(text.find("/VNComputerName(PC\\(1\\))/VNPerforationSignature(1)"), std::string::npos) << text;
        EXPECT_NE(text.find("/T(Digital_Signature_" + std::to_string(name) + ")"), std::string::npos) << text;
        EXPECT_NE(text.find("/V 39 0 R >>"), std::string::npos) << text;
    }
    // "3页(0,0)" for a range starting at page 3, whatever the anchor.
    Pass third = Run(Request(src, 3, 3));
    ASSERT_EQ(third.code, 0);
    const std::string location("/Location(\xFE\xFF\x00" "3\x98\x75\x00\\(\x00" "0\x00,\x00" "0\x00\\))", 29);
    EXPECT_NE(third.update.find(location), std::string::npos);
}

TEST_F(SeamGenerator, SectionFormAndTheRotationVariant) {
    const std::string src = Pdf("one.pdf", 1);
    // An old trailer that is a stream dictionary, with "linearized" 2: a classic table.
    const std::string stream = folder / "stream.pdf";
    ASSERT_EQ(qltest::RunCommand("qpdf --object-streams=generate '" + src + "' '" + stream + "'"), 0);
    Pass table = Run(Request(stream, 1, 1), 0, {{"linearized", "2"}});
    ASSERT_EQ(table.code, 0);
    EXPECT_NE(table.update.find("trailer\r\n"), std::string::npos);
    // The rotation variant does not read the option: a stream.
    Pass rotated = Run(Request(stream, 1, 1), 1, {{"linearized", "2"}});
    ASSERT_EQ(rotated.code, 0);
    EXPECT_EQ(rotated.update.find("trailer\r\n"), std::string::npos);
    EXPECT_NE(rotated.update.find("/Type/XRef"), std::string::npos);
    // A one-page range in rotation mode never turns nor moves: the same update as the plain one.
    Pass plain = Run(Request(src, 1, 1));
    Pass one = Run(Request(src, 1, 1), 1);
    ASSERT_EQ(plain.code, 0);
    EXPECT_EQ(one.update, plain.update);
    // SM2: the window information for the SM2 step, b after the room of the GM window.
    Pass sm2 = Run(Request(src, 1, 1), 0, {{"SM2", "1"}});
    ASSERT_EQ(sm2.code, 0);
    const auto& items = sm2.options.Items();
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[1].first, "desFileName");
    EXPECT_EQ(items[2].second, std::to_string(sm2.windowOffset));
    EXPECT_EQ(items[4].second, std::to_string(sm2.windowOffset + 12290));
}

TEST_F(SeamGenerator, RefusedRangesAndTheStripAndPageCodes) {
    const std::string src = Pdf("three.pdf", 3);
    struct Case {
        int first, last, direction;
    } refused[] = {{5, 3, 2}, {0, 2, 2}, {-4, 2, 2}, {2, 4, 2}, {1, 2, 4}, {1, 2, -1}};
    for (const Case& c : refused) {
        Pass p = Run(Request(src, c.first, c.last, c.direction));
        EXPECT_EQ(p.code, 2) << c.first << "-" << c.last << " direction " << c.direction;
        EXPECT_FALSE(qltest::Exists(folder / "prepared.pdf"));
    }
    // A page that cannot be patched: 2 without an AcroForm.
    Pass unpatched = Run(Request(src, 1, 3), 0, {}, 2);
    EXPECT_EQ(unpatched.code, 2);

    // With an AcroForm: a strip or page of a complete block answers 3 or 4, of the last block 2.
    std::vector<std::string> extra = {"<< /Fields [ ] >>"};
    const std::string form = Pdf("form31.pdf", 31, "/AcroForm 65 0 R", extra);
    EXPECT_EQ(Run(Request(form, 30, 30, 5)).code, 3);
    EXPECT_EQ(Run(Request(form, 31, 31, 5)).code, 2);
    EXPECT_EQ(Run(Request(form, 29, 31), 0, {}, 30).code, 4);
    EXPECT_EQ(Run(Request(form, 29, 31), 0, {}, 31).code, 2);
    // A seal picture that is no picture.
    ql::SeamSealRequest broken = Request(form, 1, 1);
    qltest::WriteFile(folder / "broken.gif", "GIF89a no more");
    broken.sealPicturePath = folder / "broken.gif";
    EXPECT_EQ(Run(broken).code, 2);
    EXPECT_FALSE(qltest::Exists(folder / "prepared.pdf"));
    ExpectNoWorkFiles();
}

TEST_F(SeamGenerator, SourceWithoutFinalLineEnd) {
    const std::string src = Pdf("unended.pdf", 1);
    std::string bytes = qltest::ReadFile(src);
    ASSERT_EQ(bytes.back(), '\n');
    bytes.pop_back();
    qltest::WriteFile(src, bytes);
    Pass p = Run(Request(src, 1, 1));
    ASSERT_EQ(p.code, 0);
    EXPECT_EQ(p.update.rfind("\r\n5 0 obj<</SigFlags 3/Fields[6 0 R]>>", 0), 0u) << p.update.substr(0, 60);
    // The table's entry for the AcroForm points at its first digit.
    const size_t at = bytes.size() + 2;
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n", at);
    EXPECT_NE(p.update.find(entry), std::string::npos);
}

TEST_F(SeamGenerator, RotationModeTurnsTheStripsOfQuarterTurnedPages) {
    const std::string src = Pdf("turned.pdf", 4, {}, {}, {0, 90, 180, 270});
    Pass p = Run(Request(src, 1, 4), 1);
    ASSERT_EQ(p.code, 0);
    // Strips of 4 are 150 + 6 wide (the white margin) and 126 high; turned on pages 2 and 4.
    const int w = 156, h = 126;
    const WidgetRect placed = ql::SeamWidgetRect(2, 300, 400, w, h);
    const int rotations[] = {0, 90, 180, 270};
    for (int i = 0; i < 4; ++i) {
        const int widget = 12 + 9 * i;  // N = 11 (four pages: objects 1 … 10), M = N + 1
        const SeamCell cell = ql::SeamRotationMapping(2, {0, 612, 792}, {rotations[i], 612, 792}, placed);
        size_t at = p.update.find(std::to_string(widget) + " 0 obj\r\n<</VNGM");
        ASSERT_NE(at, std::string::npos) << i;
        const std::string rect = "/Rect[" + RectText(cell.rect).substr(1);
        EXPECT_NE(p.update.find(rect, at), std::string::npos) << "page " << i + 1 << " " << rect;
        const std::string bbox = std::to_string(widget + 1) + " 0 obj\r<</BBox[0 0 " +
                                 (cell.turn ? std::to_string(h) + " " + std::to_string(w)
                                            : std::to_string(w) + " " + std::to_string(h)) + "]";
        EXPECT_NE(p.update.find(bbox), std::string::npos) << "page " << i + 1 << " " << bbox;
        EXPECT_EQ(cell.turn, i % 2 == 1);
    }
}

}  // namespace
