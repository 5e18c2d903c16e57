// The generator's first pass over a scripted reader: object numbering and order, the AcroForm
// cases, field names, shared /Annots arrays, every offset of the section, and its refusals.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <cstdio>

#include "pdfgen/generator_fixture.h"
#include "pdfgen/pdfgen_fixtures.h"
#include "pdfgen/signgen.h"
#include "pdfgen/xrefsection.h"
#include "support/testenv.h"

namespace {

using pdfgentest::GeneratorTest;
using pdfgentest::PageDump;
using pdfgentest::PageLocation;
using pdfgentest::PassResult;
using pdfgentest::ScriptedReader;

TEST_F(GeneratorTest, NoAcroFormOnePage) {
    PassResult r = Generate();
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.prepared.compare(0, source_.size(), source_), 0);
    // b is the place right behind the nine characters of /Contents, where the signature value will
    // go. /ByteRange follows at once in the prepared file.
    EXPECT_EQ(r.prepared.compare(r.b - 9, 9, "/Contents"), 0);
    EXPECT_EQ(r.prepared.compare(r.b, 11, "/ByteRange["), 0);
    // N = 10: AcroForm 10, catalog 1, appearance 11…17, wrapper 18, page 3, widget 19, signature 20.
    std::vector<std::string> order = {"10 0 obj", "1 0 obj", "11 0 obj", "12 0 obj", "13 0 obj", "14 0 obj",
                                      "15 0 obj", "16 0 obj", "17 0 obj", "18 0 obj", "3 0 obj", "19 0 obj",
                                      "20 0 obj"};
    // The search starts behind the copied source and goes on from each match, so the headers must
    // appear in this order and not merely exist.
    size_t at = source_.size();
    for (auto& head : order) {
        size_t found = r.prepared.find(head, at);
        ASSERT_NE(found, std::string::npos) << head;
        at = found;
    }
    EXPECT_NE(r.prepared.find("10 0 obj<</SigFlags 3/Fields[19 0 R]>>endobj"), std::string::npos);
    EXPECT_NE(r.prepared.find("<< /AcroForm 10 0 R /Pages 2 0 R"), std::string::npos);
    // Without existing fields the numbering of names starts at 0.
    EXPECT_NE(r.prepared.find("/T(Digital_Signature_0)"), std::string::npos);
    EXPECT_NE(r.prepared.find("/Rect[420 110 540 170]/P 3 0 R /AP<</N 18 0 R >>"), std::string::npos);
    EXPECT_NE(r.prepared.find("/VNDigitalInfo(Stamp-Name|SN1|User@Unit@2030-12-31|0|)"), std::string::npos);
    EXPECT_NE(r.prepared.find("/VNSignatureVersion(V2.1)"), std::string::npos);
    EXPECT_NE(r.prepared.find("/Annots [19 0 R]\r /Parent 2 0 R"), std::string::npos);
    // The highest number used is 20, so /Size is 21. /Root and /ID are carried over from the
    // trailer dump, and /Prev is the offset the reader reported.
    EXPECT_NE(r.prepared.find("/Size 21\r\n/Root 1 0 R /ID [ <AB> <CD> ] /Prev 1234\r\n>>"), std::string::npos);
    auto entries = TableEntries(r.signedText);
    // Eleven new objects, 10 to 20, and the two rewritten ones, catalog 1 and page 3.
    EXPECT_EQ(entries.size(), 13u);
    ExpectOffsetsAtHeaders(r.signedText, entries);
    // /ByteRange covers everything but the window; L reaches the end of the file.
    size_t range = r.signedText.find("/ByteRange[0 ");
    ASSERT_NE(range, std::string::npos);
    long long b = 0, c = 0, d = 0;
    ASSERT_EQ(std::sscanf(r.signedText.c_str() + range, "/ByteRange[0 %lld %lld %lld]", &b, &c, &d), 3);
    // The first range runs from 0 to the window and the second from behind it to the end. With b =
    // 8000 the array would read 0 8000 20290 and then the rest of the signed file.
    EXPECT_EQ(b, r.b);
    EXPECT_EQ(c, r.b + 12290);
    EXPECT_EQ(c + d, static_cast<long long>(r.signedText.size()));
    // startxref names the section in the signed file.
    size_t sx = r.signedText.rfind("startxref\r\n");
    // 11 is the length of "startxref" with its line end. The offset is looked up in signedText
    // because the section lies behind the window.
    long long xref = std::stoll(r.signedText.substr(sx + 11));
    EXPECT_EQ(r.signedText.compare(static_cast<size_t>(xref), 4, "xref"), 0);
    // The dumps are gone again: only the settings, the source, the seal files and the prepared file stay.
    EXPECT_EQ(qltest::ListFolder(dir_.Path()).size(), 6u);
}

TEST_F(GeneratorTest, ExistingAcroFormThreePages) {
    reader_.acroForm = "6 0 obj\n<< /Fields [ 7 0 R 8 0 R ] /SigFlags 3 >>\nendobj\n";
    reader_.objects[7] = "<< /T <4669656C6431> /FT /Sig >>";
    reader_.objects[8] = "<< /T <4669656C6432> /FT /Sig >>";
    // Three pages share one signature. Since the AcroForm exists, no number goes to a new one and
    // the appearance starts at 10 instead of 11.
    rq_.firstPage = 1;
    rq_.lastPage = 3;
    PassResult r = Generate();
    ASSERT_EQ(r.code, 0);
    // N = 10 = M: appearance 10…16, wrappers 17, 19, 21, widgets 18, 20, 22, signature 23.
    EXPECT_NE(r.prepared.find("\r\n6 0 obj\n<< /Fields [18 0 R 20 0 R 22 0 R  7 0 R 8 0 R ] /SigFlags 3 >>\nendobj\r\n"),
              std::string::npos);
    // Each page takes two numbers, wrapper then widget, hence the step of 2. The names start at 2
    // because two fields exist already.
    for (auto [widget, name] : {std::pair{18, 2}, {20, 3}, {22, 4}}) {
        std::string head = std::to_string(widget) + " 0 obj\r\n<<";
        size_t at = r.prepared.find(head);
        ASSERT_NE(at, std::string::npos);
        // Cut at endobj so that /T and /V are found in this widget and not in a later one.
        std::string obj = r.prepared.substr(at, r.prepared.find("endobj", at) - at);
        EXPECT_NE(obj.find("/T(Digital_Signature_" + std::to_string(name) + ")"), std::string::npos) << obj;
        EXPECT_NE(obj.find("/V 23 0 R"), std::string::npos);
    }
    auto entries = TableEntries(r.signedText);
    // The new references go into AcroForm object 6, so the catalog that points to it needs no new
    // version.
    EXPECT_FALSE(entries.count(1)) << "the catalog stays";
    // That is 18: the AcroForm, seven appearance objects, a wrapper, widget and page for each of
    // three pages, and the signature.
    EXPECT_EQ(entries.size(), 1u + 7 + 3 * 3 + 1);
    ExpectOffsetsAtHeaders(r.signedText, entries);
}

TEST_F(GeneratorTest, FieldNamesNeverRepeatAnExistingName) {
    reader_.acroForm = "6 0 obj\n<< /Fields [ 7 0 R 8 0 R ] >>\nendobj\n";
    // Two fields, one of them already named with the number the count would give.
    reader_.objects[7] = "<< /T <4469676974616C5F5369676E61747572655F32> >>";  // Digital_Signature_2
    reader_.objects[8] = "<< /T <4469676974616C5F5369676E61747572655F33> >>";  // Digital_Signature_3
    rq_.lastPage = 2;
    PassResult r = Generate();
    ASSERT_EQ(r.code, 0);
    // The old names exist only in the scripted objects, which are not copied into the update, so a
    // match here would be a new widget repeating one. Starting from the count 2, both 2 and 3 are
    // taken and the two pages get 4 and 5.
    EXPECT_EQ(r.prepared.find("/T(Digital_Signature_2)"), std::string::npos);
    EXPECT_EQ(r.prepared.find("/T(Digital_Signature_3)"), std::string::npos);
    EXPECT_NE(r.prepared.find("/T(Digital_Signature_4)"), std::string::npos);
    EXPECT_NE(r.prepared.find("/T(Digital_Signature_5)"), std::string::npos);
}

TEST_F(GeneratorTest, UnderstatedSizeNeverReusesLiveNumbers) {
    reader_.trailer = "<< /Root 1 0 R /Size 5 >>\n";
    // The highest live number wins over /Size 5, so numbering starts at 31: AcroForm 31,
    // appearance 32 to 38, wrapper 39, widget 40, signature 41, and /Size 42.
    reader_.facts.maxObjectNumber = 30;
    PassResult r = Generate();
    ASSERT_EQ(r.code, 0);
    EXPECT_NE(r.prepared.find("\r\n31 0 obj<</SigFlags 3/Fields[40 0 R]>>"), std::string::npos);
    EXPECT_NE(r.prepared.find("/Size 42\r\n"), std::string::npos);
}

TEST_F(GeneratorTest, IndirectFieldsArrayIsRewrittenAsItsOwnObject) {
    // The AcroForm holds just a reference to its fields, so array 9 gets the new version and the
    // AcroForm is left alone. The array has one field, which gives the new one the suffix 1.
    reader_.acroForm = "6 0 obj\n<< /DA <2F48656C76> /Fields 9 0 R >>\nendobj\n";
    reader_.objects[9] = "[ 7 0 R ]";
    reader_.objects[7] = "<< /T <41> >>";
    PassResult r = Generate();
    ASSERT_EQ(r.code, 0);
    EXPECT_NE(r.prepared.find("\r\n9 0 obj\n[18 0 R  7 0 R ]\nendobj\r\n"), std::string::npos);
    EXPECT_FALSE(TableEntries(r.signedText).count(6)) << "the AcroForm object stays";
    EXPECT_NE(r.prepared.find("/T(Digital_Signature_1)"), std::string::npos);
    // The rewritten array keeps the generation of its entry.
    reader_.generations[9] = 2;
    r = Generate();
    ASSERT_EQ(r.code, 0);
    EXPECT_NE(r.prepared.find("\r\n9 2 obj\n[18 0 R  7 0 R ]\nendobj\r\n"), std::string::npos);
    // The generation has to agree in the object header and in the table entry, otherwise a reader
    // would not find the array under 9 2 R.
    EXPECT_NE(r.signedText.find(" 00002 n\r\n"), std::string::npos);
    // An object that is no array is not patched as one.
    reader_.objects[9] = "<< /Kids [ 7 0 R ] >>";
    EXPECT_EQ(Generate().code, ql::kGenerateAcroFormFields);
    // An object the reader cannot deliver ends with the same code as one of the wrong kind.
    reader_.objects.erase(9);
    EXPECT_EQ(Generate().code, ql::kGenerateAcroFormFields);
}

TEST_F(GeneratorTest, InlineAcroFormIsPatchedInsideTheCatalog) {
    reader_.catalog = "1 0 obj\n<< /AcroForm << /DA <2F48656C76> >> /Pages 2 0 R /Type /Catalog >>\nendobj\n";
    // For an inline dictionary the scripted dump is the whole catalog, so the entry must be placed
    // inside the nested dictionary and not at the start of the outer one. The /DA already there
    // stays.
    reader_.acroForm = reader_.catalog;
    PassResult r = Generate();
    ASSERT_EQ(r.code, 0);
    EXPECT_NE(r.prepared.find("1 0 obj\n<< /AcroForm <</SigFlags 3/Fields[18 0 R ] /DA <2F48656C76> >> /Pages 2 0 R"),
              std::string::npos);
    auto entries = TableEntries(r.signedText);
    ExpectOffsetsAtHeaders(r.signedText, entries);
    // The same when the reader writes no AcroForm dump for it.
    reader_.acroForm.clear();
    r = Generate();
    ASSERT_EQ(r.code, 0);
    // The catalog dump alone is enough to find the inline dictionary, so the result must not
    // depend on the AcroForm dump.
    EXPECT_NE(r.prepared.find("/AcroForm <</SigFlags 3/Fields[18 0 R ]"), std::string::npos);
}

TEST_F(GeneratorTest, SharedAnnotsArrayIsWrittenOnceWithEveryReference) {
    reader_.pages[1] = "3 0 obj\n<< /Annots 30 0 R /Type /Page >>\nendobj\n";
    reader_.pages[2] = "4 0 obj\n<< /Annots 30 0 R /Type /Page >>\nendobj\n";
    // Both pages are answered with the array as it stands in the source. The second page therefore
    // has to build on the array already extended for the first, or the reference 40 0 R would be
    // lost.
    reader_.annots[1] = reader_.annots[2] = "30 0 obj\n[ 25 0 R ]\nendobj\n";
    reader_.facts.maxObjectNumber = 30;
    rq_.lastPage = 2;
    PassResult r = Generate();
    ASSERT_EQ(r.code, 0);
    auto entries = TableEntries(r.signedText);
    ASSERT_TRUE(entries.count(30));
    size_t at = static_cast<size_t>(entries[30]);
    std::string last = r.signedText.substr(at, r.signedText.find("endobj", at) - at);
    // Numbering starts at 31 with a new AcroForm, so the wrappers are 39 and 41 and the widgets 40
    // and 42. Both widgets follow the old entry 25.
    EXPECT_NE(last.find("25 0 R  40 0 R 42 0 R]"), std::string::npos) << last;
    // Written once, in its first place, with its last version.
    size_t first = r.prepared.find("30 0 obj", source_.size());
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(r.prepared.find("30 0 obj", first + 1), std::string::npos);
    // The first widget comes directly behind the array; 8 is the length of "endobj" with its line
    // end. When the second page lengthens the array, everything behind it moves, which is why the
    // offsets are checked afterwards.
    EXPECT_EQ(r.prepared.find("40 0 obj\r\n", first), r.prepared.find("endobj\r\n", first) + 8);
    ExpectOffsetsAtHeaders(r.signedText, entries);
}

TEST_F(GeneratorTest, RectanglesTextsAndLocation) {
    reader_.rotation[2] = 90;
    rq_.lastPage = 2;
    rq_.stampText = "A(1)";
    rq_.dataLength = -5;
    options_ = ql::ListedOptions{{"mac", "00:11"}, {"computername", "PC(1)"}};
    PassResult r = Generate();
    ASSERT_EQ(r.code, 0);
    EXPECT_NE(r.prepared.find("/Rect[420 110 540 170]"), std::string::npos);
    // The turned page swaps width and height about the same centre (480, 140): 120 × 60 becomes 60
    // × 120.
    EXPECT_NE(r.prepared.find("/Rect[450 80 510 200]"), std::string::npos);
    // Maps (x, y) to (10 - y, x), so the 20 × 10 seal becomes 10 × 20 with its corner back at the
    // origin. Without the 10, the seal's height, it would lie left of it.
    EXPECT_NE(r.prepared.find("/Matrix[ 0 1 -1 0 10 0]"), std::string::npos);
    // A bare parenthesis could end the PDF string early, so those inside a text must be escaped.
    EXPECT_NE(r.prepared.find("/VNDigitalInfo(A\\(1\\)|SN1|"), std::string::npos);
    EXPECT_NE(r.prepared.find("/VNComputerName(PC\\(1\\))"), std::string::npos);
    EXPECT_NE(r.prepared.find("/VNSpecialInfo(0)"), std::string::npos);
    EXPECT_NE(r.prepared.find("/SealTagFileLen(-5)"), std::string::npos);
    EXPECT_NE(r.prepared.find("/SealTagLocalHostName(PC\\(1\\))"), std::string::npos);
    // mac without serialnumber: the page form "1页(450,80)" of the last page's rectangle.
    EXPECT_NE(r.prepared.find(PageLocation("1#(450,80)")), std::string::npos);
    // The palette is padded to 768 bytes.
    EXPECT_NE(r.prepared.find(std::string("<</Length 768>>stream\r\n\xFF\x00\x00\xFF\xFF\xFF\x00", 29)), std::string::npos);
}

TEST_F(GeneratorTest, Sm2ReservesTheGmWindowAndRecordsIt) {
    options_ = ql::ListedOptions{{"SM2", "1"}};
    PassResult r = Generate();
    ASSERT_EQ(r.code, 0);
    size_t contents = r.prepared.find("/Contents/ByteRange[");
    ASSERT_NE(contents, std::string::npos);
    // With SM2 = 1 the returned position already lies behind the window, 12290 past the end of
    // /Contents, although the prepared file has no window there yet. So it is no index for
    // inserting one.
    EXPECT_EQ(static_cast<size_t>(r.b), contents + 9 + 12290);
    EXPECT_NE(r.prepared.find("/VNGM(1)"), std::string::npos);
    auto& items = options_.Items();
    // The pass appends four entries to the caller's list behind the SM2 one, so the options are an
    // output too.
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[1], (std::pair<std::string, std::string>{"desFileName", rq_.preparedPath}));
    EXPECT_EQ(items[2].second, std::to_string(r.b));
    EXPECT_EQ(items[3].first, "byteRangeEnd");
    EXPECT_EQ(items[3].second.size(), 10u);
    // The recorded end is the text that stands in /ByteRange, always ten characters here, so
    // comparing it as a string also checks its padding.
    EXPECT_NE(r.prepared.find(std::to_string(r.b + 12290) + " " + items[3].second + "]"), std::string::npos);
    EXPECT_EQ(items[4].second, std::to_string(r.b + 12290));
    // A new list is needed because the first pass left its entries in the old one. With 201 the
    // position is directly behind /Contents again and nothing is appended.
    options_ = ql::ListedOptions{{"SM2", "201"}};
    r = Generate();
    EXPECT_NE(r.prepared.find("/VNGM(201)"), std::string::npos);
    EXPECT_EQ(static_cast<size_t>(r.b), r.prepared.find("/Contents/ByteRange[") + 9);
    EXPECT_EQ(options_.Items().size(), 1u);
}

TEST_F(GeneratorTest, StreamSectionWhenAskedOrWhenTheSourceEndsWithOne) {
    reader_.trailer = "<< /Root 1 0 R /Size 10 /Type /XRef /W [ 1 2 1 ] /Index [ 0 10 ] >>\n";
    PassResult r = Generate();
    ASSERT_EQ(r.code, 0);
    // The stream lists itself as 21, so /Index covers 1, 3 and the twelve numbers from 10 to 21.
    // These 14 entries of 5 bytes make the length 70, and /Size becomes 22.
    EXPECT_NE(r.prepared.find("21 0 obj\r\n<</Root 1 0 R /Prev 1234/Size 22/Index[1 1 3 1 10 12]/Length 70"),
              std::string::npos);
    // The option overrides the kind of section in the source: the trailer still says /XRef, yet a
    // plain table is written.
    options_ = ql::ListedOptions{{"linearized", "2"}};
    EXPECT_NE(Generate().prepared.find("\r\nxref\r\n"), std::string::npos);
}

TEST_F(GeneratorTest, FailuresLeaveNoHalfWrittenUpdate) {
    struct Case {
        const char* name;
        std::function<void(GeneratorTest&)> setup;
        int code;
    } cases[] = {
        {"page out of range", [](GeneratorTest& t) { t.rq_.lastPage = 4; }, ql::kGeneratePageFailed},
        {"page count known", [](GeneratorTest& t) { t.reader_.facts.pageCount = 2, t.rq_.lastPage = 3; },
         ql::kGeneratePageFailed},
        {"empty range", [](GeneratorTest& t) { t.rq_.firstPage = 2, t.rq_.lastPage = 1; }, ql::kGeneratePageFailed},
        {"no trailer dump", [](GeneratorTest& t) { t.reader_.trailer.clear(); }, ql::kGenerateDumpFailed},
        {"AcroForm that is no dictionary", [](GeneratorTest& t) { t.reader_.acroForm = "6 0 obj\nnull\nendobj\n"; },
         ql::kGenerateAcroFormNone},
        {"seal file missing", [](GeneratorTest& t) { t.rq_.maskPath = t.dir_ / "nothing"; }, ql::kGenerateFileFailed},
    };
    for (auto& c : cases) {
        SetUpCase();
        c.setup(*this);
        PassResult r = Generate();
        EXPECT_EQ(r.code, c.code) << c.name;
        // A failed pass may leave the plain copy of the source or no file at all, but not a part
        // of the update.
        if (qltest::Exists(rq_.preparedPath)) {
            EXPECT_EQ(r.prepared, source_) << c.name;
        }
        // A leftover copy would otherwise be taken for the next case's result.
        std::remove(rq_.preparedPath.c_str());
    }
    // The source is never the prepared file.
    SetUpCase();
    rq_.preparedPath = rq_.sourcePath;
    EXPECT_EQ(Generate().code, ql::kGenerateFileFailed);
    // The refusal has to come before the output is opened for writing, since that would destroy
    // the source.
    EXPECT_EQ(qltest::ReadFile(rq_.sourcePath), source_);
    rq_.preparedPath = dir_ / "prepared.pdf";
    rq_.sourcePath = dir_ / "missing.pdf";
    EXPECT_EQ(Generate().code, ql::kGenerateFileFailed);
    EXPECT_FALSE(qltest::Exists(rq_.preparedPath));
}

// Only the file the reader opened is copied: another file at the source path, the same file
// written after it was opened, or a reader that cannot say, gives 5 before anything is written.
TEST_F(GeneratorTest, SourceOtherThanTheReaderOpenedIsRefused) {
    struct Case {
        const char* name;
        void (*change)(GeneratorTest&);
    } cases[] = {
        {"another file renamed to the path",
         [](GeneratorTest& t) {
             qltest::WriteFile(t.dir_ / "other.pdf", t.source_);
             // The bytes are equal to the original's, so a comparison of contents would let this
             // pass; the identity of the file is what differs. The ASSERT leaves just this lambda,
             // not the test.
             ASSERT_EQ(std::rename((t.dir_ / "other.pdf").c_str(), t.rq_.sourcePath.c_str()), 0);
         }},
        {"written in place, longer", [](GeneratorTest& t) { qltest::WriteFile(t.rq_.sourcePath, t.source_ + "%x\n"); }},
        {"reader without a record", [](GeneratorTest& t) { t.reader_.opened = false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUpCase();
        c.change(*this);
        EXPECT_EQ(Generate().code, ql::kGenerateFileFailed);
        EXPECT_FALSE(qltest::Exists(rq_.preparedPath));
        // Puts the contents back after a change. SetUpCase then opens the file anew, so the next
        // case starts from a matching identity.
        qltest::WriteFile(rq_.sourcePath, source_);
    }
    SetUpCase();
    // Shows that the same request succeeds once reader and file agree, so the refusals above came
    // from the changes.
    EXPECT_EQ(Generate().code, ql::kGenerateDone);
}

// The rotated-page placement's table: for each rotation of the first page (rows) and of the page
// (columns) the widget's lower-left corner; the size is the page's turned rectangle's. Any other
// rotation on either side puts the corner at (0, 0).
TEST(FirstPageMapping, EveryCellOfTheTable) {
    const ql::WidgetRect r{450, 80, 510, 200};  // w' 60, h' 120
    // The four lengths all differ, so a formula that takes the wrong page or mixes width and
    // height gives another corner.
    const int W0 = 595, H0 = 842, Wp = 700, Hp = 900;
    const int x1 = r.x1, y1 = r.y1, x2 = r.x2, y2 = r.y2;
    struct Cell {
        int r0, rp, nx, ny;
    } cells[] = {
        {0, 0, x1, y1},           {0, 90, H0 - y2, x1},          {0, 180, Wp - x2, H0 - y2},
        {0, 270, Wp - H0 + y1, Hp - x2},                         {90, 0, y1, Hp - x2},
        {90, 90, x1, y1},         {90, 180, Wp - y2, x1},        {90, 270, Wp - x2, Hp - y2},
        {180, 0, W0 - x2, Hp - y2},                              {180, 90, y1, W0 - x2},
        {180, 180, x1, y1},       {180, 270, Wp - y2, Hp - W0 + x1},
        {270, 0, H0 - y2, Hp - W0 + x1},                         {270, 90, W0 - x2, H0 - y2},
        {270, 180, Wp - H0 + y1, W0 - x2},                       {270, 270, x1, y1},
        {45, 0, 0, 0},            {0, 45, 0, 0},                 {45, 45, 0, 0},
    };
    for (const Cell& c : cells) {
        ql::WidgetRect m = ql::FirstPageMappedRect(r, {c.r0, W0, H0}, {c.rp, Wp, Hp});
        EXPECT_EQ(m.x1, c.nx) << c.r0 << "/" << c.rp;
        EXPECT_EQ(m.y1, c.ny) << c.r0 << "/" << c.rp;
        // The mapping moves the rectangle without turning it, so 60 × 120 holds even in the rows
        // that end at (0, 0).
        EXPECT_EQ(m.x2 - m.x1, 60) << c.r0 << "/" << c.rp;
        EXPECT_EQ(m.y2 - m.y1, 120) << c.r0 << "/" << c.rp;
    }
}

// Rotation mode 1 hands the normal generator's pass to the rotated-page placement: the first page
// keeps its widget, page 2 (turned 90, 842 × 595) gets the mapped one, the /Location names the
// last page's turned rectangle before the mapping, and the section ignores "linearized".
TEST_F(GeneratorTest, RotationModeMapsEveryPageFromTheFirst) {
    rq_.block.rotationMode = 1;
    rq_.lastPage = 2;
    reader_.sizes[1] = {595, 842};
    reader_.sizes[2] = {842, 595};
    reader_.rotation[2] = 90;
    reader_.trailer = "<< /Root 1 0 R /Size 10 /Type /XRef /W [ 1 2 1 ] /Index [ 0 10 ] >>\n";
    options_ = ql::ListedOptions{{"linearized", "2"}, {"mac", "00:11"}};
    PassResult r = Generate();
    ASSERT_EQ(r.code, 0);
    EXPECT_NE(r.prepared.find("/Rect[420 110 540 170]"), std::string::npos);
    // Page 2's turned rectangle 450 80 510 200 moves to (842 - 200, 450) and keeps its size of 60
    // × 120, which gives 702 and 570 as the far corner.
    EXPECT_NE(r.prepared.find("/Rect[642 450 702 570]"), std::string::npos);
    EXPECT_NE(r.prepared.find("/Matrix[ 0 1 -1 0 10 0]"), std::string::npos);
    // The location still holds 450,80, not the mapped 642,450.
    EXPECT_NE(r.prepared.find(PageLocation("1#(450,80)")), std::string::npos);
    EXPECT_EQ(r.prepared.find("\r\nxref\r\n"), std::string::npos);
    EXPECT_NE(r.prepared.find("/Type/XRef"), std::string::npos);

    // A one-page range is never moved; a first page the table does not know puts the corner at (0, 0).
    SetUpCase();
    rq_.block.rotationMode = 1;
    reader_.rotation[1] = 90;
    r = Generate();
    ASSERT_EQ(r.code, 0);
    // The single page is turned by 90, so its rectangle is turned about its centre, but no mapping
    // follows.
    EXPECT_NE(r.prepared.find("/Rect[450 80 510 200]"), std::string::npos);
    SetUpCase();
    rq_.block.rotationMode = 1;
    reader_.rotation[1] = 45;
    rq_.lastPage = 2;
    r = Generate();
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.prepared.find("/Rect[420 110 540 170]"), std::string::npos);
    // 45 is no quarter turn, so width and height are not swapped and the size stays 120 × 60. The
    // first page goes through the mapping as well, which is why its usual rectangle is absent.
    EXPECT_NE(r.prepared.find("/Rect[0 0 120 60]"), std::string::npos);
}

// The opaque and regional variants ignore rotation mode; the opaque one differs from the normal
// one in the wrapper forms' alpha alone (same length, so every offset is equal).
TEST_F(GeneratorTest, OpaqueAndRegionalVariants) {
    rq_.lastPage = 2;
    reader_.rotation[2] = 90;
    PassResult normal = Generate();
    ASSERT_EQ(normal.code, 0);
    std::remove(rq_.preparedPath.c_str());
    generator_ = ql::SignGenerator::Opaque;
    // Set for the opaque pass but not for the normal one before it, so equal files show that the
    // mode has no effect here.
    rq_.block.rotationMode = 1;
    PassResult opaque = Generate();
    ASSERT_EQ(opaque.code, 0);
    EXPECT_EQ(opaque.b, normal.b);
    std::string alpha = opaque.prepared;
    size_t replaced = 0;
    // Both numbers have eight characters, so nothing moves while replacing. The loop ends because
    // the new text does not contain the one searched for.
    for (size_t at; (at = alpha.find("1.000000")) != std::string::npos; ++replaced) alpha.replace(at, 8, "0.874994");
    EXPECT_EQ(replaced, 4u);  // CA and ca of two wrapper forms
    EXPECT_EQ(alpha, normal.prepared);

    std::remove(rq_.preparedPath.c_str());
    generator_ = ql::SignGenerator::Regional;
    PassResult regional = Generate();
    ASSERT_EQ(regional.code, 0);
    // The left edge moves by two eighths of the width, 400 + 2 × 20 = 440, and the right edge
    // stays. Top and bottom are inset by 10 as usual.
    size_t first = regional.prepared.find("/Rect[440 110 560 170]");
    ASSERT_NE(first, std::string::npos);
    // A second match is page 2's widget: although that page is turned by 90, it gets the same
    // rectangle and no turning matrix.
    EXPECT_NE(regional.prepared.find("/Rect[440 110 560 170]", first + 1), std::string::npos);
    EXPECT_EQ(regional.prepared.find("/Matrix[ 0 1 -1 0"), std::string::npos);
    EXPECT_NE(regional.prepared.find(PageLocation("1#(440,110)")), std::string::npos);
    // A seal narrower than 8 units keeps its left and right edges.
    ql::WidgetRect narrow = ql::RegionalWidgetRect(10, 0, 17, 80);
    EXPECT_EQ(narrow.x1, 10);
    EXPECT_EQ(narrow.x2, 17);
}

}  // namespace
