// The found-text generator over a scripted reader: its widget boxes, nine objects per position
// in the host's order, both AcroForm branches with the number left unused after the signature
// dictionary, page runs (also a page that comes back), and what it refuses before writing.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "pdfgen/generator_fixture.h"
#include "pdfgen/signgen.h"
#include "support/testenv.h"

namespace {

using pdfgentest::GeneratorTest;
using pdfgentest::PageDump;
using pdfgentest::PageLocation;
using pdfgentest::PassResult;

std::string RectText(const ql::WidgetRect& r) {
    return "[" + std::to_string(r.x1) + " " + std::to_string(r.y1) + " " + std::to_string(r.x2) + " " +
           std::to_string(r.y2) + "]";
}

TEST(FoundTextBox, ThreeQuartersOfTheSealTurnedOnQuarterTurnedPages) {
    struct Case {
        int x, y, w, h, rotation;
        const char* rect;  // empty: refused
    } cases[] = {
        {300, 500, 160, 80, 0, "[300 500 420 560]"},
        {300, 500, 160, 80, 180, "[300 500 420 560]"},
        {300, 500, 160, 80, 90, "[330 470 390 590]"},  // the same centre (360, 530)
        {300, 500, 160, 80, 270, "[330 470 390 590]"},
        {300, 500, 160, 80, 45, "[300 500 420 560]"},
        {0, 0, 101, 37, 0, "[0 0 75 27]"},  // sizes not divisible by 4 or 8 round down
        {0, 0, 101, 37, 90, "[24 -24 51 51]"},
        {-101, -3, 101, 37, 270, "[-76 -27 -49 48]"},  // divisions truncate toward zero
        {INT_MAX - 10, 0, 160, 80, 0, ""},
        {0, INT_MIN + 5, 160, 80, 90, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " r" + std::to_string(c.rotation));
        ql::WidgetRect r{};
        bool fits = ql::FoundTextWidgetRect({1, c.x, c.y}, c.w, c.h, c.rotation, r);
        EXPECT_EQ(fits, *c.rect != '\0');
        if (fits) {
            EXPECT_EQ(RectText(r), c.rect);
        }
    }
}

class FoundTextTest : public GeneratorTest {
public:
    FoundTextTest() {
        generator_ = ql::SignGenerator::FoundText;
        for (int p = 4; p <= 5; ++p) reader_.pages[p] = PageDump(p + 2);
        reader_.facts.pageCount = 5;
    }
    void Positions(std::vector<TextSignPosition> at) { rq_.positions = std::move(at); }
    // The heads "N 0 obj" of the update, in file order.
    std::vector<int> ObjectOrder(const PassResult& r) const {
        std::vector<int> order;
        for (size_t at = source_.size(); (at = r.prepared.find(" 0 obj", at)) != std::string::npos; ++at) {
            size_t start = r.prepared.find_last_not_of("0123456789", at - 1) + 1;
            order.push_back(std::stoi(r.prepared.substr(start, at - start)));
        }
        return order;
    }
};

// Nine objects per position; positions on pages 2, 2 and 5 make two runs.
std::vector<int> ExpectedOrder(int acroForm, int catalog, int first, int sig) {
    std::vector<int> order;
    if (acroForm) order.push_back(acroForm);
    if (catalog) order.push_back(catalog);
    order.push_back(4);  // page 2
    for (int k = 0; k < 3; ++k) {
        if (k == 2) order.push_back(7);  // page 5
        for (int i = 0; i < 9; ++i) order.push_back(first + 9 * k + i);
    }
    order.push_back(sig);
    return order;
}

TEST_F(FoundTextTest, NumberingInBothAcroFormBranchesAndBothSections) {
    struct Case {
        const char* name;
        bool acroForm, stream;
        int first, sig;
        const char* size;
    } cases[] = {
        {"new AcroForm, table", false, false, 11, 38, "/Size 40\r\n"},
        {"new AcroForm, stream", false, true, 11, 38, "40 0 obj\r\n<<"},
        {"existing AcroForm, table", true, false, 10, 37, "/Size 39\r\n"},
        {"existing AcroForm, stream", true, true, 10, 37, "39 0 obj\r\n<<"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(rq_.preparedPath.c_str());
        reader_.acroForm = c.acroForm ? "8 0 obj\n<< /Fields [ 9 0 R ] /SigFlags 3 >>\nendobj\n" : "";
        reader_.objects[9] = "<< /T <4669656C6431> /FT /Sig >>";
        rq_.xrefStreamFlag = c.stream;
        reader_.rotation[2] = 90;
        reader_.rotation[5] = 180;
        Positions({{2, 300, 500}, {2, 10, 20}, {5, 100, 100}});
        PassResult r = Generate();
        ASSERT_EQ(r.code, 0);
        std::vector<int> order = ObjectOrder(r);
        if (c.stream) order.pop_back();  // the stream itself
        EXPECT_EQ(order, ExpectedOrder(c.acroForm ? 8 : 10, c.acroForm ? 0 : 1, c.first, c.sig));
        EXPECT_NE(r.prepared.find(c.size), std::string::npos);
        // Sig + 1 is never written, and no section lists it.
        EXPECT_EQ(r.prepared.find("\r" + std::to_string(c.sig + 1) + " 0 obj"), std::string::npos);
        const int w0 = c.first, w1 = c.first + 9, w2 = c.first + 18;
        auto ref = [](int n) { return std::to_string(n) + " 0 R "; };
        if (c.acroForm)
            EXPECT_NE(r.prepared.find("/Fields [" + ref(w0) + ref(w1) + ref(w2) + " 9 0 R ]"), std::string::npos);
        else
            EXPECT_NE(r.prepared.find("10 0 obj<</SigFlags 3/Fields[" + ref(w0) + ref(w1) + std::to_string(w2) +
                                      " 0 R]>>endobj"),
                      std::string::npos);
        // Page 2 lists its two widgets in the host's order, page 5 the third.
        EXPECT_NE(r.prepared.find("4 0 obj\n<</Annots [" + ref(w0) + std::to_string(w1) + " 0 R]"),
                  std::string::npos);
        EXPECT_NE(r.prepared.find("7 0 obj\n<</Annots [" + std::to_string(w2) + " 0 R]"), std::string::npos);
        // Field names go on from the fields already listed.
        const int firstField = c.acroForm ? 1 : 0;
        for (int k = 0; k < 3; ++k) {
            std::string widget = std::to_string(c.first + 9 * k) + " 0 obj\r\n<<";
            size_t at = r.prepared.find(widget);
            ASSERT_NE(at, std::string::npos);
            EXPECT_NE(r.prepared.find("/T(Digital_Signature_" + std::to_string(firstField + k) + ")", at),
                      std::string::npos);
            EXPECT_NE(r.prepared.find("/AP<</N " + std::to_string(c.first + 9 * k + 1) + " 0 R >>", at),
                      std::string::npos);
            EXPECT_NE(r.prepared.find("/V " + std::to_string(c.sig) + " 0 R >>", at), std::string::npos);
        }
        // The boxes, the wrappers' matrices by each page's rotation (w = 20, h = 10: box 15 × 7).
        EXPECT_NE(r.prepared.find("/Rect[304 496 311 511]/P 4 0 R /AP<</N " + std::to_string(w0 + 1)),
                  std::string::npos);
        EXPECT_NE(r.prepared.find("/Rect[14 16 21 31]/P 4 0 R"), std::string::npos);
        EXPECT_NE(r.prepared.find("/Rect[100 100 115 107]/P 7 0 R"), std::string::npos);
        EXPECT_NE(r.prepared.find(std::to_string(w0 + 1) + " 0 obj\r<</BBox[0 0 20 10]/FormType 1/Length 20"
                                  "/Matrix[ 0 1 -1 0 10 0]"),
                  std::string::npos);
        EXPECT_NE(r.prepared.find(std::to_string(w2 + 1) + " 0 obj\r<</BBox[0 0 20 10]/FormType 1/Length 20"
                                  "/Matrix[-1 0 0 -1 20 10]"),
                  std::string::npos);
        EXPECT_NE(r.prepared.find("/MWFOForm " + std::to_string(w2 + 2) + " 0 R"), std::string::npos);
        EXPECT_NE(r.prepared.find(std::to_string(w2 + 7) + " 0 obj\r[/Indexed/DeviceRGB 255 " +
                                  std::to_string(w2 + 8) + " 0 R]"),
                  std::string::npos);
        // Every entry of the section points at its object in the signed file.
        if (!c.stream) {
            // The table lists Sig + 1 free, so that /Size is one above the highest number it knows.
            auto entries = TableEntries(r.signedText);
            EXPECT_EQ(entries.size(), ExpectedOrder(1, c.acroForm ? 0 : 1, 0, 0).size() + 1);
            EXPECT_NE(r.signedText.find("\r\n0000000000 00000 f\r\ntrailer"), std::string::npos);
            entries.erase(c.sig + 1);
            ExpectOffsetsAtHeaders(r.signedText, entries);
        } else {
            EXPECT_NE(r.prepared.find("/Size " + std::to_string(c.sig + 3) + "/Index["), std::string::npos);
        }
    }
}

TEST_F(FoundTextTest, TextsLocationDataLengthAndOneCompressionPerCall) {
    Positions({{1, 300, 500}, {1, 0, 0}, {3, 5, 5}});
    rq_.digitalInfoNumber = 7;  // the widgets' number is always 1
    rq_.dataLength = -5;
    rq_.stampText = "A(1)";
    options_ = ql::ListedOptions{{"mac", "00:11"}, {"serialnumber", "SN"}, {"computername", "PC"}};
    PassResult r = Generate();
    ASSERT_EQ(r.code, 0);
    size_t count = 0;
    for (size_t at = 0; (at = r.prepared.find("/VNDigitalInfo(A\\(1\\)|SN1|User@Unit@2030-12-31|1|)/VNSignatureMode(0)"
                                              "/VNSpecialInfo(0)/VNSignatureVersion(V2.1)/VNComputerName(PC)",
                                              at)) != std::string::npos;
         ++at)
        ++count;
    EXPECT_EQ(count, 3u);
    EXPECT_NE(r.prepared.find("/SealTagFileLen(-5)"), std::string::npos);
    EXPECT_NE(r.prepared.find(PageLocation("0#(0,0)")), std::string::npos);  // mac and serial not read
    EXPECT_EQ(reader_.compressCalls, 2);  // the two forms, once for all three seals
    // Each seal's compressed forms are the same bytes under their own numbers (W + 3, W + 4).
    auto stream = [&r](int number) {
        size_t at = r.prepared.find("\r" + std::to_string(number) + " 0 obj");
        size_t data = r.prepared.find("stream\r\n", at) + 8;
        return r.prepared.substr(data, r.prepared.find("\r\nendstream", data) - data);
    };
    for (int form : {3, 4}) {
        EXPECT_FALSE(stream(11 + form).empty());
        EXPECT_EQ(stream(11 + form), stream(29 + form));
    }
}

TEST_F(FoundTextTest, Sm2MovesTheWindowAndRecordsIt) {
    Positions({{1, 300, 500}});
    PassResult plain = Generate();
    ASSERT_EQ(plain.code, 0);
    options_ = ql::ListedOptions{{"SM2", "1"}};
    PassResult sm2 = Generate();
    ASSERT_EQ(sm2.code, 0);
    EXPECT_EQ(sm2.b, plain.b + 12290);
    ASSERT_EQ(options_.Items().size(), 5u);
    EXPECT_EQ(options_.Items()[1], (std::pair<std::string, std::string>{"desFileName", rq_.preparedPath}));
    EXPECT_EQ(options_.Items()[4].second, std::to_string(sm2.b + 12290));
}

// A page that comes back in a later run is written once, holding every widget of its runs.
TEST_F(FoundTextTest, PageThatComesBackKeepsItsEarlierWidgets) {
    Positions({{1, 10, 10}, {2, 20, 20}, {1, 30, 30}});
    PassResult r = Generate();
    ASSERT_EQ(r.code, 0);
    size_t page1 = r.prepared.find("3 0 obj\n<</Annots [11 0 R 29 0 R]");
    ASSERT_NE(page1, std::string::npos);
    EXPECT_EQ(r.prepared.find("3 0 obj\n", page1 + 1), std::string::npos);
    EXPECT_NE(r.prepared.find("4 0 obj\n<</Annots [20 0 R]"), std::string::npos);
    EXPECT_NE(r.prepared.find("/Rect[30 30 45 37]/P 3 0 R"), std::string::npos);
    auto entries = TableEntries(r.signedText);
    entries.erase(39);  // Sig + 1, listed free
    ExpectOffsetsAtHeaders(r.signedText, entries);
}

TEST_F(FoundTextTest, RefusesBeforeAnythingIsWritten) {
    struct Case {
        const char* name;
        std::vector<TextSignPosition> positions;
        int code;
    } cases[] = {
        {"no position", {}, 4},
        {"a page the document lacks", {{1, 0, 0}, {6, 0, 0}}, 3},
        {"page 0", {{0, 0, 0}}, 3},
        {"a box beyond the numbers", {{1, INT_MAX, 0}}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Positions(c.positions);
        PassResult r = Generate();
        EXPECT_EQ(r.code, c.code);
        EXPECT_FALSE(qltest::Exists(rq_.preparedPath));
        EXPECT_EQ(qltest::ListFolder(dir_.Path()).size(), 5u);  // settings, source, seal files: no dump
    }
    // A source that cannot be copied ends the pass with 1.
    Positions({{1, 0, 0}});
    rq_.sourcePath = dir_ / "missing.pdf";
    EXPECT_EQ(Generate().code, 1);
}

}  // namespace
