// The patchers and object texts of the older text and QR-code marks, over dumps written as the
// reader writes them ("N G obj\n<< ... >>\nendobj\n", keys in byte order).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/compress.h"
#include "oldannot/markpatchers.h"
#include "oldannot/marktexts.h"

namespace {

using ql::oldannot::MarkPatch;

// Writes a page dump with the number and generation taken from the header and /Type /Page as the
// last entry, which Part needs as its end mark. `header` is given where a test wants another
// generation.
std::string Page(const std::string& entries, const char* header = "5 0 obj") {
    return std::string(header) + "\n<< " + entries + " /Type /Page >>\nendobj\n";
}

// The text of `patched` from `from` up to " /Type /Page", or "FAILED: why".
std::string Part(int result, const MarkPatch& p, const std::string& from) {
    // Puts success and failure into one string, so a table row needs a single expected value: the
    // patched entries for the answer 1, otherwise the reason the patcher left in `why`.
    if (result != 1) return "FAILED: " + p.why;
    size_t a = p.text.find(from), b = p.text.find(" /Type /Page");
    if (a == std::string::npos || b == std::string::npos) return "MISSING in " + p.text;
    return p.text.substr(a, b - a);
}

// /FXE1 gets the number passed in, 20, and /FXX1 the next one, 21. Spaces count, as the texts are
// compared byte by byte. A name already taken, or a dictionary that is a reference where an inline
// one is needed, is refused and not overwritten.
TEST(MarkPatchers, OptionalContentWatermarkResources) {
    struct Case {
        const char* name;
        std::string resources;
        // Says that the page's /XObject is an object of its own, and has to agree with the page: a
        // reference with the flag clear and an inline dictionary with the flag set both fail. When
        // it is set, the page gets /FXE1 alone, and AddWaterMarkXObjectRef puts /FXX1 into the
        // other object.
        bool xobjectIndirect;
        std::string expected;  // "/Resources ..." as patched, or the start of "FAILED"
    } cases[] = {
        {"no /XObject, no /ExtGState", "<< /Font << /F0 7 0 R >> >>", false,
         "/Resources <</ExtGState << /FXE1 20 0 R>> /XObject << /FXX1 21 0 R>> /Font << /F0 7 0 R >> >>"},
        {"both inline: each joins its dictionary", "<< /ExtGState << /GS0 9 0 R >> /XObject << /Im0 8 0 R >> >>", false,
         "/Resources << /ExtGState <</FXE1 20 0 R  /GS0 9 0 R >> /XObject <</FXX1 21 0 R /Im0 8 0 R >> >>"},
        {"inline /XObject only", "<< /XObject << /Im0 8 0 R >> >>", false,
         "/Resources <</ExtGState << /FXE1 20 0 R>> /XObject <</FXX1 21 0 R /Im0 8 0 R >> >>"},
        {"inline /ExtGState only", "<< /ExtGState << /GS0 9 0 R >> >>", false,
         "/Resources <</XObject << /FXX1 21 0 R>> /ExtGState <</FXE1 20 0 R  /GS0 9 0 R >> >>"},
        {"indirect /XObject: only the graphics state here", "<< /XObject 12 0 R >>", true,
         "/Resources <</ExtGState << /FXE1 20 0 R>> /XObject 12 0 R >>"},
        {"/XObject a reference with the flag clear", "<< /XObject 12 0 R >>", false, "FAILED: the resources' /XObject is a reference"},
        {"inline /XObject with the flag set", "<< /XObject << /Im0 8 0 R >> >>", true, "FAILED: the page's /XObject is no object"},
        {"/ExtGState a reference", "<< /ExtGState 9 0 R >>", false, "FAILED: the resources' /ExtGState is a reference"},
        {"/FXX1 taken", "<< /XObject << /FXX1 8 0 R >> >>", false, "FAILED: the resources' /XObject names /FXX1 already"},
        {"/Resources a reference", "3 0 R", false, "FAILED: the page's /Resources is a reference"},
    };
    for (const Case& c : cases) {
        MarkPatch p;
        int r = ql::oldannot::AddWaterMarkPageResources(Page("/Contents 4 0 R /Resources " + c.resources), 20,
                                                        c.xobjectIndirect, p);
        std::string got = Part(r, p, "/Resources");
        EXPECT_EQ(got.substr(0, c.expected.size()), c.expected) << c.name;
        if (r == 1) {
            EXPECT_EQ(p.number, 5) << c.name;
            EXPECT_NE(p.text.find("/Contents 4 0 R"), std::string::npos) << c.name;  // the content is not touched
        }
    }
    MarkPatch p;
    // A PDF page may inherit its resources from a parent node; the patcher answers 0 for such a
    // page and leaves the reason in `why`.
    EXPECT_EQ(ql::oldannot::AddWaterMarkPageResources(Page("/Contents 4 0 R"), 20, false, p), 0);
    EXPECT_EQ(p.why, "the page has no /Resources of its own");
    // "/.useBM" and its value leave the page; the generation of the dump's header is kept.
    ASSERT_EQ(ql::oldannot::AddWaterMarkPageResources(Page("/.useBM /Normal /Resources << >>", "5 3 obj"), 20, false, p),
              1);
    EXPECT_EQ(p.text.find(".useBM"), std::string::npos) << p.text;
    EXPECT_EQ(p.generation, 3);
}

// A new entry has to land before the end of the outermost dictionary. Going by the first ">>"
// would put it into a nested one, such as /ViewerPreferences here or /Im0 below.
TEST(MarkPatchers, ObjectsEndedAtTheirOwnDictionaryEnd) {
    MarkPatch p;
    // The catalog's nested dictionary closes first; /OCProperties goes before the catalog's own end.
    const std::string catalog = "1 0 obj\n<< /Pages 2 0 R /Type /Catalog /ViewerPreferences << /X true >> >>\nendobj\n";
    ASSERT_EQ(ql::oldannot::AddCatalogOCProperties(catalog, 25, p), 1) << p.why;
    EXPECT_EQ(p.number, 1);
    // Group 25 stands in the three events, in /ON and in the closing /OCGs, while /Order and
    // /RBGroups stay empty. The line ends inside the text are part of what is compared.
    const std::string entry =
        "/OCProperties<</D<</AS[<</Category[/View]/Event/View/OCGs[ 25 0 R ]>><</Category \r\n[/Print]/Event/Print/"
        "OCGs[ 25 0 R ]>><</Category[/Export]/Event/Export/OCGs[ 25 0 R ] \r\n>>]/ON[ 25 0 R ]/Order[]/RBGroups[]>>/"
        "OCGs[ 25 0 R ]>>";
    EXPECT_EQ(p.text, "1 0 obj\n<< /Pages 2 0 R /Type /Catalog /ViewerPreferences << /X true >> " + entry + ">>\nendobj\n");
    EXPECT_EQ(ql::oldannot::AddCatalogOCProperties("1 0 obj\n<< /OCProperties 9 0 R /Type /Catalog >>\nendobj\n", 25, p), 0);
    EXPECT_EQ(p.why, "the catalog has /OCProperties already");
    // A dictionary that is not closed has no end to insert at, so the answer is 0.
    EXPECT_EQ(ql::oldannot::AddCatalogOCProperties("1 0 obj\n<< /Type /Catalog\nendobj\n", 25, p), 0);

    ASSERT_EQ(ql::oldannot::AddWaterMarkXObjectRef("12 0 obj\n<< /Im0 << /X 1 >> >>\nendobj\n", 21, p), 1);
    EXPECT_EQ(p.text, "12 0 obj\n<< /Im0 << /X 1 >> /FXX1 21 0 R>>\nendobj\n");
    EXPECT_EQ(p.number, 12);
    // With true the dump is the /XObject dictionary itself and /I1 goes straight into it; with
    // false, as in the QR-code test below, it is the page and the entry goes by way of /Resources.
    ASSERT_EQ(ql::oldannot::AddQRCodePageXObject("12 1 obj\n<< /Im0 8 0 R >>\nendobj\n", true, 30, p), 1);
    EXPECT_EQ(p.text, "12 1 obj\n<< /Im0 8 0 R /I1 30 0 R>>\nendobj\n");
    EXPECT_EQ(p.generation, 1);
    EXPECT_EQ(ql::oldannot::AddQRCodePageXObject("12 0 obj\n<< /I1 8 0 R >>\nendobj\n", true, 30, p), 0);
}

// In the results 20 is the text's content, 21 its font and 22 the stream put before the page's
// own. A single reference becomes [22 0 R 4 0 R 20 0 R], with the page's content between the two.
// In an existing array the text goes to the front, is drawn before the page's content and needs no
// wrapping.
TEST(MarkPatchers, FixedTextContentsAndFont) {
    struct Case {
        const char* name;
        std::string entries;
        bool fontIndirect;
        std::string expected;  // the page text from "<<" up to " /Type /Page", or "FAILED..."
        bool wrapped;
    } cases[] = {
        {"one reference: wrapped, the text last", "/Contents 4 0 R /Resources << /Font << /F0 7 0 R >> >>", false,
         "<< /Contents [22 0 R 4 0 R 20 0 R] /Resources << /Font <</F1 21 0 R  /F0 7 0 R >> >>", true},
        {"an array: the text first", "/Contents [ 4 0 R 6 0 R ] /Resources << /Font << /F0 7 0 R >> >>", false,
         "<< /Contents [20 0 R  4 0 R 6 0 R ] /Resources << /Font <</F1 21 0 R  /F0 7 0 R >> >>", false},
        {"no /Contents, no /Font", "/Resources << /ProcSet [ /PDF ] >>", false,
         "<</Contents 20 0 R /Resources <</Font << /F1 21 0 R>> /ProcSet [ /PDF ] >>", false},
        {"the flag set", "/Contents 4 0 R /Resources << /Font 7 0 R >>", true, "FAILED: the page's /Font is an object", false},
        {"/Font a reference, flag clear", "/Contents 4 0 R /Resources << /Font 7 0 R >>", false,
         "FAILED: the resources' /Font is a reference", false},
        {"/F1 taken", "/Contents 4 0 R /Resources << /Font << /F1 7 0 R >> >>", false,
         "FAILED: the resources' /Font names /F1 already", false},
        {"/Resources a reference", "/Contents 4 0 R /Resources 3 0 R", false, "FAILED: the page's /Resources is a reference",
         false},
        {"no /Resources", "/Contents 4 0 R", false, "FAILED: the page has no /Resources", false},
        {"/Contents a name", "/Contents /X /Resources << >>", false, "FAILED: the page's /Contents is neither", false},
    };
    for (const Case& c : cases) {
        MarkPatch p;
        bool wrapped = false;
        int r = ql::oldannot::AddPageContentsAndFont(Page(c.entries), 20, 22, c.fontIndirect, p, wrapped);
        std::string got = Part(r, p, "<<");
        // Compares the start alone, so a row may give a shortened message, as the one for a
        // /Contents that is a name does.
        EXPECT_EQ(got.substr(0, c.expected.size()), c.expected) << c.name;
        EXPECT_EQ(wrapped, c.wrapped) << c.name;
    }
}

// /I1 takes the number passed in, 30. In an inline /XObject it goes to the end, after the nested
// /Im1, whereas the watermark's /FXX1 goes to the front.
TEST(MarkPatchers, QRCodeResourcesAndContents) {
    struct Case {
        const char* name;
        std::string resources;
        std::string expected;
    } cases[] = {
        {"no /XObject", "<< /Font << /F0 7 0 R >> >>", "/Resources <</XObject <</I1 30 0 R>> /Font << /F0 7 0 R >> >>"},
        {"inline /XObject naming images", "<< /XObject << /Im0 8 0 R /Im1 << /N 1 >> >> >>",
         "/Resources << /XObject << /Im0 8 0 R /Im1 << /N 1 >> /I1 30 0 R>> >>"},
        {"/XObject a reference", "<< /XObject 12 0 R >>", "FAILED: the resources' /XObject is a reference"},
        {"/I1 taken", "<< /XObject << /I1 8 0 R >> >>", "FAILED: the resources' /XObject names /I1 already"},
        {"/Resources a reference", "3 0 R", "FAILED: the page's /Resources is a reference"},
    };
    for (const Case& c : cases) {
        MarkPatch p;
        int r = ql::oldannot::AddQRCodePageXObject(Page("/Contents 4 0 R /Resources " + c.resources), false, 30, p);
        std::string got = Part(r, p, "/Resources");
        EXPECT_EQ(got.substr(0, c.expected.size()), c.expected) << c.name;
    }

    MarkPatch p;
    ASSERT_EQ(ql::oldannot::AddPageContentsRef(Page("/Resources << >>"), 40, p), 1);
    // Offset 8 is just after "5 0 obj" and its line end, so the two characters replaced are the
    // page's opening "<<". The rest of the dump must stay as it was.
    EXPECT_EQ(p.text, Page("/Resources << >>").replace(8, 2, "<</Contents 40 0 R"));
    EXPECT_EQ(ql::oldannot::AddPageContentsRef(Page("/Contents 4 0 R"), 40, p), 0);

    using ql::oldannot::PageContents;
    // The references come back in the page's order and for /Contents alone: the 4 0 R under
    // /Resources is not among them. For a value of another kind the list stays empty.
    struct ContentsCase {
        std::string entries;
        PageContents kind;
        std::vector<int> refs;
    } contents[] = {
        {"/Contents 4 0 R", PageContents::Single, {4}},
        {"/Contents [ 4 0 R 6 0 R ]", PageContents::Array, {4, 6}},
        {"/Resources << /X 4 0 R >>", PageContents::Absent, {}},
        {"/Contents (x)", PageContents::Other, {}},
    };
    for (const ContentsCase& c : contents) {
        std::vector<int> refs;
        EXPECT_EQ(ql::oldannot::ReadPageContents(Page(c.entries), refs), c.kind) << c.entries;
        EXPECT_EQ(refs, c.refs) << c.entries;
    }

    // The dump passed in is object 12, so the page has to name 12 as its /XObject. A 12 0 R one
    // level deeper, under /Im0, does not count.
    struct MatchCase {
        std::string entries;
        bool matches;
    } matches[] = {
        {"/Resources << /XObject 12 0 R >>", true},
        {"/Resources << /XObject 13 0 R >>", false},  // left from another page or file
        {"/Resources << /XObject << /Im0 12 0 R >> >>", false},
        {"/Resources 3 0 R", true},  // the dump cannot look into an indirect /Resources
        {"/Contents 4 0 R", false},
    };
    for (const MatchCase& c : matches)
        EXPECT_EQ(ql::oldannot::XObjectDumpMatchesPage(Page(c.entries), "12 0 obj\n<< >>\nendobj\n"), c.matches)
            << c.entries;
}

// The /Length of a stream object against the bytes between "stream\r\n" and the end marker.
void ExpectLengthOfData(const std::string& object, const std::string& end) {
    // The end mark is searched from the back, since compressed data may hold the same bytes by
    // chance. It includes the line end before `endstream`, which /Length leaves out. For the 16
    // bytes of "q 1 0 0 1 0 0 cm" the mark starts 24 bytes after the start of "stream", and 24 - 8
    // = 16.
    size_t at = object.find("/Length ");
    size_t data = object.find("stream\r\n");
    size_t stop = object.rfind(end);
    ASSERT_NE(at, std::string::npos);
    ASSERT_NE(data, std::string::npos);
    ASSERT_NE(stop, std::string::npos);
    EXPECT_EQ(std::stoul(object.substr(at + 8)), stop - data - 8) << object;
}

TEST(MarkTexts, StreamsAndTheirLengths) {
    EXPECT_EQ(ql::oldannot::WatermarkSettingsText().size(), 491u);
    std::string settings, fixed, form;
    ASSERT_TRUE(ql::CompressWithReader(ql::oldannot::WatermarkSettingsText(), settings));
    EXPECT_EQ(settings.size(), 281u);  // zlib's default level
    EXPECT_EQ(ql::oldannot::FixedTextContent(false).size(), 70u);
    ASSERT_TRUE(ql::CompressWithReader(ql::oldannot::FixedTextContent(false), fixed));
    EXPECT_EQ(fixed.size(), 68u);
    // The leading Q undoes a q drawn earlier on the page, so this form fits just where such a q
    // stands before it. It adds 3 bytes, 73 in all.
    EXPECT_EQ(ql::oldannot::FixedTextContent(true), "Q\r\n" + ql::oldannot::FixedTextContent(false));

    // The input is a(b)c\d, a carriage return and e. Left as they are, these characters would end
    // the PDF string early or change what it says.
    const std::string content = ql::oldannot::WatermarkFormContent("a(b)c\\d\re");
    EXPECT_NE(content.find("TD[(a\\(b\\)c\\\\d\\re)]TJ\r\nET\r\nQ"), std::string::npos) << content;
    EXPECT_EQ(content.substr(0, 19), "1 0 0 1 0 0 cm q BT");
    ASSERT_TRUE(ql::CompressWithReader(content, form));

    // The builders do not share one end mark: the settings have an empty line before `endobj`, and
    // some put a line feed in front of `endstream`. Each call names the mark of its own builder.
    ExpectLengthOfData(ql::oldannot::WatermarkForm(20, form), "\rendstream\r\nendobj\r\n");
    ExpectLengthOfData(ql::oldannot::WatermarkSettings(20, settings), "\rendstream\r\n\r\nendobj\r\n");
    ExpectLengthOfData(ql::oldannot::FixedTextStream(20, fixed), "\rendstream\r\nendobj\r\n");
    ExpectLengthOfData(ql::oldannot::PlainContentStream(4, 0, "q 1 0 0 1 0 0 cm"), "\r\nendstream\r\nendobj\r\n");
    ExpectLengthOfData(ql::oldannot::QRCodeImage(30, 10, 20, 2, 3, std::string("\xFF\xD8\x00\xFF\xD9", 5)),
                       "\r\nendstream\r\nendobj\r\n");
    // The numbers count up from the 20 passed in: 21 is the form itself, 22 the membership, 23
    // stands for /DocSettings, 24 for the font and 25 for the group that the membership names.
    EXPECT_EQ(ql::oldannot::WatermarkForm(20, form).substr(0, 9), "21 0 obj\r");
    EXPECT_NE(ql::oldannot::WatermarkForm(20, form).find("/OC 22 0 R /PieceInfo"), std::string::npos);
    EXPECT_NE(ql::oldannot::WatermarkForm(20, form).find("/DocSettings 23 0 R>>>> /Resources << /Font \r\n<< /FXF1 24 0 R"),
              std::string::npos);
    EXPECT_EQ(ql::oldannot::WatermarkMembership(20), "22 0 obj\r\n<< /Type /OCMD /OCGs 25 0 R>>\r\nendobj\r\n");
    // PDF draws an image into a unit square, so the matrix holds the width 200 and height 100 as
    // its scale and 10 20 as the corner.
    EXPECT_EQ(ql::oldannot::QRCodeDrawing(10, 20, 200, 100), "\r\nq\r 200 0 0 100 10 20 cm\r\n1 0 0 1 0 0 cm\r\n/I1 Do\r\nQ");
    // /Rect is the corner and the corner plus the size: 10 + 2 = 12 and 20 + 3 = 23. Empty data
    // gives /Length 0.
    EXPECT_NE(ql::oldannot::QRCodeImage(30, 10, 20, 2, 3, "").find("/Rect[10 20 12 23]/Type /XObject/Subtype "
                                                                    "/Image/Width 2/Height 3 /Length 0"),
              std::string::npos);
}

}  // namespace
