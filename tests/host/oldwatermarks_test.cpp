// The older picture watermarks and the stamp as a host runs them, through the public headers
// only: VN_SignPDF_InitParam, the reader's plain dumps, the export, VN_SignPDF_GetPrevPos.
// Outputs are judged by qpdf (check, the objects) and pdftoppm.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "VN_SigReadPDF.h"
#include "pdfgen/basepdf.h"
#include "quillora/Quillora.h"
#include "seal/gifbuilder.h"
#include "support/pdfcheck.h"
#include "support/testenv.h"

namespace {

using qltest::Quoted;
using qltest::Shell;

// Member order matters here: settings, the TMPDIR override and the three paths are built from
// folder and tmp, so those two come first and, being destroyed in reverse order, outlive the rest.
// The constructor body runs after all members exist, which is when the MY folder named in the
// settings gets made.
struct Env {
    qltest::TestFolder folder;
    qltest::TestFolder tmp;
    qltest::ScopedSettings settings{folder.Path(),
                                    {{"SiblingFolder", qltest::OutDir()},
                                     {"LogFile", folder / "quillora.log"},
                                     {"CertStoreFolder", folder / "MY"}}};
    qltest::ScopedEnv tmpdir{"TMPDIR", tmp.Path()};
    std::string src = folder / "src.pdf", out = folder / "out.pdf", gif = folder / "seal.gif";
    Env() { std::filesystem::create_directories(folder / "MY"); }
};

// A w x h seal: the left half transparent (index 0), the right half red (index 1).
std::string SealGif(int w, int h) {
    // Pixels go in row by row from the top. For a 40 x 20 seal, columns 0 to 19 get index 0 and
    // columns 20 to 39 get index 1.
    std::vector<uint8_t> px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px.push_back(x < w / 2 ? 0 : 1);
    gifbuild::GifBuilder b;
    // Entry 0 is green, so a left half painted by mistake would not add to the red counts the
    // tests take.
    b.Screen(static_cast<uint16_t>(w), static_cast<uint16_t>(h), {{0, 255, 0}, {255, 0, 0}, {0, 0, 255}, {0, 0, 0}});
    b.Gce(0).Image(static_cast<uint16_t>(w), static_cast<uint16_t>(h), px, 2).Trailer();
    return b.Bytes();
}

int StartXRef(const std::string& pdf) {
    VN_SigReadPDF_Facts facts{};
    // The probe's own result is not looked at; facts starts zeroed, so a probe that fills in
    // nothing gives 0.
    VN_SigReadPDF_ProbeFacts(pdf.c_str(), &facts);
    return facts.nStartXRef;
}

// What the host does before an older call: the record (nPrev = the source's last section +
// `prevDelta`) and the reader's plain dumps of `page`.
void Prepare(const std::string& src, const std::string& des, const std::string& gif, int page, int prevDelta = 0) {
    // A failed ASSERT returns from Prepare alone and the calling test goes on, so the call under
    // test may then run without its dumps.
    ASSERT_EQ(VN_SignPDF_InitParam(src.c_str(), des.c_str(), gif.c_str(), "text3", StartXRef(src) + prevDelta, 1,
                                   "text1"),
              1);
    void* reader = VN_SigReadPDF_Open(src.c_str(), nullptr);
    ASSERT_NE(reader, nullptr);
    int offset = 0;
    // EXPECT rather than ASSERT, so that the reader is still closed when the dumps fail.
    EXPECT_EQ(VN_SigReadPDF_PreparePlainDumps(reader, page, &offset), 0);
    VN_SigReadPDF_Close(reader);
}

void ExpectChecked(const std::string& pdf) {
    std::string report;
    EXPECT_TRUE(qltest::QpdfCheck(pdf, &report)) << report;
}

// The trailer's /Size is one more than the highest object number, so the difference between two
// files tells how many new numbers an update took. Gives -1 when qpdf shows no /Size.
int SizeOf(const std::string& pdf) {
    std::smatch m;
    std::string trailer = Shell("qpdf --show-object=trailer " + Quoted(pdf));
    return std::regex_search(trailer, m, std::regex("/Size (\\d+)")) ? std::stoi(m[1]) : -1;
}

long long LastStartXRef(const std::string& pdf) {
    std::string bytes = qltest::ReadFile(pdf);
    size_t at = bytes.rfind("startxref");
    // The last startxref belongs to the newest update. Adding 9 steps over the word itself, and
    // atoll skips the line end before the number.
    return at == std::string::npos ? -1 : std::atoll(bytes.c_str() + at + 9);
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Counts pure red inside and outside the given rectangle. As it returns a value it cannot use
// ASSERT: a failed rendering is reported and the counts come back as they stand.
qltest::ColourCount Red(const std::string& pdf, int page, const std::string& folder, double x1, double y1, double x2,
                        double y2) {
    qltest::ColourCount n;
    EXPECT_TRUE(qltest::CountColour(pdf, page, folder, 255, 0, 0, x1, y1, x2, y2, n, 72));
    return n;
}

// Each source shape gets two separate updates, both made from the same source; the second replaces
// out.pdf, so its checks say nothing about the first.
TEST(OlderPictureWatermark, OnePageOverEverySourceShape) {
    Env env;
    const std::string base = env.folder / "base.pdf";
    pdfgentest::WriteBasePdf(base, {0, 90});
    qltest::WriteFile(env.gif, SealGif(40, 20));
    struct Shape {
        const char* name;
        const char* qpdfArgs;
        bool stream;  // the older interface takes the stream only for a linearized source
    };
    for (const Shape& s : {Shape{"classic", "", false}, Shape{"xref stream", "--object-streams=generate", false},
                           Shape{"linearized", "--linearize", true}}) {
        SCOPED_TRACE(s.name);
        if (*s.qpdfArgs)
            ASSERT_EQ(qltest::RunCommand(std::string("qpdf ") + s.qpdfArgs + " " + Quoted(base) + " " + Quoted(env.src)), 0);
        else
            qltest::WriteFile(env.src, qltest::ReadFile(base));
        const std::string before = qltest::FileDigest(env.src);
        const int n = SizeOf(env.src);
        // Page 1 at (100, 100), the picture's size; page 2 (turned 90) at scale 2.
        Prepare(env.src, env.out, env.gif, 1);
        ASSERT_EQ(VN_SignPDF_AddWaterMarkByPic(100, 100, 1.0f, 1), 1);
        ExpectChecked(env.out);
        EXPECT_EQ(qltest::FileDigest(env.src), before);
        EXPECT_EQ(VN_SignPDF_GetPrevPos(), LastStartXRef(env.out));
        std::string bytes = qltest::ReadFile(env.out);
        const size_t sourceSize = qltest::ReadFile(env.src).size();
        // The search starts at the source's length, so a cross-reference stream already in the
        // source is not taken for the update's.
        EXPECT_EQ(bytes.find("/Type/XRef", sourceSize) != std::string::npos, s.stream);
        // The update adds 9 objects, and a cross-reference stream is an object with a number of
        // its own: n + 9 for a classic ending, n + 10 for the linearized source.
        EXPECT_EQ(SizeOf(env.out), n + 9 + (s.stream ? 1 : 0));
        EXPECT_NE(bytes.find("/Rect[100 100 140 120]"), std::string::npos);
        // The seal spans 100 to 140 across and its right half starts at 100 + 20 = 120. No red
        // outside that half also shows the picture was not mirrored.
        qltest::ColourCount red = Red(env.out, 1, env.folder.Path(), 120, 100, 140, 120);
        EXPECT_GT(red.inside, 200);
        EXPECT_EQ(red.outside, 0);

        Prepare(env.src, env.out, env.gif, 2);
        // At scale 2 the 40 x 20 seal becomes 80 x 40, so from (10, 20) it reaches (90, 60). The
        // opacity 0.5 comes back as /CA 0.500000.
        ASSERT_EQ(VN_SignPDF_AddWaterMarkByPic2(10, 20, 0.5f, 2, 2.0f), 1);
        ExpectChecked(env.out);
        bytes = qltest::ReadFile(env.out);
        // The older form keeps the unrotated rectangle and the identity matrix.
        EXPECT_NE(bytes.find("/Rect[10 20 90 60]"), std::string::npos);
        EXPECT_NE(bytes.find("/Length 20/Matrix[1 0 0 1 0 0]/Resources<</ExtGState<</R0<</AIS false/CA 0.500000"),
                  std::string::npos);
        EXPECT_EQ(bytes.find("/Matrix[ 0 1 -1 0"), std::string::npos);
    }
}

TEST(OlderPictureWatermark, ChainedUpdatesAndRefusals) {
    Env env;
    pdfgentest::WriteBasePdf(env.src, {0});
    qltest::WriteFile(env.gif, SealGif(40, 20));
    Prepare(env.src, env.out, env.gif, 1);
    ASSERT_EQ(VN_SignPDF_AddWaterMarkByPic(100, 100, 1.0f, 1), 1);
    // Read before the next export, which sets its own position.
    const int first = VN_SignPDF_GetPrevPos();
    // A second update on the output: nPrev is the first one's section.
    const std::string twice = env.folder / "twice.pdf";
    // Prepare takes nPrev from the file it is given, here the first output, so the new /Prev must
    // equal the value kept in first.
    Prepare(env.out, twice, env.gif, 1);
    ASSERT_EQ(VN_SignPDF_AddWaterMarkByPic(300, 300, 1.0f, 1), 1);
    ExpectChecked(twice);
    const std::string trailer = Shell("qpdf --show-object=trailer " + Quoted(twice));
    EXPECT_NE(trailer.find("/Prev " + std::to_string(first)), std::string::npos) << trailer;
    EXPECT_EQ(Count(qltest::ReadFile(twice), "/Subtype/Watermark"), 2u);

    struct Case {
        const char* name;
        std::string des;
        std::string gif;
        int prevDelta;
        float opacity;
        float scale;
    };
    // NaN compares false with any bound, so a plain "below or above" range test would let it
    // through.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::string refused = env.folder / "refused.pdf";
    const Case cases[] = {
        {"nPrev is not the source's last section", refused, env.gif, 7, 1.0f, 1.0f},
        {"output names the source", env.src, env.gif, 0, 1.0f, 1.0f},
        {"no seal picture", refused, env.folder / "missing.gif", 0, 1.0f, 1.0f},
        {"opacity not a number", refused, env.gif, 0, nan, 1.0f},
        {"scale not a number", refused, env.gif, 0, 1.0f, nan},
    };
    const std::string before = qltest::FileDigest(env.src);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Prepare expects InitParam to answer 1 for these bad records too; the refusal comes from
        // the export itself.
        Prepare(env.src, c.des, c.gif, 1, c.prevDelta);
        EXPECT_EQ(VN_SignPDF_AddWaterMarkByPic2(100, 100, c.opacity, 1, c.scale), 0);
        EXPECT_FALSE(qltest::Exists(refused));
        // This matters most for the row whose output is the source: a write there would change the
        // source and create no refused.pdf.
        EXPECT_EQ(qltest::FileDigest(env.src), before);
    }
    // The Ex form does nothing at all.
    const std::string outBefore = qltest::FileDigest(env.out);
    EXPECT_EQ(VN_SignPDF_AddWaterMarkByPicEx(1, 2, 3, 4, 5, 6), 1);
    EXPECT_EQ(qltest::FileDigest(env.out), outBefore);
    EXPECT_FALSE(qltest::Exists(refused));
}

// The stamp works on "E:\1.pdf" in the working folder: each test gets a scratch one.
struct WorkingFolder {
    // Initialised before the constructor body changes the folder, so it holds the earlier one.
    std::string old = std::filesystem::current_path().string();
    explicit WorkingFolder(const std::string& path) { std::filesystem::current_path(path); }
    ~WorkingFolder() { std::filesystem::current_path(old); }
};

TEST(OlderStamp, TwiceOnTheSameFileThenRefusals) {
    Env env;
    qltest::TestFolder scratch;
    // Declared after scratch and so destroyed first: the process has left the folder by the time
    // scratch goes, even when an ASSERT ends the test early.
    WorkingFolder cwd(scratch.Path());
    // A backslash is an ordinary character in a POSIX file name, so this is one file directly
    // inside scratch, not a path with a drive.
    const std::string stampFile = scratch / "E:\\1.pdf";
    pdfgentest::WriteBasePdf(stampFile, {0});
    // An earlier older call leaves the picture work files: a 160 x 159 seal.
    qltest::WriteFile(env.gif, SealGif(160, 159));
    Prepare(stampFile, env.out, env.gif, 1);
    ASSERT_EQ(VN_SignPDF_AddWaterMarkByPic(0, 0, 1.0f, 1), 1);  // out.pdf; the work files stay
    const int n = SizeOf(stampFile);

    std::vector<int> sections;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The stamp rewrites its own source, so the record and dumps are made afresh each round;
        // nPrev then names the section the previous round added.
        Prepare(stampFile, "", env.gif, 1);
        ASSERT_EQ(VN_SignPDF_AddStamp(0, 0, 0, 0), 1);
        ExpectChecked(stampFile);
        sections.push_back(VN_SignPDF_GetPrevPos());
        EXPECT_EQ(sections.back(), LastStartXRef(stampFile));
        // Nine new objects a round: n + 9 after the first, n + 18 after the second.
        EXPECT_EQ(SizeOf(stampFile), n + 9 * (round + 1));
    }
    const std::string bytes = qltest::ReadFile(stampFile);
    EXPECT_EQ(Count(bytes, "/Subtype/Stamp"), 2u);
    EXPECT_EQ(Count(bytes, "/NM(7823acc6-f4cd-4eee-8403-8d8cec798436)"), 0u);  // each its own /NM
    const std::string trailer = Shell("qpdf --show-object=trailer " + Quoted(stampFile));
    EXPECT_NE(trailer.find("/Prev " + std::to_string(sections[0])), std::string::npos) << trailer;
    // The call passes zeros, yet the rectangle starts at (100, 100) and takes the seal's size: 100
    // + 160 = 260 and 100 + 159 = 259.
    EXPECT_NE(bytes.find("/Rect[100 100 260 259]"), std::string::npos);
    // The red half starts at 100 + 80 = 180.
    const qltest::ColourCount red = Red(stampFile, 1, env.folder.Path(), 180, 100, 260, 259);
    EXPECT_GT(red.inside, 2000);
    EXPECT_EQ(red.outside, 0);

    // Picture work files of another size: 0, the file as it was.
    const std::string stamped = qltest::FileDigest(stampFile);
    qltest::WriteFile(env.gif, SealGif(40, 20));
    Prepare(stampFile, env.out, env.gif, 1);
    // This call is made for its side effect: it leaves 40 x 20 picture work files, which the stamp
    // below then finds.
    ASSERT_EQ(VN_SignPDF_AddWaterMarkByPic(0, 0, 1.0f, 1), 1);
    Prepare(stampFile, "", env.gif, 1);
    EXPECT_EQ(VN_SignPDF_AddStamp(0, 0, 0, 0), 0);
    EXPECT_EQ(qltest::FileDigest(stampFile), stamped);

    // No such file: 0, and nothing is made.
    std::filesystem::remove(stampFile);
    EXPECT_EQ(VN_SignPDF_AddStamp(0, 0, 0, 0), 0);
    // An empty folder shows that the stamp neither recreated its file nor left a partial one.
    EXPECT_TRUE(qltest::ListFolder(scratch.Path()).empty());
}

}  // namespace
