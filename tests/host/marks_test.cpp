// The older text and QR-code marks as a host runs them, through the public headers only:
// VN_SignPDF_InitParam, the reader's dumps (VN_SigReadPDF_PreparePlainDumps and, for the flags,
// VN_SigReadPDF_PrepareXObject and VN_SigReadPDF_PreparePageContent), the export and
// VN_SignPDF_GetPrevPos. Outputs are judged by qpdf (check, JSON, filtered streams), pdftotext,
// pdfimages, pdftoppm renderings and zbarimg.
#include <gtest/gtest.h>
#include <json/json.h>
#include <qrencode.h>

#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include "VN_SigReadPDF.h"
#include "older_host.h"
#include "pdfgen/basepdf.h"
#include "quillora/Quillora.h"
#include "support/pdfcheck.h"
#include "support/testenv.h"

namespace {

std::string Q(const std::string& s) { return "'" + s + "'"; }
std::string Shell(const std::string& cmd) {
    std::string out;
    qltest::RunCommand(cmd + " 2>/dev/null", &out);
    return out;
}

// A host's world: settings, a temporary folder of the test's own, an empty certificate store.
struct World {
    qltest::TestFolder folder, tmp;
    qltest::ScopedSettings settings{folder.Path(),
                                    {{"SiblingFolder", qltest::OutDir()},
                                     {"LogFile", folder / "quillora.log"},
                                     {"CertStoreFolder", folder / "MY"}}};
    qltest::ScopedEnv tmpdir{"TMPDIR", tmp.Path()};
    World() { std::filesystem::create_directories(folder / "MY"); }
};

// One page, 612 × 792: catalog 1, pages 2, page 3, content 4 (red text at (72, 400)), font F0 5,
// information 6, an /XObject dictionary 7 naming image 8, graphics state 9, a second content
// stream 10 (a blue square); /Size 11.
struct Shape {
    std::string contents = "/Contents 4 0 R";
    std::string resources = "<< /Font << /F0 5 0 R >> >>";
    std::string content = "1 0 0 rg BT /F0 12 Tf 72 400 Td (Old page text) Tj ET";
    std::string catalogExtra;
    bool previousUpdate = false;  // the source already has an update (its trailer has /Prev)
    bool finalLineEnd = true;

    Shape Resources(std::string r) const { return With(&Shape::resources, std::move(r)); }
    Shape Contents(std::string c) const { return With(&Shape::contents, std::move(c)); }
    Shape Content(std::string c) const { return With(&Shape::content, std::move(c)); }
    Shape Catalog(std::string c) const { return With(&Shape::catalogExtra, std::move(c)); }
    // An earlier update before this one, and the file's last byte after "%%EOF" or not.
    Shape Earlier(bool lineEnd) const {
        Shape s = *this;
        s.previousUpdate = true;
        s.finalLineEnd = lineEnd;
        return s;
    }

private:
    Shape With(std::string Shape::*field, std::string value) const {
        Shape s = *this;
        s.*field = std::move(value);
        return s;
    }
};

std::string Stream(const std::string& data) {
    return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

void WriteFixture(const std::string& path, const Shape& s) {
    std::map<int, std::string> o;
    o[1] = "<< /Type /Catalog /Pages 2 0 R " + s.catalogExtra + " >>";
    o[2] = "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>";
    o[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 612 792 ] " + s.contents + " /Resources " + s.resources + " >>";
    o[4] = Stream(s.content);
    o[5] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    o[6] = "<< /Producer (fixture) >>";
    o[7] = "<< /Im0 8 0 R >>";
    o[8] = "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
           "/Length 1 >>\nstream\n\x80\nendstream";
    o[9] = "<< /Type /ExtGState /CA 1 >>";
    o[10] = Stream("0 0 1 rg 400 600 50 50 re f");
    const std::string id = "/Info 6 0 R /ID [ <00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF> ]";
    pdfgentest::WriteObjectsPdf(path, o, id, s.finalLineEnd || s.previousUpdate);
    if (s.previousUpdate) {
        pdfgentest::AppendObjectUpdate(path, 6, "<< /Producer (fixture, updated) >>", 11, id);
        if (!s.finalLineEnd) {
            std::string bytes = qltest::ReadFile(path);
            bytes.pop_back();
            qltest::WriteFile(path, bytes);
        }
    }
}

// What the host prepares before a call: the record (the source's final startxref + prevDelta as
// nPrev), the plain dumps of page 1, and on request the page's /XObject dictionary and content
// stream. Answers the reader's /XObject flag (-1 when a step fails).
int Prepare(const std::string& src, const std::string& des, bool xobject, bool content, int prevDelta = 0) {
    int err = 0;
    void* reader = VN_SigReadPDF_Open(src.c_str(), &err);
    if (!reader) return -1;
    int prev = 0, indirect = 0;
    bool ok = VN_SigReadPDF_PreparePlainDumps(reader, 1, &prev) == VN_SIGREAD_OK &&
              VN_SignPDF_InitParam(src.c_str(), des.c_str(), "", "", prev + prevDelta, 1, "") == 1;
    if (ok && xobject) VN_SigReadPDF_PrepareXObject(reader, 1, &indirect);
    if (ok && content) VN_SigReadPDF_PreparePageContent(reader, 1);
    VN_SigReadPDF_Close(reader);
    return ok ? indirect : -1;
}

// The objects of a file as qpdf shows them ("obj:N 0 R" and "trailer", each with its "value").
Json::Value Objects(const std::string& pdf) {
    Json::Value root;
    std::istringstream in(Shell("qpdf --json=2 --json-key=qpdf " + Q(pdf)));
    Json::CharReaderBuilder builder;
    std::string errors;
    EXPECT_TRUE(Json::parseFromStream(builder, in, &root, &errors)) << errors;
    return root["qpdf"][1];
}
const Json::Value& Obj(const Json::Value& objects, int n) {
    return objects["obj:" + std::to_string(n) + " 0 R"]["value"];
}
std::string Filtered(const std::string& pdf, int n) {
    return Shell("qpdf --show-object=" + std::to_string(n) + " --filtered-stream-data " + Q(pdf));
}

// Everything every output must satisfy: qpdf finds nothing to repair, the source is unchanged,
// VN_SignPDF_GetPrevPos names the new section, whose trailer has /Size `size`, one /Prev (the
// source's last section) and the old entries.
void ExpectUpdate(const std::string& src, const std::string& digest, const std::string& out, int size) {
    std::string report;
    EXPECT_TRUE(qltest::QpdfCheck(out, &report)) << report;
    EXPECT_EQ(qltest::FileDigest(src), digest);
    EXPECT_EQ(VN_SignPDF_GetPrevPos(), hosttest::LastStartXRef(out));
    const std::string bytes = qltest::ReadFile(out);
    const std::string trailer = bytes.substr(bytes.rfind("trailer"));
    EXPECT_EQ(trailer.find("/Prev"), trailer.rfind("/Prev")) << trailer;
    EXPECT_NE(trailer.find("/Prev " + std::to_string(hosttest::LastStartXRef(src))), std::string::npos) << trailer;
    const Json::Value t = Objects(out)["trailer"]["value"];
    EXPECT_EQ(t["/Size"].asInt(), size);
    EXPECT_EQ(t["/Info"].asString(), "6 0 R");
    EXPECT_EQ(t["/ID"].size(), 2u);
}

// A call that must answer 0 after the host's set-up: no output is made, the source stays as it
// was and the log names the export.
template <typename Call>
void ExpectRefused(const World& w, const std::string& src, bool xobject, bool content, int prevDelta,
                   const char* entry, Call&& call) {
    const std::string out = w.folder / "out.pdf", digest = qltest::FileDigest(src);
    ASSERT_GE(Prepare(src, out, xobject, content, prevDelta), 0);
    EXPECT_EQ(call(), 0);
    EXPECT_FALSE(qltest::Exists(out));
    EXPECT_EQ(qltest::FileDigest(src), digest);
    EXPECT_NE(qltest::ReadFile(w.folder / "quillora.log").find(std::string(entry) + "..."), std::string::npos);
}

TEST(OlderMarks, WatermarkIsAFormTaggedAsOptionalContent) {
    struct Case {
        const char* name;
        Shape shape;
        bool xobjectIndirect;
    } cases[] = {
        {"no /XObject, no /ExtGState", {}, false},
        {"inline /XObject and /ExtGState, a catalog ending in a nested dictionary",
         Shape()
             .Resources("<< /ExtGState << /GS0 9 0 R >> /Font << /F0 5 0 R >> /XObject << /Im0 8 0 R >> >>")
             .Catalog("/ViewerPreferences << /HideToolbar true >>"),
         false},
        {"indirect /XObject, an earlier update, no final line end",
         Shape().Resources("<< /Font << /F0 5 0 R >> /XObject 7 0 R >>").Earlier(false), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        const std::string src = w.folder / "src.pdf", out = w.folder / "out.pdf";
        WriteFixture(src, c.shape);
        const std::string digest = qltest::FileDigest(src);
        ASSERT_EQ(Prepare(src, out, true, false), c.xobjectIndirect ? 1 : 0);
        ASSERT_EQ(VN_SignPDF_AddWaterMark("Mark (one) \\ x", 1, 2, 3, 4, 5, c.xobjectIndirect ? 0x100 | 1 : 0x100), 1);
        ExpectUpdate(src, digest, out, 17);
        const Json::Value o = Objects(out);
        // The catalog lists group 16 as ON for viewing, printing and export.
        const Json::Value& oc = Obj(o, 1)["/OCProperties"];
        EXPECT_EQ(oc["/OCGs"][0].asString(), "16 0 R");
        EXPECT_EQ(oc["/D"]["/ON"][0].asString(), "16 0 R");
        EXPECT_EQ(oc["/D"]["/AS"].size(), 3u);
        EXPECT_EQ(Obj(o, 1)["/Pages"].asString(), "2 0 R");
        if (!c.shape.catalogExtra.empty()) {
            EXPECT_TRUE(Obj(o, 1)["/ViewerPreferences"]["/HideToolbar"].asBool());
            EXPECT_FALSE(Obj(o, 1)["/ViewerPreferences"].isMember("/OCProperties"));
        }
        EXPECT_EQ(Obj(o, 16)["/Type"].asString(), "/OCG");
        EXPECT_EQ(Obj(o, 13)["/OCGs"].asString(), "16 0 R");
        // The page names FXE1 and FXX1 beside the entries it had; its content is unchanged.
        const Json::Value& page = Obj(o, 3);
        EXPECT_EQ(page["/Contents"].asString(), "4 0 R");
        const Json::Value& res = page["/Resources"];
        EXPECT_EQ(res["/ExtGState"]["/FXE1"].asString(), "11 0 R");
        EXPECT_EQ(res["/Font"]["/F0"].asString(), "5 0 R");
        const Json::Value& xobjects = c.xobjectIndirect ? Obj(o, 7) : res["/XObject"];
        EXPECT_EQ(xobjects["/FXX1"].asString(), "12 0 R");
        if (c.shape.resources.find("Im0") != std::string::npos || c.xobjectIndirect) {
            EXPECT_EQ(xobjects["/Im0"].asString(), "8 0 R");
        }
        if (c.shape.resources.find("GS0") != std::string::npos) {
            EXPECT_EQ(res["/ExtGState"]["/GS0"].asString(), "9 0 R");
        }
        const Json::Value form = o["obj:12 0 R"]["stream"]["dict"];
        EXPECT_EQ(form["/OC"].asString(), "13 0 R");
        EXPECT_EQ(form["/Resources"]["/Font"]["/FXF1"].asString(), "15 0 R");
        EXPECT_EQ(Filtered(out, 12),
                  "1 0 0 1 0 0 cm q BT\r\n/DeviceRGB cs 0 0 0 scn /DeviceRGB CS 0 0 0 SCN /FXF1 24 Tf 100 100 "
                  "TD[(Mark \\(one\\) \\\\ x)]TJ\r\nET\r\nQ");
        const std::string settings = Filtered(out, 14);
        EXPECT_EQ(settings.size(), 491u);
        EXPECT_EQ(settings.rfind("<?xml version=\"1.0\"", 0), 0u);
    }
}

TEST(OlderMarks, WatermarkRefusesWhatItCannotPatchSoundly) {
    struct Case {
        const char* name;
        Shape shape;
        int flag;
        int prevDelta;
    } cases[] = {
        {"the catalog has /OCProperties", Shape().Catalog("/OCProperties << /OCGs [ ] /D << >> >>"), 0, 0},
        {"/Resources a reference", Shape().Resources("9 0 R"), 0, 0},
        {"/XObject a reference, the flag clear", Shape().Resources("<< /XObject 7 0 R >>"), 0, 0},
        {"inline /XObject, the flag set (no dump)", Shape().Resources("<< /XObject << /Im0 8 0 R >> >>"), 1, 0},
        {"/ExtGState a reference", Shape().Resources("<< /ExtGState 9 0 R >>"), 0, 0},
        {"/Prev not the source's", {}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        const std::string src = w.folder / "src.pdf";
        WriteFixture(src, c.shape);
        ExpectRefused(w, src, true, false, c.prevDelta, "VN_SignPDF_AddWaterMark",
                      [&] { return VN_SignPDF_AddWaterMark("text", 0, 0, 0, 0, 0, c.flag); });
    }
}

// Black pixels of a 72-dpi rendering inside a rectangle of the page (and outside it).
qltest::ColourCount Black(const std::string& pdf, const std::string& folder, double x1, double y1, double x2,
                          double y2) {
    qltest::ColourCount count;
    EXPECT_TRUE(qltest::CountColour(pdf, 1, folder, 0, 0, 0, x1, y1, x2, y2, count, 72));
    return count;
}

TEST(OlderMarks, FixedTextIsDrawnOverThePage) {
    const std::string changesMatrix = Shape().content + " 1 0 0 1 0 -500 cm";
    struct Case {
        const char* name;
        Shape shape;
        std::string contents;  // the page's /Contents afterwards, as qpdf shows it
        std::string f1Holder;  // where F1 is declared
        int size;
    } cases[] = {
        {"one reference: wrapped", {}, "13 0 R|4 0 R|11 0 R", "/Font", 14},
        {"an array: the text first", Shape().Contents("/Contents [ 4 0 R 10 0 R ]"), "11 0 R|4 0 R|10 0 R", "/Font", 13},
        {"no /Contents, no /Font", Shape().Contents("").Resources("<< /ProcSet [ /PDF /Text ] >>"), "11 0 R", "/Font",
         13},
        {"a content that leaves the matrix changed", Shape().Content(changesMatrix), "13 0 R|4 0 R|11 0 R", "/Font", 14},
        {"no /Font, an earlier update",
         Shape().Resources("<< /ProcSet [ /PDF ] /XObject << /Im0 8 0 R >> >>").Content("1 0 0 rg 72 398 88 12 re f").Earlier(true),
         "13 0 R|4 0 R|11 0 R",
         "/Font", 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        const std::string src = w.folder / "src.pdf", out = w.folder / "out.pdf";
        WriteFixture(src, c.shape);
        const std::string digest = qltest::FileDigest(src);
        ASSERT_EQ(Prepare(src, out, false, false), 0);
        ASSERT_EQ(VN_SignPDF_AddWaterMarkEx(12345, 0x100), 1);
        ExpectUpdate(src, digest, out, c.size);
        const Json::Value o = Objects(out);
        const Json::Value& contents = Obj(o, 3)["/Contents"];
        std::string shown;
        if (contents.isArray())
            for (const Json::Value& v : contents) shown += (shown.empty() ? "" : "|") + v.asString();
        else
            shown = contents.asString();
        EXPECT_EQ(shown, c.contents);
        EXPECT_EQ(Obj(o, 3)["/Resources"]["/Font"]["/F1"].asString(), "12 0 R");
        EXPECT_EQ(Obj(o, 12)["/BaseFont"].asString(), "/Helvetica");
        EXPECT_NE(Filtered(out, 11).find("(Hello World!)Tj"), std::string::npos);
        const std::string text = Shell("pdftotext " + Q(out) + " -");
        EXPECT_NE(text.find("Hello World!"), std::string::npos) << text;
        const bool oldContent = !c.shape.contents.empty();
        const bool oldText = oldContent && c.shape.resources.find("/F0") != std::string::npos;
        EXPECT_EQ(text.find("Old page text") != std::string::npos, oldText) << text;
        // "Hello World!" lands near the top left whatever matrix the old content leaves; the old
        // text still renders in red.
        EXPECT_GT(Black(out, w.folder.Path(), 30, 770, 130, 792).inside, 20);
        qltest::ColourCount red;
        ASSERT_TRUE(qltest::CountColour(out, 1, w.folder.Path(), 255, 0, 0, 70, 395, 160, 412, red, 72));
        EXPECT_EQ(red.inside > 20, oldContent);
    }
}

TEST(OlderMarks, FixedTextRefusals) {
    struct Case {
        const char* name;
        Shape shape;
        int flag;
    } cases[] = {
        {"the flag set", Shape().Resources("<< /Font 9 0 R >>"), 1},
        {"/Font a reference, the flag clear", Shape().Resources("<< /Font 9 0 R >>"), 0},
        {"F1 named already", Shape().Resources("<< /Font << /F1 5 0 R >> >>"), 0},
        {"/Resources a reference", Shape().Resources("9 0 R"), 0},
        {"no /Resources", Shape().Resources("<< >>"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        const std::string src = w.folder / "src.pdf";
        WriteFixture(src, c.shape);
        if (std::string(c.name) == "no /Resources") {
            std::string bytes = qltest::ReadFile(src);  // the page loses its /Resources key, same length
            bytes.replace(bytes.find("/Resources << >>"), 16, "/Rfsources << >>");
            qltest::WriteFile(src, bytes);
        }
        ExpectRefused(w, src, false, false, 0, "VN_SignPDF_AddWaterMarkEx",
                      [&] { return VN_SignPDF_AddWaterMarkEx(0, c.flag); });
    }
    // A trailer dump without /Size: the new objects would be numbered from 0.
    World w;
    const std::string src = w.folder / "src.pdf";
    WriteFixture(src, Shape());
    ExpectRefused(w, src, false, false, 0, "VN_SignPDF_AddWaterMarkEx", [&] {
        qltest::WriteFile(w.tmp / "TMP_TAILER", "<< /Root 1 0 R >>\n");
        return VN_SignPDF_AddWaterMarkEx(0, 0);
    });
}

// A QR code of `payload` as a host renders one: libqrencode's modules drawn as black squares (4
// points each, a quiet zone of 4 modules) in a small PDF, rendered by pdftoppm at 72 dpi as a
// JPEG (one component with `grey`). `side` receives its size in pixels.
std::string MakeQrJpeg(const std::string& folder, const std::string& payload, bool grey, int& side) {
    std::unique_ptr<QRcode, void (*)(QRcode*)> code(QRcode_encodeString8bit(payload.c_str(), 0, QR_ECLEVEL_M),
                                                    QRcode_free);
    EXPECT_TRUE(code);
    if (!code) return {};
    const int k = 4, quiet = 4, n = code->width;
    side = (n + 2 * quiet) * k;
    std::string squares = "0 g\n";
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (code->data[y * n + x] & 1)
                squares += std::to_string((x + quiet) * k) + " " + std::to_string(side - (y + quiet + 1) * k) + " " +
                           std::to_string(k) + " " + std::to_string(k) + " re\n";
    squares += "f\n";
    const std::string s = std::to_string(side);
    const std::string pdf = folder + "qr.pdf", base = folder + (grey ? "qr-grey" : "qr");
    pdfgentest::WriteObjectsPdf(pdf, {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                      {2, "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>"},
                                      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 " + s + " " + s +
                                              " ] /Contents 4 0 R /Resources << >> >>"},
                                      {4, Stream(squares)}});
    if (!grey) {
        EXPECT_EQ(qltest::RunCommand("pdftoppm -r 72 -jpeg -singlefile " + Q(pdf) + " " + Q(base)), 0);
        return base + ".jpg";
    }
    // pdftoppm writes its JPEGs in colour even with -gray: the grey one goes through cjpeg.
    EXPECT_EQ(qltest::RunCommand("pdftoppm -r 72 -gray -singlefile " + Q(pdf) + " " + Q(base) + " && cjpeg " +
                                 Q(base + ".pgm") + " > " + Q(base + ".jpg")),
              0);
    return base + ".jpg";
}

const char kPayload[] = "https://verify.example.test/doc/3201";

TEST(OlderMarks, QRCodeIsDrawnWhereAsked) {
    const Shape indirect = Shape().Resources("<< /Font << /F0 5 0 R >> /XObject 7 0 R >>");
    struct Case {
        const char* name;
        Shape shape;
        bool flag;
        int image, size;
        int rewritten;  // the content stream that now ends with the drawing (0: none)
    } cases[] = {
        {"one content stream", indirect, true, 11, 12, 4},
        {"one content stream that leaves the matrix changed", indirect.Content(Shape().content + " 1 0 0 1 250 -300 cm"), true, 11, 12, 4},
        {"no /Contents: a new stream", indirect.Contents(""), true, 12, 13, 11},
        {"an array: its last stream", indirect.Contents("/Contents [ 10 0 R 4 0 R ]"), true, 11, 12, 4},
        {"an earlier update, no final line end", indirect.Earlier(false), true, 11, 12, 4},
        {"the flag clear: named in the resources only", Shape().Resources("<< /XObject << /Im0 8 0 R >> >>"), false, 11, 12,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        int side = 0;
        const std::string jpeg = MakeQrJpeg(w.folder.Path(), kPayload, false, side);
        const std::string src = w.folder / "src.pdf", out = w.folder / "out.pdf";
        WriteFixture(src, c.shape);
        const std::string digest = qltest::FileDigest(src);
        ASSERT_EQ(Prepare(src, out, true, true), c.flag ? 1 : 0);
        const int x = 300, y = 150;
        ASSERT_EQ(VN_SignPDF_AddQRCode(x, y, 7, side, side, jpeg.c_str(), c.flag ? 0x101 : 0x100), 1);
        ExpectUpdate(src, digest, out, c.size);
        const Json::Value o = Objects(out);
        const Json::Value& xobjects = c.flag ? Obj(o, 7) : Obj(o, 3)["/Resources"]["/XObject"];
        EXPECT_EQ(xobjects["/I1"].asString(), std::to_string(c.image) + " 0 R");
        EXPECT_EQ(xobjects["/Im0"].asString(), "8 0 R");
        const Json::Value image = o["obj:" + std::to_string(c.image) + " 0 R"]["stream"]["dict"];
        EXPECT_EQ(image["/Filter"].asString(), "/DCTDecode");
        EXPECT_EQ(qltest::ReadFile(jpeg), Shell("qpdf --show-object=" + std::to_string(c.image) + " --raw-stream-data " +
                                                Q(out)));  // embedded as it is
        const std::string images = Shell("pdfimages -list " + Q(out));
        const std::regex row("\\s" + std::to_string(side) + "\\s+" + std::to_string(side) + "\\s+rgb\\s+3\\s+8\\s+jpeg\\s");
        if (!c.flag) {
            // Kept: with the flag clear the picture is only named, never drawn.
            EXPECT_EQ(images.find("jpeg"), std::string::npos) << images;
            EXPECT_EQ(Black(out, w.folder.Path(), x, y, x + side, y + side).inside, 0);
            EXPECT_EQ(Obj(o, 3)["/Contents"].asString(), "4 0 R");
            continue;
        }
        EXPECT_TRUE(std::regex_search(images, row)) << images;
        EXPECT_NE(Filtered(out, c.rewritten).find("/I1 Do"), std::string::npos);
        EXPECT_FALSE(o["obj:" + std::to_string(c.rewritten) + " 0 R"]["stream"]["dict"].isMember("/Filter"));
        // Drawn at (x, y) in side × side, and read back from a rendering.
        const qltest::ColourCount black = Black(out, w.folder.Path(), x, y, x + side, y + side);
        EXPECT_GT(black.inside, side * side / 10);
        EXPECT_EQ(black.outside, 0);
        const std::string png = w.folder / "page";
        ASSERT_EQ(qltest::RunCommand("pdftoppm -r 144 -png -singlefile " + Q(out) + " " + Q(png)), 0);
        EXPECT_EQ(Shell("zbarimg --raw -q " + Q(png + ".png")), std::string(kPayload) + "\n");
        if (c.shape.contents.empty()) continue;
        // The page's old text still renders.
        qltest::ColourCount red;
        ASSERT_TRUE(qltest::CountColour(out, 1, w.folder.Path(), 255, 0, 0, 70, 395, 160, 412, red, 72));
        EXPECT_GT(red.inside, 20);
    }
}

TEST(OlderMarks, QRCodeRefusesPicturesAndDumpsThatDoNotFit) {
    World w;
    int side = 0, greySide = 0;
    const std::string jpeg = MakeQrJpeg(w.folder.Path(), kPayload, false, side);
    const std::string grey = MakeQrJpeg(w.folder.Path(), kPayload, true, greySide);
    const std::string png = w.folder / "picture.png";
    qltest::WriteFile(png, "\x89PNG\r\n\x1A\n not a JPEG");
    const Shape indirect = Shape().Resources("<< /Font << /F0 5 0 R >> /XObject 7 0 R >>");
    struct Case {
        const char* name;
        Shape shape;
        std::string picture;
        int width;
        bool flag, contentDump;
    } cases[] = {
        {"a grey JPEG", indirect, grey, greySide, true, true},
        {"a size other than the JPEG's", indirect, jpeg, side + 1, true, true},
        {"no JPEG", indirect, png, side, true, true},
        {"no file", indirect, w.folder / "missing.jpg", side, true, true},
        {"no content dump: the catalog's is no content stream", indirect, jpeg, side, true, false},
        {"/XObject a reference, the flag clear", indirect, jpeg, side, false, true},
        {"/Resources a reference, the flag clear", Shape().Resources("9 0 R"), jpeg, side, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string src = w.folder / "src.pdf";
        WriteFixture(src, c.shape);
        ExpectRefused(w, src, true, c.contentDump, 0, "VN_SignPDF_AddQRCode",
                      [&] { return VN_SignPDF_AddQRCode(10, 10, 0, c.width, c.width, c.picture.c_str(), c.flag); });
    }
    EXPECT_EQ(VN_SignPDF_AddQRCode(10, 10, 0, side, side, nullptr, 0), 0);
}

// Real PDFs from many producers: each mark either answers 1 with an output qpdf finds nothing to
// repair in, chained by VN_SignPDF_GetPrevPos, or 0 with no output; the source is never touched.
TEST(OlderMarks, CorpusPagesAreMarkedOrRefusedCleanly) {
    World w;
    int side = 0;
    const std::string jpeg = MakeQrJpeg(w.folder.Path(), kPayload, false, side);
    struct Mark {
        const char* name;
        bool xobject, content;
        int (*call)(int flag, const std::string& jpeg, int side);
    } marks[] = {
        {"AddWaterMark", true, false,
         [](int flag, const std::string&, int) { return VN_SignPDF_AddWaterMark("corpus", 0, 0, 0, 0, 0, flag); }},
        {"AddWaterMarkEx", false, false, [](int, const std::string&, int) { return VN_SignPDF_AddWaterMarkEx(0, 0); }},
        {"AddQRCode", true, true,
         [](int flag, const std::string& j, int s) { return VN_SignPDF_AddQRCode(20, 20, 0, s, s, j.c_str(), flag); }},
    };
    int done = 0, files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(qltest::CorpusDir())) {
        if (entry.path().extension() != ".pdf") continue;
        ++files;
        const std::string src = w.folder / "src.pdf";
        std::filesystem::copy_file(entry.path(), src, std::filesystem::copy_options::overwrite_existing);
        const std::string digest = qltest::FileDigest(src);
        for (const Mark& m : marks) {
            SCOPED_TRACE(entry.path().filename().string() + " " + m.name);
            const std::string out = w.folder / "out.pdf";
            std::filesystem::remove(out);
            const int flag = Prepare(src, out, m.xobject, m.content);
            if (flag < 0) continue;  // the reader refuses the file (an encrypted one)
            const int result = m.call(flag, jpeg, side);
            EXPECT_EQ(qltest::Exists(out), result == 1);
            if (result == 1) {
                ++done;
                std::string report;
                EXPECT_TRUE(qltest::QpdfCheck(out, &report)) << report;
                EXPECT_EQ(VN_SignPDF_GetPrevPos(), hosttest::LastStartXRef(out));
            }
            EXPECT_EQ(qltest::FileDigest(src), digest);
        }
    }
    // Pages whose /Resources is an object of its own (pdflatex, LibreOffice, pdfkit write them
    // so) are refused: these updates rewrite the page alone.
    EXPECT_GT(files, 10);
    EXPECT_GT(done, 0);
}

}  // namespace
