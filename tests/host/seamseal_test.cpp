// Seam seals as a host makes them, through the public header: VN_SignPDF_New_PerforationSignature
// over a 45-page PDF in every direction (classic and stream sources, with and without an
// AcroForm) and in rotation mode over turned pages, checked with qpdf, pdfsig, mutool, openssl
// cms and pdftoppm renderings; the refused ranges, the certificate step against the driver fake,
// and the Merge round trip of VN_SignPDF_New_MergePerforationSignature.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "VN_SigReadPDF.h"
#include "host/bandseal.h"
#include "host/host_signing.h"
#include "pdfgen/basepdf.h"
#include "quillora/Quillora.h"
#include "support/pdfcheck.h"
#include "support/testenv.h"

namespace {

using hosttest::SignEnv;

struct Rect {
    int x1, y1, x2, y2;
};

struct SeamCall {
    std::string src, des, gif;
    int direction = 2, x = 300, y = 400, first = 1, last = 1;
    int nIsDemo = QL_KEY_PFX_FILE, nRotationMode = 0, nSignatureMode = 0;
    std::string version = "V2.1";
    std::string options;
    std::string pin = hosttest::kPassword;
};

struct SeamResult {
    int rc = -1;
    std::string contents, signer;
    SignPDFParamEx param{};
};

SeamResult Seam(const SeamCall& c) {
    SeamResult r;
    std::memset(&r.param, 0, sizeof r.param);
    r.param.nIsDemo = c.nIsDemo;
    r.param.nRotationMode = c.nRotationMode;
    r.param.nSignatureMode = c.nSignatureMode;
    std::snprintf(r.param.szSignatureVersion, sizeof r.param.szSignatureVersion, "%s", c.version.c_str());
    int err = 0;
    void* reader = VN_SigReadPDF_Open(c.src.c_str(), &err);
    if (!reader) return r;
    char contents[1024] = {}, signer[1024] = {};
    r.rc = VN_SignPDF_New_PerforationSignature(&r.param, c.direction, c.src.c_str(), c.des.c_str(), contents,
                                               c.gif.c_str(), c.x, c.y, c.first, c.last, 0, reader, 0, c.pin.c_str(),
                                               "seal-Quillora Test Seal", "Test Signer@Seal Office@0001", "info2",
                                               signer, "20261227120000", c.options.c_str());
    VN_SigReadPDF_Close(reader);
    r.contents = contents;
    r.signer = signer;
    return r;
}

// The driver fake answers "not an SM2 key", so the certificate comes from the PFX file; its
// calls are recorded in `calls`.
struct DriverSaysNotSm2 {
    explicit DriverSaysNotSm2(const SignEnv& env)
        : control(env.folder / "driver.ctl"), calls(env.folder / "driver-calls.txt") {
        qltest::WriteFile(control, "readcertandtype=2015\ncalls=" + calls + "\n");
    }
    std::string control, calls;
    qltest::ScopedEnv env{"ORDVANE_DRIVER_CONTROL", control};
};

// The PFX file and, since this export adds no "pwd" of its own, its password for the signer.
std::string PfxOptions(const SignEnv& env, const std::string& more = {}) {
    return "<Params><pfxfilepath>" + env.pfx + "</pfxfilepath><pwd>" + hosttest::kPassword + "</pwd>" + more +
           "</Params>";
}

// The widgets' /Rect in the order they were written (page order).
std::vector<Rect> WidgetRects(const std::string& pdf) {
    std::vector<Rect> rects;
    const std::string text = qltest::ReadFile(pdf);
    for (size_t at = 0; (at = text.find("/VNPerforationSignature(1)", at)) != std::string::npos; ++at) {
        size_t rect = text.find("/Rect[", at);
        if (rect == std::string::npos) break;
        Rect r{};
        if (std::sscanf(text.c_str() + rect, "/Rect[%d %d %d %d]", &r.x1, &r.y1, &r.x2, &r.y2) == 4) rects.push_back(r);
    }
    return rects;
}

// A rectangle of a page's user space as pdftoppm shows the page turned by /Rotate (W × H the box).
Rect OnDisplay(const Rect& r, int rotation, int W, int H) {
    switch (rotation) {
        case 90: return {r.y1, W - r.x2, r.y2, W - r.x1};
        case 180: return {W - r.x2, H - r.y2, W - r.x1, H - r.y1};
        case 270: return {H - r.y2, r.x1, H - r.y1, r.x2};
        default: return r;
    }
}

// The first band (from 1) that strip s of n shows, by direction: strips are counted from the
// top, bottom, left and right.
int FirstBand(int direction, int s, int n) {
    const int per = hosttest::kBands / n;
    return (direction == 1 || direction == 3) ? (n - s) * per + 1 : (s - 1) * per + 1;
}

void ExpectStripColour(const std::string& pdf, int page, const std::string& folder, int band, const Rect& box) {
    const gifbuild::Colour colour = hosttest::BandColours()[static_cast<size_t>(band - 1)];
    qltest::ColourCount seen;
    ASSERT_TRUE(qltest::CountColour(pdf, page, folder, colour.r, colour.g, colour.b, box.x1, box.y1, box.x2, box.y2,
                                    seen, 36));
    EXPECT_GT(seen.inside, 4) << "page " << page << ", band " << band;
    EXPECT_EQ(seen.outside, 0) << "page " << page << ", band " << band;
}

// The strip numbering a host expects: blocks of 30 pages up to the last page, then the rest.
std::pair<int, int> StripOf(int page, int last) {
    const int complete = 30 * (last / 30);
    if (page <= complete) return {page % 30 == 0 ? 30 : page % 30, 30};
    return {page % 30, last % 30};
}

TEST(HostSeamSeal, FortyFivePagesInEveryDirection) {
    SignEnv env;
    DriverSaysNotSm2 driver(env);
    const std::string plain = env.folder / "45.pdf";
    pdfgentest::WriteBasePdf(plain, std::vector<int>(45, 0));
    const std::string form = env.folder / "45-form.pdf";
    pdfgentest::WriteBasePdf(form, std::vector<int>(45, 0), "/AcroForm 93 0 R", {"<< /Fields [ ] >>"});
    auto streamOf = [&](const std::string& src, const std::string& name) {
        const std::string out = env.folder / name;
        EXPECT_EQ(qltest::RunCommand("qpdf --object-streams=generate '" + src + "' '" + out + "'"), 0);
        return out;
    };
    const std::string plainStream = streamOf(plain, "45-stream.pdf");
    const std::string formStream = streamOf(form, "45-form-stream.pdf");
    const std::string vertical = hosttest::MakeBandGif(env.folder / "vertical.gif");
    const std::string horizontal = hosttest::MakeBandGif(env.folder / "horizontal.gif", true);

    struct Case {
        const char* what;
        int direction;
        std::string src;
        bool stream;
    } cases[] = {
        {"direction 0, classic, no AcroForm", 0, plain, false},
        {"direction 1, stream, no AcroForm", 1, plainStream, true},
        {"direction 2, classic, AcroForm", 2, form, false},
        {"direction 3, stream, AcroForm", 3, formStream, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SeamCall call;
        call.src = c.src;
        call.des = env.folder / "seam.pdf";
        call.gif = c.direction < 2 ? horizontal : vertical;
        call.direction = c.direction;
        call.first = 1;
        call.last = 45;
        call.options = PfxOptions(env);
        const std::string sourceDigest = qltest::FileDigest(c.src);
        SeamResult r = Seam(call);
        ASSERT_EQ(r.rc, 0) << env.Logs();
        EXPECT_EQ(qltest::FileDigest(c.src), sourceDigest);
        EXPECT_NE(r.signer.find("Quillora"), std::string::npos) << r.signer;
        hosttest::ExpectSignedAndValid(call.des, env.folder.Path(), 45);
        const std::string text = qltest::ReadFile(call.des);
        EXPECT_EQ(text.find("/Type/XRef", qltest::ReadFile(c.src).size()) != std::string::npos, c.stream);
        const std::vector<Rect> rects = WidgetRects(call.des);
        ASSERT_EQ(rects.size(), 45u);
        for (int p = 1; p <= 45; ++p) {
            const auto [s, n] = StripOf(p, 45);
            ExpectStripColour(call.des, p, env.folder.Path(), FirstBand(c.direction, s, n),
                              rects[static_cast<size_t>(p - 1)]);
        }
        std::remove(r.contents.c_str());
    }
}

TEST(HostSeamSeal, RotationModeOverTurnedPages) {
    SignEnv env;
    DriverSaysNotSm2 driver(env);
    const std::string src = env.folder / "turned.pdf";
    pdfgentest::WriteBasePdf(src, {0, 90, 180, 270});
    SeamCall call;
    call.src = src;
    call.des = env.folder / "turned-seam.pdf";
    call.gif = hosttest::MakeBandGif(env.folder / "vertical.gif");
    call.direction = 2;
    call.x = 590;
    call.y = 400;
    call.first = 1;
    call.last = 4;
    call.nRotationMode = 1;
    call.options = PfxOptions(env);
    SeamResult r = Seam(call);
    ASSERT_EQ(r.rc, 0) << env.Logs();
    hosttest::ExpectSignedAndValid(call.des, env.folder.Path(), 4);
    // Strips of 4: 150 + 6 wide, 126 high; on the first page the widget [590 - 117 + 19, 400 - 63
    // + 15, …] = [492 352 610 448] (rw 118, rh 96). From a first page of rotation 0 (612 × 792),
    // direction 2: 90 turns the strip to (H0 - y2, Hp - rw), 180 puts it at (0, H0 - y2), 270
    // turns it to (Wp - H0 + y1, 0).
    const Rect want[] = {{492, 352, 610, 448}, {344, 674, 440, 792}, {0, 344, 118, 440}, {172, 0, 268, 118}};
    const std::vector<Rect> rects = WidgetRects(call.des);
    ASSERT_EQ(rects.size(), 4u);
    const int rotations[] = {0, 90, 180, 270};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        const Rect& got = rects[static_cast<size_t>(i)];
        EXPECT_EQ(std::vector<int>({got.x1, got.y1, got.x2, got.y2}),
                  std::vector<int>({want[i].x1, want[i].y1, want[i].x2, want[i].y2}));
        // Strip i + 1 of 4 shows bands from 7.5 i on: its first band lies inside the widget.
        ExpectStripColour(call.des, i + 1, env.folder.Path(), FirstBand(2, i + 1, 4) + 1,
                          OnDisplay(got, rotations[i], 612, 792));
    }
}

TEST(HostSeamSeal, RefusedRangesAndASourceWithoutFinalLineEnd) {
    SignEnv env;
    DriverSaysNotSm2 driver(env);
    const std::string src = env.folder / "three.pdf";
    pdfgentest::WriteBasePdf(src, {0, 0, 0});
    SeamCall call;
    call.src = src;
    call.des = env.folder / "kept.pdf";
    call.gif = hosttest::MakeBandGif(env.folder / "vertical.gif");
    call.options = PfxOptions(env);
    qltest::WriteFile(call.des, "what the host had there");
    for (auto [first, last] : {std::pair{5, 3}, {0, 2}, {2, 4}}) {
        call.first = first;
        call.last = last;
        EXPECT_EQ(Seam(call).rc, QL_NEWSIGN_GENERATOR_FAILED) << first << "-" << last;
        EXPECT_EQ(qltest::ReadFile(call.des), "what the host had there");
    }
    call.first = 1;
    call.last = 2;
    call.direction = 4;
    EXPECT_EQ(Seam(call).rc, QL_NEWSIGN_GENERATOR_FAILED);
    EXPECT_EQ(qltest::ReadFile(call.des), "what the host had there");

    // "%%EOF" with no line end: the new AcroForm starts a line of its own.
    std::string bytes = qltest::ReadFile(src);
    bytes.pop_back();
    const std::string unended = env.folder / "unended.pdf";
    qltest::WriteFile(unended, bytes);
    call.src = unended;
    call.des = env.folder / "unended-seam.pdf";
    call.direction = 2;
    SeamResult r = Seam(call);
    ASSERT_EQ(r.rc, 0) << env.Logs();
    hosttest::ExpectSignedAndValid(call.des, env.folder.Path(), 2);
    const std::string signedText = qltest::ReadFile(call.des);
    EXPECT_EQ(signedText.compare(bytes.size(), 9, "\r\n9 0 obj"), 0) << signedText.substr(bytes.size(), 20);
    std::remove(r.contents.c_str());
}

TEST(HostSeamSeal, CertificateStepAgainstTheDriverFake) {
    SignEnv env;
    DriverSaysNotSm2 driver(env);
    const std::string src = env.folder / "one.pdf";
    pdfgentest::WriteBasePdf(src, {0});
    SeamCall call;
    call.src = src;
    call.gif = hosttest::MakeBandGif(env.folder / "vertical.gif");

    // Out mode 3 reads the certificate through the SM2 reader (then the PFX file).
    call.des = env.folder / "outmode3.pdf";
    call.options = "<Params><outmode>3</outmode><pfxfilepath>" + env.pfx + "</pfxfilepath></Params>";
    SeamResult three = Seam(call);
    EXPECT_NE(qltest::ReadFile(driver.calls).find("VNKeyReadCertAndType"), std::string::npos);
    EXPECT_NE(three.signer.find("Quillora"), std::string::npos) << env.Logs();
    EXPECT_EQ(three.param.nOutMode, 3);

    // Key source -6 without "outmode": the SM2 reader too, not the online application first.
    std::remove(driver.calls.c_str());
    call.des = env.folder / "online.pdf";
    call.nIsDemo = QL_KEY_ONLINE_APPLY_A;
    call.options = "<Params/>";
    SeamResult online = Seam(call);
    EXPECT_NE(qltest::ReadFile(driver.calls).find("VNKeyReadCertAndType"), std::string::npos);
    EXPECT_NE(online.rc, 0);

    // Out mode 100: no certificate; the seal text comes back as the signer name, /Name stays empty.
    std::remove(driver.calls.c_str());
    call.des = env.folder / "outmode100.pdf";
    call.nIsDemo = QL_KEY_PFX_FILE;
    call.options = "<Params><outmode>100</outmode></Params>";
    SeamResult hundred = Seam(call);
    EXPECT_FALSE(qltest::Exists(driver.calls));
    EXPECT_EQ(hundred.signer, "Test Signer@Seal Office@0001");
    ASSERT_TRUE(qltest::Exists(call.des)) << "pass 1 ran: " << env.Logs();
    EXPECT_NE(qltest::ReadFile(call.des).find("/Type/Sig/Name(\xFE\xFF)"), std::string::npos);

    // Out mode 2: the QR-code step, which no service confirms here: 12, the output untouched.
    call.des = env.folder / "qr.pdf";
    call.options = "<Params><outmode>2</outmode></Params>";
    SeamResult qr = Seam(call);
    EXPECT_EQ(qr.rc, QL_NEWSIGN_QR_STEP_FAILED) << env.Logs();
    EXPECT_FALSE(qltest::Exists(call.des));

    // Signature mode 101 without "|" in the PIN.
    call.des = env.folder / "mode101.pdf";
    call.options = "<Params/>";
    call.nSignatureMode = QL_SIGMODE_PFX_IN_PIN;
    EXPECT_EQ(Seam(call).rc, QL_NEWSIGN_PFX_PIN_WITHOUT_SEPARATOR);
    call.pin = env.pfx + "|" + hosttest::kPassword;
    SeamResult pfx = Seam(call);
    ASSERT_EQ(pfx.rc, 0) << env.Logs();
    EXPECT_EQ(pfx.param.nSignatureMode, 0);
    hosttest::ExpectSignedAndValid(call.des, env.folder.Path(), 1);
    std::remove(pfx.contents.c_str());
    // The logs never carry the PIN's password.
    EXPECT_EQ(env.Logs().find(hosttest::kPassword), std::string::npos);
}

TEST(HostSeamSeal, MergeRoundTripGivesTheSameSignedFile) {
    SignEnv env;
    DriverSaysNotSm2 driver(env);
    const std::string src = env.folder / "five.pdf";
    pdfgentest::WriteBasePdf(src, {0, 0, 0, 0, 0});
    const std::string gif = hosttest::MakeBandGif(env.folder / "vertical.gif");
    SeamCall call;
    call.src = src;
    call.des = env.folder / "first.pdf";
    call.gif = gif;
    call.first = 2;
    call.last = 5;
    call.version = "V2.1";
    call.options = PfxOptions(env, "<signaturemode>0</signaturemode>");
    SeamResult first = Seam(call);
    ASSERT_EQ(first.rc, 0) << env.Logs();

    const std::string merged = env.folder / "merged.pdf";
    int err = 0;
    void* reader = VN_SigReadPDF_Open(src.c_str(), &err);
    ASSERT_NE(reader, nullptr);
    int rc = VN_SignPDF_New_MergePerforationSignature(
        call.direction, src.c_str(), merged.c_str(), first.contents.c_str(), gif.c_str(), call.x, call.y, call.first,
        call.last, 0, reader, 0, nullptr, "seal-Quillora Test Seal", "Test Signer@Seal Office@0001", "info2",
        first.signer.c_str(), "20261227120000", call.options.c_str());
    VN_SigReadPDF_Close(reader);
    ASSERT_EQ(rc, 0) << env.Logs();
    EXPECT_EQ(qltest::ReadFile(merged), qltest::ReadFile(call.des));
    hosttest::ExpectSignedAndValid(merged, env.folder.Path(), 4);
    std::remove(first.contents.c_str());
}

}  // namespace
