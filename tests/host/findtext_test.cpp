// Find-text signing as a host runs it, through the public header: the host searches the text
// itself (here with pdftotext -bbox), hands over its array of positions, and gets one signature
// with a seal at each; VN_SignPDF_New_FindTXTSignature's certificate step and codes, and the
// second-phase VN_SignPDF_New_MergeFindTXTSignature. Outputs checked with qpdf, pdfsig, mutool,
// openssl cms and pdftoppm renderings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "VN_SigReadPDF.h"
#include "host/host_signing.h"
#include "host/positions.h"
#include "pdfgen/basepdf.h"
#include "quillora/Quillora.h"
#include "seal/gifbuilder.h"
#include "support/pdfcheck.h"
#include "support/testenv.h"

namespace {

using hosttest::SignEnv;

constexpr int kPageHeight = 842;

// A PDF of `pages` pages (595 × 842) whose page 1 says "Approved by Alice" near its top and
// "Alice" again lower down, and whose other pages say "Page <n> for Alice". Offsets exact.
void WriteWordsPdf(const std::string& path, int pages) {
    std::vector<std::string> objects;
    std::string kids;
    for (int p = 0; p < pages; ++p) kids += std::to_string(4 + 2 * p) + " 0 R ";
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) +
                      " /MediaBox [0 0 595 842] >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int p = 1; p <= pages; ++p) {
        std::string text = p == 1 ? "BT /F1 20 Tf 72 700 Td (Approved by Alice) Tj ET\nBT /F1 20 Tf 330 300 Td "
                                    "(Alice) Tj ET"
                                  : "BT /F1 20 Tf 200 500 Td (Page " + std::to_string(p) + " for Alice) Tj ET";
        objects.push_back("<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(5 + 2 * (p - 1)) +
                          " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
        objects.push_back("<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream");
    }
    qltest::WriteFile(path, pdfgentest::ObjectsPdfBytes("%PDF-1.7\n", objects, " "));
}

using hosttest::Positions;

// One call of the export as a host makes it: the reader's handle on the source, the PFX file.
struct FindCall {
    std::string src, des, gif;
    int centre = 0;
    int nIsDemo = QL_KEY_PFX_FILE;
    int nSignatureMode = 0;
    std::string pin = hosttest::kPassword;
    std::string options;
    std::string version = "V2.0";
    std::string sealText = "Test Signer@Seal Office@0001";
    std::string signerBefore;  // what the host's argument 14 holds before the call
};

struct FindResult {
    int rc = -1;
    std::string contents, signer;
    SignPDFParamEx param{};
};

FindResult Find(const FindCall& c, QlHostArray* positions) {
    FindResult r;
    r.param.nIsDemo = c.nIsDemo;
    r.param.nSignatureMode = c.nSignatureMode;
    std::snprintf(r.param.szSignatureVersion, sizeof r.param.szSignatureVersion, "%s", c.version.c_str());
    int err = 0;
    void* reader = VN_SigReadPDF_Open(c.src.c_str(), &err);
    if (!reader) return r;
    char contents[1024] = {};
    char signer[1024] = {};
    std::memcpy(signer, c.signerBefore.data(), c.signerBefore.size());
    r.rc = VN_SignPDF_New_FindTXTSignature(&r.param, positions, c.src.c_str(), c.des.c_str(), contents, c.gif.c_str(),
                                           c.centre, reader, 0, c.pin.c_str(), "seal-Quillora Test Seal",
                                           c.sealText.c_str(), "info2", signer, "20261227120000", c.options.c_str());
    VN_SigReadPDF_Close(reader);
    r.contents = contents;
    r.signer = signer;
    return r;
}

FindCall SampleCall(const SignEnv& env, const std::string& src, const std::string& out) {
    FindCall c;
    c.src = src;
    c.des = env.folder / out;
    c.gif = env.seal;
    c.options = hosttest::PfxOptions(env.pfx);
    return c;
}

std::string OptionsWith(const SignEnv& env, const std::string& extra) {
    std::string o = hosttest::PfxOptions(env.pfx);
    return o.insert(o.rfind("</"), extra);
}

struct Box {
    int x1, y1, x2, y2;
};

// The widget /Rect values as qpdf's JSON gives them, in object order.
std::vector<Box> WidgetRects(const std::string& pdf) {
    std::string json;
    EXPECT_EQ(qltest::RunCommand("qpdf --json=2 --json-key=qpdf '" + pdf + "'", &json), 0);
    std::vector<Box> boxes;
    static const std::regex rect(R"re("/Rect"\s*:\s*\[\s*(-?[0-9.]+)\s*,\s*(-?[0-9.]+)\s*,\s*(-?[0-9.]+)\s*,\s*(-?[0-9.]+)\s*\])re");
    for (std::sregex_iterator it(json.begin(), json.end(), rect), end; it != end; ++it)
        boxes.push_back({std::stoi((*it)[1]), std::stoi((*it)[2]), std::stoi((*it)[3]), std::stoi((*it)[4])});
    return boxes;
}

// The demo seal (red) inside each box of the page and nowhere else on it.
void ExpectSealsIn(const SignEnv& env, const std::string& pdf, int page, const std::vector<Box>& boxes) {
    std::vector<qltest::ColourCount> counts;
    long total = 0;
    for (const Box& b : boxes) {
        qltest::ColourCount red;
        ASSERT_TRUE(qltest::CountColour(pdf, page, env.folder.Path(), 220, 20, 30, b.x1, b.y1, b.x2, b.y2, red));
        EXPECT_GT(red.inside, 50) << "page " << page << " box at " << b.x1 << "," << b.y1;
        counts.push_back(red);
        total += red.inside;
    }
    // The boxes lie apart: what is red outside one box is what the others hold.
    for (const qltest::ColourCount& c : counts) EXPECT_EQ(c.outside, total - c.inside) << "page " << page;
}

TEST(HostFindText, OneSignatureWithASealAtEveryPositionClassicAndStream) {
    SignEnv env;
    const std::string classic = env.folder / "words.pdf";
    WriteWordsPdf(classic, 5);
    const std::string stream = env.folder / "words-stream.pdf";
    ASSERT_EQ(qltest::RunCommand("qpdf --object-streams=generate '" + classic + "' '" + stream + "'"), 0);
    struct Case {
        const char* name;
        std::vector<TextSignPosition> positions;
    } cases[] = {
        {"pages 2, 2, 5", {{2, 100, 100}, {2, 300, 600}, {5, 250, 400}}},
        {"pages 1, 2, 1", {{1, 100, 100}, {2, 300, 600}, {1, 350, 500}}},
    };
    for (const std::string& src : {classic, stream}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(src + ": " + c.name);
            FindCall call = SampleCall(env, src, "found.pdf");
            Positions positions(c.positions);
            FindResult r = Find(call, &positions.array);
            ASSERT_EQ(r.rc, 0) << env.Logs();
            EXPECT_EQ(r.signer, "Quillora Demo Signer");
            EXPECT_FALSE(r.contents.empty());
            // One field per position, one signature over the whole file.
            hosttest::ExpectSignedAndValid(call.des, env.folder.Path(), c.positions.size());
            std::vector<qltest::SignedRange> ranges;
            ASSERT_TRUE(qltest::AllSignedRanges(call.des, ranges));
            EXPECT_EQ(ranges.size(), 1u);
            const std::string update = qltest::ReadFile(call.des).substr(qltest::ReadFile(src).size());
            EXPECT_EQ(update.find("/Type/XRef") != std::string::npos, src == stream);
            // The 120 × 120 seal: boxes of 90 × 90 from each position.
            std::vector<Box> rects = WidgetRects(call.des);
            ASSERT_EQ(rects.size(), c.positions.size());
            for (int page = 1; page <= 5; ++page) {
                std::vector<Box> onPage;
                for (size_t k = 0; k < c.positions.size(); ++k) {
                    const TextSignPosition& p = c.positions[k];
                    if (p.nPage != page) continue;
                    onPage.push_back({p.nX, p.nY, p.nX + 90, p.nY + 90});
                    EXPECT_NE(update.find("/Rect[" + std::to_string(p.nX) + " " + std::to_string(p.nY) + " " +
                                          std::to_string(p.nX + 90) + " " + std::to_string(p.nY + 90) + "]"),
                              std::string::npos);
                }
                if (!onPage.empty()) ExpectSealsIn(env, call.des, page, onPage);
            }
        }
    }
}

// The host's search: the centres of the words pdftotext finds (y turned to PDF units) go in as
// positions with centring 1; each widget is centred on its word.
TEST(HostFindText, HostFindsTheWordsWithPdftotextAndEachSealIsCentredOnOne) {
    SignEnv env;
    const std::string src = env.folder / "words.pdf";
    WriteWordsPdf(src, 2);
    const std::string html = env.folder / "words.html";
    ASSERT_EQ(qltest::RunCommand("pdftotext -bbox -f 1 -l 1 '" + src + "' '" + html + "'"), 0);
    const std::string text = qltest::ReadFile(html);
    static const std::regex word(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">Alice</word>)re");
    std::vector<TextSignPosition> found;
    std::vector<std::pair<double, double>> centres;
    for (std::sregex_iterator it(text.begin(), text.end(), word), end; it != end; ++it) {
        double cx = (std::stod((*it)[1]) + std::stod((*it)[3])) / 2;
        double cy = kPageHeight - (std::stod((*it)[2]) + std::stod((*it)[4])) / 2;
        centres.push_back({cx, cy});
        found.push_back({1, static_cast<int32_t>(std::lround(cx)), static_cast<int32_t>(std::lround(cy))});
    }
    ASSERT_EQ(found.size(), 2u) << text;
    FindCall call = SampleCall(env, src, "centred.pdf");
    call.centre = 1;
    Positions positions(found);
    FindResult r = Find(call, &positions.array);
    ASSERT_EQ(r.rc, 0) << env.Logs();
    hosttest::ExpectSignedAndValid(call.des, env.folder.Path(), 2);
    std::vector<Box> rects = WidgetRects(call.des);
    ASSERT_EQ(rects.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        // The host's array holds the centred values: moved by 3/8 of the 120 × 120 seal.
        EXPECT_EQ(positions[static_cast<int>(k)].nX, found[k].nX - 45);
        EXPECT_EQ(positions[static_cast<int>(k)].nY, found[k].nY - 45);
        EXPECT_NEAR((rects[k].x1 + rects[k].x2) / 2.0, centres[k].first, 1.0);
        EXPECT_NEAR((rects[k].y1 + rects[k].y2) / 2.0, centres[k].second, 1.0);
    }
    ExpectSealsIn(env, call.des, 1, rects);
}

TEST(HostFindText, CentringMovesByThreeEighthsOfTheSealOnlyWithOne) {
    SignEnv env;
    const std::string src = env.folder / "words.pdf";
    WriteWordsPdf(src, 1);
    const std::string gif = env.folder / "seal100x60.gif";
    std::vector<uint8_t> red(100 * 60, 0);
    qltest::WriteFile(gif, gifbuild::GifBuilder()
                               .Screen(100, 60, gifbuild::Table(2, {{220, 20, 30}, {255, 255, 255}}))
                               .Image(100, 60, red, 2)
                               .Trailer()
                               .Bytes());
    for (int centre : {1, 0, 2}) {
        SCOPED_TRACE(centre);
        FindCall call = SampleCall(env, src, "moved.pdf");
        call.gif = gif;
        call.centre = centre;
        Positions positions({{1, 300, 400}, {1, 100, 100}});
        ASSERT_EQ(Find(call, &positions.array).rc, 0) << env.Logs();
        const int dx = centre == 1 ? -37 : 0, dy = centre == 1 ? -22 : 0;
        EXPECT_EQ(positions[0].nX, 300 + dx);
        EXPECT_EQ(positions[0].nY, 400 + dy);
        EXPECT_EQ(positions[1].nX, 100 + dx);
        EXPECT_EQ(positions[1].nY, 100 + dy);
        // Boxes of 75 × 45 from the moved positions.
        std::vector<Box> rects = WidgetRects(call.des);
        ASSERT_EQ(rects.size(), 2u);
        EXPECT_EQ(rects[0].x1, 300 + dx);
        EXPECT_EQ(rects[0].y2, 400 + dy + 45);
        EXPECT_EQ(rects[1].x2, 100 + dx + 75);
    }
}

TEST(HostFindText, CertificateStepTable) {
    SignEnv env;
    const std::string src = env.folder / "words.pdf";
    WriteWordsPdf(src, 1);
    const std::string sealText = "Test Signer@Seal Office@0001";
    struct Case {
        const char* name;
        int nIsDemo, nSignatureMode;
        std::string options, pin;
        int rc;
        std::string signer;  // argument 14 afterwards
    } cases[] = {
        // The option "signmode" = "1011" opens its own road only where it is seen: after
        // "outmode", or anywhere without one. That road adds no "pwd", so the PFX signer lacks it.
        {"signmode after outmode", QL_KEY_PFX_FILE, 0,
         OptionsWith(env, "<outmode>0</outmode><signmode>1011</signmode>"), hosttest::kPassword, 3,
         "Quillora Demo Signer"},
        {"signmode without outmode", QL_KEY_PFX_FILE, 0, OptionsWith(env, "<signmode>1011</signmode>"),
         hosttest::kPassword, 3, "Quillora Demo Signer"},
        {"signmode before outmode", QL_KEY_PFX_FILE, 0,
         OptionsWith(env, "<signmode>1011</signmode><outmode>0</outmode>"), hosttest::kPassword, 0,
         "Quillora Demo Signer"},
        // Only 10000 exactly takes the host's name without reading a certificate.
        {"key source 10000", 10000, 0, "<Params/>", "", 3, sealText},
        {"key source 10001", 10001, 0, "<Params/>", "", 1, ""},
        {"out mode 101", QL_KEY_PFX_FILE, 0, OptionsWith(env, "<outmode>101</outmode>"), "", 3, sealText},
        // A PFX file given as "path|password" in the PIN.
        {"mode 101 with a separator", 5, QL_SIGMODE_PFX_IN_PIN, "<Params/>", env.pfx + "|" + hosttest::kPassword, 0,
         "Quillora Demo Signer"},
        {"mode 101 without a separator", 5, QL_SIGMODE_PFX_IN_PIN, "<Params/>", env.pfx, 405, ""},
        {"mode 101 separator first", 5, QL_SIGMODE_PFX_IN_PIN, "<Params/>", "|" + env.pfx, 405, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FindCall call = SampleCall(env, src, "table.pdf");
        std::remove(call.des.c_str());
        call.nIsDemo = c.nIsDemo;
        call.nSignatureMode = c.nSignatureMode;
        call.options = c.options;
        call.pin = c.pin;
        Positions positions({{1, 100, 100}});
        FindResult r = Find(call, &positions.array);
        EXPECT_EQ(r.rc, c.rc) << env.Logs();
        EXPECT_EQ(r.signer, c.signer);
        if (c.rc == 0) hosttest::ExpectSignedAndValid(call.des, env.folder.Path(), 1);
        if (c.nSignatureMode == QL_SIGMODE_PFX_IN_PIN && c.rc == 0) {
            EXPECT_EQ(r.param.nSignatureMode, 0);
        }
    }

    // The online application (key source -6) answers the reader's own code, as the
    // multi-signature export does with the same inputs.
    FindCall online = SampleCall(env, src, "online.pdf");
    online.nIsDemo = QL_KEY_ONLINE_APPLY_A;
    online.options = "<Params/>";
    Positions one({{1, 100, 100}});
    FindResult r = Find(online, &one.array);
    hosttest::Request multi = env.SampleRequest("online-multi.pdf");
    multi.nIsDemo = QL_KEY_ONLINE_APPLY_A;
    multi.options = "<Params/>";
    EXPECT_EQ(r.rc, hosttest::Sign(multi).rc);
    EXPECT_NE(r.rc, 0);
}

// /Name is the name the certificate step produced, never the tail of what the host's buffer held.
TEST(HostFindText, ShorterNameOverALongerHostTextAndAnEmptyArray) {
    SignEnv env;
    const std::string src = env.folder / "words.pdf";
    WriteWordsPdf(src, 1);
    FindCall call = SampleCall(env, src, "named.pdf");
    call.signerBefore = "An older and much longer signer name left by the host";
    Positions positions({{1, 100, 100}});
    FindResult r = Find(call, &positions.array);
    ASSERT_EQ(r.rc, 0) << env.Logs();
    // Argument 14 is written as the export always did: the name without a NUL, over the old text.
    EXPECT_EQ(r.signer, "Quillora Demo Signer" + call.signerBefore.substr(20));
    std::string name = "/Name(\xFE\xFF";
    for (char ch : std::string("Quillora Demo Signer")) name += std::string(1, '\0') + ch;
    EXPECT_NE(qltest::ReadFile(call.des).find(name + ")"), std::string::npos);
    hosttest::ExpectSignedAndValid(call.des, env.folder.Path(), 1);

    // The roads that read no certificate name the signer by the seal text.
    FindCall host = SampleCall(env, src, "host-named.pdf");
    host.options = OptionsWith(env, "<outmode>1</outmode>");
    host.signerBefore = "Left by the host";
    Positions again({{1, 100, 100}});
    FindResult byText = Find(host, &again.array);
    EXPECT_EQ(byText.signer, host.sealText);

    // An empty array, a null one and a position on a page the document lacks: 2, the output path
    // untouched, nothing left in the temporary folder.
    const std::string out = env.folder / "none.pdf";
    const std::vector<std::string> before = qltest::ListFolder(env.tmp.Path());
    Positions empty({});
    Positions beyond({{1, 100, 100}, {2, 100, 100}});
    for (QlHostArray* array : {&empty.array, static_cast<QlHostArray*>(nullptr), &beyond.array}) {
        FindCall none = SampleCall(env, src, "none.pdf");
        EXPECT_EQ(Find(none, array).rc, QL_NEWSIGN_GENERATOR_FAILED) << env.Logs();
        EXPECT_FALSE(qltest::Exists(out));
        EXPECT_EQ(qltest::ListFolder(env.tmp.Path()), before);
    }
    EXPECT_EQ(beyond[0].nX, 100);  // no centring asked
}

// Two-phase signing: a first phase with "V2.1", then the Merge form with its content file and
// the same inputs gives the same signed file byte for byte.
TEST(HostFindText, MergeRebuildsTheFirstPhaseByteForByte) {
    SignEnv env;
    const std::string src = env.folder / "words.pdf";
    WriteWordsPdf(src, 3);
    const std::vector<TextSignPosition> given = {{1, 120, 640}, {3, 300, 300}, {1, 330, 290}};
    for (const char* options : {"", "<linearized>2</linearized>"}) {
        SCOPED_TRACE(options);
        FindCall call = SampleCall(env, src, "phase1.pdf");
        call.version = "V2.1";
        call.centre = 1;
        call.options = OptionsWith(env, options);
        Positions first(given);
        FindResult r = Find(call, &first.array);
        ASSERT_EQ(r.rc, 0) << env.Logs();
        const std::string signer = r.signer;

        Positions second(given);
        const std::string out = env.folder / "phase2.pdf";
        int err = 0;
        void* reader = VN_SigReadPDF_Open(src.c_str(), &err);
        ASSERT_NE(reader, nullptr);
        int rc = VN_SignPDF_New_MergeFindTXTSignature(&second.array, src.c_str(), out.c_str(), r.contents.c_str(),
                                                      env.seal.c_str(), 1, reader, 0, nullptr,
                                                      "seal-Quillora Test Seal", call.sealText.c_str(), "info2",
                                                      signer.c_str(), "20261227120000", call.options.c_str());
        VN_SigReadPDF_Close(reader);
        ASSERT_EQ(rc, 0) << env.Logs();
        EXPECT_EQ(qltest::FileDigest(out), qltest::FileDigest(call.des));
        EXPECT_EQ(second[0].nX, first[0].nX);
        hosttest::ExpectSignedAndValid(out, env.folder.Path(), 3);
    }
    // The Merge form's own refusals: no seal picture.
    Positions some(given);
    EXPECT_EQ(VN_SignPDF_New_MergeFindTXTSignature(&some.array, src.c_str(), (env.folder / "x.pdf").c_str(), "none",
                                                   (env.folder / "missing.gif").c_str(), 1, nullptr, 0, nullptr, "",
                                                   "", "", "", "", "<Params/>"),
              QL_NEWSIGN_SEAL_NOT_DECODED);
}

}  // namespace
