// The older signature exports as a host runs them: VN_SignPDF_InitParam and InitParamEx, the
// reader's VN_SigReadPDF_Prepare… work files in a temporary folder of the test's own, the export,
// VN_SignPDF_GetPrevPos; outputs checked with qpdf, pdfsig, openssl cms, mutool and pdftoppm.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "VN_SigReadPDF.h"
#include "older_host.h"
#include "pdfgen/basepdf.h"
#include "quillora/Quillora.h"
#include "support/pdfcheck.h"
#include "support/testenv.h"

namespace {

using pdfgentest::PdfShape;
using qltest::TestFolder;

using hosttest::ExpectSigned;
using hosttest::LastStartXRef;
using hosttest::OlderEnv;
using hosttest::Qpdf;

// The defaults put one seal on page 1 with its point at (300, 400). The range first to last is
// inclusive, and a test changes just the members it is about.
struct OlderCall {
    std::string src, des;
    int x = 300, y = 400, first = 1, last = 1, alignment = 0;
    int signatureNum = 1;
    bool server = false;
    bool acroFormDump = true;
    int prevDelta = 0;  // added to the source's true previous offset
};

// Answers -1 when the set-up fails, which keeps that apart from the export's own 0 for a refusal
// and 1 for success. A range of 2 to 1 yields an empty page list; the set-up still dumps page 1,
// and the export gets the range as given.
int RunOlder(const OlderEnv& env, const OlderCall& c) {
    std::vector<int> pages;
    for (int p = c.first; p <= c.last; ++p) pages.push_back(p);
    if (!hosttest::PrepareOlderCall(env, c.src, c.des, env.seal, pages, c.acroFormDump, c.signatureNum, c.prevDelta))
        return -1;
    return c.server ? VN_SignPDF_ServerSignature(c.x, c.y, c.first, c.last, c.alignment)
                    : VN_SignPDF_MutiSignature(c.x, c.y, c.first, c.last, c.alignment);
}

// The seal (red) drawn inside the widget of a 120 × 120 seal at (x, y), shrunk by an eighth.
void ExpectSealDrawn(const OlderEnv& env, const std::string& pdf, int page, int x, int y) {
    // The 120-unit side loses an eighth, 15, at each edge. For a seal at (300, 400) the red must
    // lie within (315, 415) to (405, 505), and a single red pixel elsewhere on the page fails, so
    // this suits pages with one seal.
    qltest::ColourCount red;
    ASSERT_TRUE(qltest::CountColour(pdf, page, env.folder.Path(), 220, 20, 30, x + 15, y + 15, x + 105, y + 105, red));
    EXPECT_GT(red.inside, 50) << "page " << page;
    EXPECT_EQ(red.outside, 0) << "page " << page;
}

// One source layout to sign. streamEnding says whether the appended update is expected to hold a
// cross-reference stream; first and last are the pages that get a seal.
struct Fixture {
    const char* name;
    PdfShape shape;
    const char* qpdfArgs;  // null: the hand-written file as it is
    bool streamEnding;
    int first, last;
    bool hybrid = false;  // WriteHybridPdf instead of the shape
};

TEST(OlderSignature, FixturesAreSignedChainedAndVerify) {
    PdfShape plain;
    PdfShape withAcroForm;
    withAcroForm.acroForm = PdfShape::AcroForm::Indirect;
    PdfShape inlineAcroForm;
    inlineAcroForm.acroForm = PdfShape::AcroForm::Inline;
    PdfShape inlineAnnots;
    inlineAnnots.annots = PdfShape::Annots::Inline;
    PdfShape indirectAnnots;
    indirectAnnots.annots = PdfShape::Annots::Indirect;
    indirectAnnots.acroForm = PdfShape::AcroForm::Indirect;
    PdfShape generation1;
    generation1.pageGeneration = 1;
    PdfShape noLineEnd;
    noLineEnd.finalLineEnd = false;
    // The layouts vary how the page and catalog hold /Annots and /AcroForm, and how the file's
    // cross-references are stored. Just the linearized file with object streams expects a stream
    // in the update; the one with object streams alone does not.
    const Fixture fixtures[] = {
        {"classic", plain, nullptr, false, 1, 2},
        {"classic with AcroForm", withAcroForm, nullptr, false, 1, 1},
        {"inline AcroForm", inlineAcroForm, nullptr, false, 2, 2},
        {"inline /Annots", inlineAnnots, nullptr, false, 1, 2},
        {"indirect /Annots", indirectAnnots, nullptr, false, 1, 2},
        {"generation 1", generation1, nullptr, false, 1, 2},
        {"no final line end", noLineEnd, nullptr, false, 1, 1},
        {"stream", withAcroForm, "--object-streams=generate", false, 1, 2},
        {"linearized, stream", indirectAnnots, "--linearize --object-streams=generate", true, 1, 2},
        {"linearized, trailer at its end", plain, "--linearize", false, 2, 2},
        {"hybrid (/XRefStm)", plain, nullptr, false, 1, 1, true},
    };
    // One environment serves all layouts, so base.pdf, src.pdf, once.pdf and twice.pdf are written
    // over in each round.
    OlderEnv env;
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.name);
        std::string base = env.folder / "base.pdf";
        if (f.hybrid) {
            pdfgentest::WriteHybridPdf(base);
        } else {
            pdfgentest::WriteShapedPdf(base, f.shape);
        }
        std::string src = f.qpdfArgs ? Qpdf(f.qpdfArgs, base, env.folder / "src.pdf") : base;
        // Signing must write to the output alone, so the source's digest is taken before the call
        // and compared after it.
        std::string before = qltest::FileDigest(src);
        OlderCall c;
        c.src = src;
        c.des = env.folder / "once.pdf";
        c.first = f.first;
        c.last = f.last;
        ASSERT_EQ(RunOlder(env, c), 1);
        EXPECT_EQ(qltest::FileDigest(src), before) << "the source was modified";
        // The reported position must be the offset written in the new file, because that is what a
        // host passes as /Prev for its next signature.
        EXPECT_EQ(VN_SignPDF_GetPrevPos(), LastStartXRef(c.des));
        // Each page in the range gets its own widget and signature: pages 1 to 2 give 2.
        const size_t widgets = static_cast<size_t>(f.last - f.first + 1);
        ExpectSigned(env, c.des, widgets);
        // The output is the source with the update appended. Cutting off the source's length keeps
        // a cross-reference stream of the source itself from counting as the update's.
        std::string update = qltest::ReadFile(c.des).substr(qltest::ReadFile(src).size());
        EXPECT_EQ(update.find("/Type/XRef") != std::string::npos, f.streamEnding) << update.substr(update.size() - 400);
        for (int p = f.first; p <= f.last; ++p) ExpectSealDrawn(env, c.des, p, c.x, c.y);
        // Only the dumps of page 1, which the host made for its trailer, outlive a range without it.
        std::vector<std::string> left;
        if (f.first != 1) left = {"TMP_CATALOGOBJ1", "TMP_REWRITEOBJ1", "TMP_TAILER1"};
        EXPECT_EQ(qltest::ListFolder(env.tmp.Path()), left) << "work files left behind";
        // The star stays outside the quotes so that the shell expands it. Emptying the folder here
        // lets the next round compare its listing exactly.
        qltest::RunCommand("rm -f '" + env.tmp.Path() + "'*");

        // A second signature chained on the first with the offset it reported.
        OlderCall again = c;
        // RunOlder reads the previous offset from once.pdf itself; the earlier check ties that
        // file's startxref to the position reported.
        again.src = c.des;
        again.des = env.folder / "twice.pdf";
        again.first = again.last = 1;
        // At x 100 the new seal covers 100 to 220 and stays clear of the first one at 300 to 420.
        // Field number 10 leaves the first call's numbering, which starts at 1, alone.
        again.x = 100;
        again.signatureNum = 10;
        ASSERT_EQ(RunOlder(env, again), 1);
        ExpectSigned(env, again.des, widgets + 1);
        EXPECT_EQ(VN_SignPDF_GetPrevPos(), LastStartXRef(again.des));
    }
}

TEST(OlderSignature, CorpusFilesTheReaderAccepts) {
    OlderEnv env;
    int signedCount = 0;
    for (const std::string& name : qltest::ListFolder(qltest::CorpusDir())) {
        // The length test comes first because size() is unsigned: for a shorter name, size() - 4
        // would wrap round and substr would throw.
        if (name.size() < 4 || name.substr(name.size() - 4) != ".pdf") continue;
        SCOPED_TRACE(name);
        OlderCall c;
        c.src = qltest::CorpusDir() + name;
        c.des = env.folder / ("signed-" + name);
        int err = 0, pages = 0;
        void* h = VN_SigReadPDF_Open(c.src.c_str(), &err);
        // The set-up succeeds even without a reader, so the refusal comes from the export as 0 and
        // not as -1, and no output file may appear.
        if (!h) {
            EXPECT_NE(name.find("password"), std::string::npos);  // the corpus' one encrypted file
            EXPECT_EQ(RunOlder(env, c), 0);
            EXPECT_FALSE(qltest::Exists(c.des));
            continue;
        }
        VN_SigReadPDF_GetPageCount(h, &pages);
        VN_SigReadPDF_Close(h);
        // Two pages are enough to cover a range. A document of one page, or a count left at 0,
        // falls back to page 1.
        c.last = pages > 1 ? 2 : 1;
        // Successive files take alignment 0, 1, 2, 0 and so on, so the corpus covers the three
        // values without a loop of its own.
        c.alignment = signedCount % 3;
        ASSERT_EQ(RunOlder(env, c), 1);
        ExpectSigned(env, c.des, static_cast<size_t>(c.last));
        ++signedCount;
    }
    // Without this floor an empty folder, or files skipped in the loop, would let the test pass
    // having signed little or nothing.
    EXPECT_GE(signedCount, 19);
}

TEST(OlderSignature, RefusalsLeaveTheOutputUntouched) {
    OlderEnv env;
    std::string plain = env.folder / "plain.pdf";
    pdfgentest::WriteShapedPdf(plain, PdfShape{});
    std::string fieldsNotArray = env.folder / "fields-not-array.pdf";
    // Object 5 is the AcroForm and its /Fields names object 6, which is a dictionary where an
    // array is expected; the expected log text carries that 6.
    pdfgentest::WriteBasePdf(fieldsNotArray, {0}, "/AcroForm 5 0 R",
                             {"<< /Fields 6 0 R >>", "<< /Kids [ ] >>"});
    PdfShape acroForm;
    acroForm.acroForm = PdfShape::AcroForm::Indirect;
    std::string withAcroForm = env.folder / "acroform.pdf";
    pdfgentest::WriteShapedPdf(withAcroForm, acroForm);
    std::string encrypted = qltest::CorpusDir() + "005-libreoffice-writer-password_libreoffice-writer-password.pdf";
    // Each case starts from a valid call and spoils one thing, through adjust or through the
    // source. The lambdas capture nothing, so they fit a plain function pointer; the second
    // argument is the source path, for the case that makes it the output.
    struct Case {
        const char* what;
        void (*adjust)(OlderCall&, const std::string&);
        std::string src;
        const char* logged;  // the reason the log sink receives
    } cases[] = {
        {"a /Prev that is not the source's", [](OlderCall& c, const std::string&) { c.prevDelta = 1; }, plain,
         "but the source's last cross-reference section is at"},
        {"first page above the last",
         [](OlderCall& c, const std::string&) {
             c.first = 2;
             c.last = 1;
         },
         plain, "page range 2-1 refused"},
        {"an output naming the source", [](OlderCall& c, const std::string& s) { c.des = s; }, plain,
         "the output path names the source"},
        {"an AcroForm whose /Fields names no array", [](OlderCall&, const std::string&) {}, fieldsNotArray,
         "the /Fields array 6 cannot be read, or is not an array"},
        {"a catalog naming an AcroForm without its dump",
         [](OlderCall& c, const std::string&) { c.acroFormDump = false; }, withAcroForm,
         "the catalog names an AcroForm but there is no AcroForm dump"},
        {"an encrypted source", [](OlderCall&, const std::string&) {}, encrypted, "encrypted"},
        {"the service signature without a built-in PFX",
         [](OlderCall& c, const std::string&) { c.server = true; }, plain, "no built-in PFX is configured"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        OlderCall c;
        c.src = k.src;
        c.des = env.folder / "out.pdf";
        // Runs after src and des are filled in, so that a case can replace either of them.
        k.adjust(c, k.src);
        std::string before = qltest::FileDigest(k.src);
        // Earlier calls may have left a position behind, so the test compares with the value
        // before this call and not with 0.
        int prevPos = VN_SignPDF_GetPrevPos();
        // Exactly 0: the set-up was accepted and the export itself refused. A -1 would mean the
        // case stopped too early to test the export.
        EXPECT_EQ(RunOlder(env, c), 0);
        EXPECT_EQ(qltest::FileDigest(k.src), before);
        // When the output names the source the file exists anyway; there the digest comparison
        // shows that it was left alone.
        if (c.des != c.src) {
            EXPECT_FALSE(qltest::Exists(c.des));
        }
        EXPECT_EQ(VN_SignPDF_GetPrevPos(), prevPos) << "no update was written";
        // A missing log reads as empty text, so the search for the reason fails as an ordinary
        // expectation.
        std::string log = qltest::Exists(env.folder / "quillora.log") ? qltest::ReadFile(env.folder / "quillora.log") : "";
        EXPECT_NE(log.find(k.logged), std::string::npos) << log;
        // Removes the log so that a reason from this case cannot satisfy the next one. The slash
        // binds tighter than the plus signs, so the path is joined before the quotes go round it.
        qltest::RunCommand("rm -f '" + env.folder / "quillora.log" + "'");
        // Work files the reader made for pages the call never reached may stay; the call's own go.
        for (const std::string& left : qltest::ListFolder(env.tmp.Path())) {
            // A page's dump carries its number, as in TMP_TAILER1, and may stay. A TMP_ name with
            // no digit in it belongs to the call and fails the test.
            EXPECT_FALSE(left.rfind("TMP_", 0) == 0 && left.find_first_of("0123456789") == std::string::npos) << left;
        }
        qltest::RunCommand("rm -f '" + env.tmp.Path() + "'*");
    }
}

// The /Fields array object (after `qpdf --show-object`): the field references it lists, in order.
std::vector<int> FieldsArrayRefs(const std::string& pdf, int arrayObject) {
    std::string shown;
    EXPECT_EQ(
        qltest::RunCommand("qpdf --show-object=" + std::to_string(arrayObject) + " '" + pdf + "'", &shown),
        0);
    std::vector<int> refs;
    // The whole output must be an array of generation 0 references, so a stray entry fails here
    // and is not skipped by the search below. An empty array, "[ ]", is accepted.
    EXPECT_TRUE(std::regex_match(shown, std::regex(R"(\s*\[( \d+ 0 R)* \]\s*)"))) << shown;
    // The iterator keeps a pointer to its pattern, so the regex needs a name and must outlive the
    // loop. "[ 31 0 R 21 0 R ]" gives 31 and 21.
    std::regex ref(R"((\d+) 0 R)");
    for (auto it = std::sregex_iterator(shown.begin(), shown.end(), ref); it != std::sregex_iterator(); ++it)
        refs.push_back(std::stoi((*it)[1]));
    return refs;
}

// An AcroForm that keeps /Fields as an array object of its own: that object is written anew with
// the widget in front of the document's earlier fields, the AcroForm stays, and a second
// signature finds the first.
TEST(OlderSignature, FieldsArrayObjectGetsTheWidget) {
    OlderEnv env;
    PdfShape shape;
    shape.acroForm = PdfShape::AcroForm::IndirectFields;  // AcroForm 20, /Fields 22 0 R = [ 21 0 R ]
    std::string src = env.folder / "fields-ref.pdf";
    pdfgentest::WriteShapedPdf(src, shape);
    std::string before = qltest::FileDigest(src);
    OlderCall c;
    c.src = src;
    c.des = env.folder / "once.pdf";
    ASSERT_EQ(RunOlder(env, c), 1);
    EXPECT_EQ(qltest::FileDigest(src), before) << "the source was modified";
    ExpectSigned(env, c.des, 1);
    ExpectSealDrawn(env, c.des, 1, c.x, c.y);
    // qpdf shows the newest definition of object 22, which is the one the update wrote: the new
    // widget and then field 21.
    std::vector<int> once = FieldsArrayRefs(c.des, 22);
    // Fatal on purpose, since the elements are indexed next.
    ASSERT_EQ(once.size(), 2u);
    EXPECT_EQ(once[1], 21) << "the earlier field is kept";
    std::string widget;
    qltest::RunCommand("qpdf --show-object=" + std::to_string(once[0]) + " '" + c.des + "'", &widget);
    EXPECT_NE(widget.find("/FT /Sig"), std::string::npos) << widget;
    std::string update = qltest::ReadFile(c.des).substr(qltest::ReadFile(src).size());
    // The line feed in front keeps an object such as 122 from matching as 22.
    EXPECT_NE(update.find("\n22 0 obj"), std::string::npos);
    EXPECT_EQ(update.find("\n20 0 obj"), std::string::npos) << "the AcroForm object stays as it is";

    OlderCall again = c;
    again.src = c.des;
    again.des = env.folder / "twice.pdf";
    again.x = 100;
    again.signatureNum = 10;
    ASSERT_EQ(RunOlder(env, again), 1);
    ExpectSigned(env, again.des, 2);
    std::vector<int> twice = FieldsArrayRefs(again.des, 22);
    ASSERT_EQ(twice.size(), 3u);
    // The second run lists its own widget, the first widget and 21. Without its first entry that
    // must equal the list after the first run.
    EXPECT_EQ(std::vector<int>(twice.begin() + 1, twice.end()), once);
}

TEST(OlderSignature, ServiceSignatureWithTheBuiltinCertificateIsClassic) {
    OlderEnv env;
    // The PFX is packed from the environment's own key and certificate, so the checks that hold
    // for the store signer hold here too.
    ASSERT_EQ(qltest::RunCommand("openssl pkcs12 -export -inkey '" + env.signer.keyPath + "' -in '" +
                                 env.signer.certPath + "' -passout pass:pw -out '" + env.folder / "builtin.pfx" + "'"),
              0);
    // Both settings must be in place before the export; with none configured the service signature
    // is refused, as the refusal test shows.
    env.settings.Set("BuiltinPfxPath", env.folder / "builtin.pfx");
    env.settings.Set("BuiltinPfxPassword", "pw");
    std::string base = env.folder / "base.pdf";
    pdfgentest::WriteShapedPdf(base, PdfShape{});
    // The same qpdf options lead VN_SignPDF_MutiSignature to a stream in the fixtures test, so
    // this source shows that the service road writes a classic table regardless.
    std::string linearized = Qpdf("--linearize --object-streams=generate", base, env.folder / "lin.pdf");
    OlderCall c;
    c.src = linearized;
    c.des = env.folder / "server.pdf";
    c.server = true;
    c.alignment = 1;  // centred on (300, 400)
    c.last = 2;
    ASSERT_EQ(RunOlder(env, c), 1);
    ExpectSigned(env, c.des, 2);
    std::string update = qltest::ReadFile(c.des).substr(qltest::ReadFile(linearized).size());
    EXPECT_NE(update.find("\r\ntrailer\r\n"), std::string::npos) << "a classic table, whatever the source";
    // Centring moves the lower left corner by half the side: 300 - 60 = 240 and 400 - 60 = 340.
    ExpectSealDrawn(env, c.des, 2, 240, 340);
}

TEST(OlderSignature, SignatureDictionaryAndWidgetCarryTheRecord) {
    OlderEnv env;
    std::string src = env.folder / "src.pdf";
    pdfgentest::WriteShapedPdf(src, PdfShape{});
    OlderCall c;
    c.src = src;
    c.des = env.folder / "out.pdf";
    c.alignment = 2;  // 120 × 120 seal, point (300, 400): the rectangle (195, 340) to (315, 460)
    c.signatureNum = 5;
    ASSERT_EQ(RunOlder(env, c), 1);
    std::string out = qltest::ReadFile(c.des);
    // The brackets of info(2) must be escaped inside a PDF string, hence one backslash before each
    // in the file. The 7 is the number given to VN_SignPDF_InitParamEx, and the 5 is signatureNum.
    EXPECT_NE(out.find("/VNDigitalInfo(seal-Quillora|info\\(2\\)|Older Signer@Seal Office@0001|7|)"
                       "/FT/Sig/T(Digital_Signature_5)"),
              std::string::npos);
    // The rectangle drawn in by 15 on each side: 195 + 15, 340 + 15, 315 - 15 and 460 - 15.
    EXPECT_NE(out.find("/Rect[210 355 300 445]"), std::string::npos);
    // The name comes from the certificate, not from the "Older Signer" text in the record.
    EXPECT_NE(out.find("/Name(Older Store Signer)"), std::string::npos);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, std::regex(R"(/M\((D:\d{14}\+08'00')\))")));
    long long seconds = 0;
    ASSERT_TRUE(qltest::PdfDateSeconds(m[1], seconds));
    // Two minutes leave room for a slow run, while a time written with the wrong offset would be
    // hours away.
    EXPECT_LT(std::llabs(seconds - static_cast<long long>(std::time(nullptr))), 120) << "the time now, in UTC+08:00";
}

// Seals the older writer signed, deleted again by VN_SignPDF_DelSeal: the other signatures stay
// valid over their ranges and every container, the deleted seal's included, still verifies.
TEST(OlderSignature, ThreeOlderSignaturesAndTheMiddleSealDeleted) {
    OlderEnv env;
    std::string src = env.folder / "base.pdf";
    pdfgentest::WriteShapedPdf(src, PdfShape{});
    for (int n = 1; n <= 3; ++n) {
        // Each round signs the output of the one before, with fields 10, 20 and 30, so src ends as
        // the file with three signatures.
        OlderCall c;
        c.src = src;
        c.des = env.folder / ("signed" + std::to_string(n) + ".pdf");
        c.x = 100 * n;
        c.signatureNum = 10 * n;
        ASSERT_EQ(RunOlder(env, c), 1);
        src = c.des;
    }
    ExpectSigned(env, src, 3);
    // The widgets of page 1, in /Annots order, from the page's dump.
    int err = 0, offset = 0;
    void* reader = VN_SigReadPDF_Open(src.c_str(), &err);
    ASSERT_NE(reader, nullptr);
    VN_SigReadPDF_Facts facts{};
    VN_SigReadPDF_GetFacts(reader, &facts);
    // The record is needed for the deletion as well. Its output path stays unused because the
    // result is read from a fixed name in the temporary folder.
    ASSERT_EQ(VN_SignPDF_InitParam(src.c_str(), (env.folder / "unused.pdf").c_str(), env.seal.c_str(), "x",
                                   facts.nStartXRef, 1, "y"), 1);
    VN_SigReadPDF_PreparePlainDumps(reader, 1, &offset);
    VN_SigReadPDF_PrepareAcroForm(reader);
    VN_SigReadPDF_Close(reader);
    std::string page = qltest::ReadFile(env.tmp / "TMP_REWRITEOBJ");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(page, m, std::regex(R"(/Annots \[ ((\d+) 0 R (\d+) 0 R (\d+) 0 R) \])"))) << page;
    // m[1] is the whole list and m[2] to m[4] the three object numbers. The second signature's
    // widget is in the middle whether new ones are added in front or behind.
    const int middle = std::atoi(m[3].str().c_str());
    // Both flags work from the same record and dumps, so the first deletion must leave these
    // usable for the second.
    for (int flag : {0, 1}) {
        ASSERT_EQ(VN_SignPDF_DelSeal(middle, 1, flag), 1);
        std::string out = env.folder / "deleted.pdf";
        // Both rounds use the same target name, and without the overwrite option the second copy
        // would throw.
        std::filesystem::copy_file(env.tmp / "VN_PDF_SDK_TMP_DEL_SEAL_DES_PATH", out,
                                   std::filesystem::copy_options::overwrite_existing);
        EXPECT_TRUE(qltest::QpdfCheck(out));
        std::string raw;
        auto sigs = qltest::Pdfsig(out, &raw);
        // With flag 1 the deleted seal's signature is gone from the list of fields; with flag 0 it
        // is still listed.
        EXPECT_EQ(sigs.size(), flag == 1 ? 2u : 3u) << raw;
        for (const auto& sig : sigs) {
            EXPECT_TRUE(sig.valid) << raw;
            // The deletion appends bytes after the last signature, so no signature can cover the
            // whole file any longer.
            EXPECT_FALSE(sig.wholeDocument) << raw;
        }
        // The signed bytes stay in the file under the appended update, so three containers verify
        // for either flag.
        EXPECT_EQ(qltest::CmsVerifyAllSignatures(out, env.folder.Path()), 3u);
        // The search starts at the source's length and so sees the update alone. The leading space
        // keeps 112 0 R from matching when the widget is 12.
        EXPECT_EQ(qltest::ReadFile(out).find(" " + std::to_string(middle) + " 0 R", qltest::ReadFile(src).size()),
                  std::string::npos) << "the update names the deleted widget";
    }
}

}  // namespace
