// Seal and watermark deletion as a host runs them, through the public headers only: the newer
// exports with the reader's handle, the older ones over the reader's work files. Outputs are
// judged by qpdf (check, the objects' texts), pdfsig and openssl cms.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "VN_SigReadPDF.h"
#include "host_signing.h"
#include "quillora/Quillora.h"
#include "support/pdfcheck.h"
#include "support/testenv.h"

namespace {

using hosttest::SignEnv;

using qltest::Quoted;
using qltest::Shell;

// A classic PDF written by hand, offsets exact: objects by number (generation, body).
struct Obj {
    int generation = 0;
    std::string body;
};
void WritePdf(const std::string& path, const std::map<int, Obj>& objects, const std::string& trailerExtra,
              bool finalLineEnd = true) {
    std::string pdf = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    int size = objects.rbegin()->first + 1;
    std::vector<std::string> rows(static_cast<size_t>(size), "0000000000 65535 f \n");
    for (const auto& [n, o] : objects) {
        char row[32];
        std::snprintf(row, sizeof row, "%010zu %05d n \n", pdf.size(), o.generation);
        rows[static_cast<size_t>(n)] = row;
        pdf += std::to_string(n) + " " + std::to_string(o.generation) + " obj\n" + o.body + "\nendobj\n";
    }
    size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(size) + "\n";
    for (const std::string& r : rows) pdf += r;
    pdf += "trailer\n<< /Size " + std::to_string(size) + " /Root 1 0 R /Info 16 0 R " + trailerExtra +
           " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF" + (finalLineEnd ? "\n" : "");
    qltest::WriteFile(path, pdf);
}

struct Shape {
    const char* name;
    std::string qpdfArgs;  // empty: the hand-written file itself
    std::string id = "/ID [ <00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF> ]";
    int pageGeneration = 0;
    bool finalLineEnd = true;
    bool stream = false;  // the section the seal deletion ends with
};

// Page 1: /Annots [ 12 0 R 2 0 R 13 0 R ] inline (widgets 12 and 2, watermark 13); page 2:
// /Annots 11 0 R, the array [ 14 0 R 15 0 R ] (watermark 14, a note 15); page 3 none. The
// AcroForm lists the widgets 12 and 2.
void WriteFixture(const std::string& path, const Shape& s) {
    const std::string pg = std::to_string(s.pageGeneration);
    auto content = [](const char* text) {
        std::string c = std::string("BT /F1 12 Tf 72 720 Td (") + text + ") Tj ET";
        return "<< /Length " + std::to_string(c.size()) + " >>\nstream\n" + c + "\nendstream";
    };
    auto annot = [&](const char* subtype, const char* extra) {
        return std::string("<< /Type /Annot /Subtype /") + subtype + " /Rect [ 50 50 150 100 ] /P 4 " + pg + " R " +
               extra + " >>";
    };
    std::map<int, Obj> o;
    o[1] = {0, "<< /Type /Catalog /Pages 3 0 R /AcroForm 10 0 R >>"};
    o[2] = {0, annot("Widget", "/FT /Sig /T (b)")};
    o[3] = {0, "<< /Type /Pages /Kids [ 4 " + pg + " R 6 0 R 8 0 R ] /Count 3 >>"};
    o[4] = {s.pageGeneration,
            "<< /Type /Page /Parent 3 0 R /MediaBox [ 0 0 612 792 ] /Contents 5 0 R /Annots [ 12 0 R 2 0 R 13 0 R ] >>"};
    o[5] = {0, content("one")};
    o[6] = {0, "<< /Type /Page /Parent 3 0 R /MediaBox [ 0 0 612 792 ] /Contents 7 0 R /Annots 11 0 R >>"};
    o[7] = {0, content("two")};
    o[8] = {0, "<< /Type /Page /Parent 3 0 R /MediaBox [ 0 0 612 792 ] /Contents 9 0 R >>"};
    o[9] = {0, content("three")};
    o[10] = {0, "<< /Fields [ 12 0 R 2 0 R ] /SigFlags 3 >>"};
    o[11] = {0, "[ 14 0 R 15 0 R ]"};
    o[12] = {0, annot("Widget", "/FT /Sig /T (a)")};
    o[13] = {0, annot("Watermark", "/NM (wm1)")};
    o[14] = {0, annot("Watermark", "/NM (wm2)")};
    o[15] = {0, annot("Text", "/Contents (note)")};
    o[16] = {0, "<< /Producer (hand) >>"};
    if (s.qpdfArgs.empty()) {
        WritePdf(path, o, s.id, s.finalLineEnd);
        return;
    }
    WritePdf(path + ".in", o, s.id);
    std::string out = Shell("qpdf " + s.qpdfArgs + " " + Quoted(path + ".in") + " " + Quoted(path));
    ASSERT_TRUE(qltest::Exists(path)) << out;
}

// What qpdf shows of an object ("trailer" included), and the references of a text.
std::string Show(const std::string& pdf, const std::string& what) { return Shell("qpdf --show-object=" + what + " " + Quoted(pdf)); }
std::vector<std::string> Refs(const std::string& text) {
    std::vector<std::string> refs;
    static const std::regex kRef(R"((\d+) (\d+) R)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kRef); it != std::sregex_iterator(); ++it)
        refs.push_back((*it)[0]);
    return refs;
}
int Number(const std::string& ref) { return std::atoi(ref.c_str()); }
std::string ValueOf(const std::string& dict, const std::string& key) {
    size_t at = dict.find(key + " ");
    if (at == std::string::npos) return {};
    std::string rest = dict.substr(at + key.size() + 1);
    if (rest[0] == '[') return rest.substr(0, rest.find(']') + 1);
    std::smatch m;
    std::regex_search(rest, m, std::regex(R"(^\d+ \d+ R)"));
    return m.empty() ? std::string() : m[0].str();
}

// The page object of page p, the holder of its /Annots (the page or the array object) and the
// references there.
struct AnnotsView {
    int page = 0, holder = 0;
    std::vector<std::string> refs;
};
AnnotsView Annots(const std::string& pdf, int p) {
    AnnotsView v;
    std::smatch m;
    std::string pages = Shell("qpdf --show-pages " + Quoted(pdf));
    std::string generation = "0";
    if (std::regex_search(pages, m, std::regex("page " + std::to_string(p) + R"(: (\d+) (\d+) R)"))) {
        v.page = std::atoi(m[1].str().c_str());
        generation = m[2].str();
    }
    std::string value = ValueOf(Show(pdf, std::to_string(v.page) + "," + generation), "/Annots");
    v.holder = v.page;
    if (!value.empty() && value[0] != '[') {
        v.holder = Number(value);
        value = Show(pdf, std::to_string(v.holder));
    }
    v.refs = Refs(value);
    return v;
}
struct FieldsView {
    int holder = 0;
    std::vector<std::string> refs;
};
FieldsView Fields(const std::string& pdf) {
    FieldsView f;
    int root = Number(ValueOf(Show(pdf, "trailer"), "/Root"));
    f.holder = Number(ValueOf(Show(pdf, std::to_string(root)), "/AcroForm"));
    f.refs = Refs(ValueOf(Show(pdf, std::to_string(f.holder)), "/Fields"));
    return f;
}
std::vector<std::string> Without(std::vector<std::string> refs, const std::string& gone) {
    std::erase(refs, gone);
    return refs;
}

int MaxObject(const std::string& pdf) {
    VN_SigReadPDF_Facts facts{};
    VN_SigReadPDF_ProbeFacts(pdf.c_str(), &facts);
    return facts.nTrailerSize - 1;
}

// Every object but `changed` reads as it did in the source.
void ExpectOthersUnchanged(const std::string& src, const std::string& out, const std::vector<int>& changed) {
    for (int n = 1; n <= MaxObject(src); ++n) {
        if (std::find(changed.begin(), changed.end(), n) != changed.end()) continue;
        EXPECT_EQ(Show(out, std::to_string(n)), Show(src, std::to_string(n))) << "object " << n;
    }
}

// The output is the source followed by one update, and a sound PDF.
void ExpectUpdateOf(const std::string& src, const std::string& out, bool stream) {
    std::string a = qltest::ReadFile(src), b = qltest::ReadFile(out);
    ASSERT_GT(b.size(), a.size());
    EXPECT_EQ(b.compare(0, a.size(), a), 0) << "the output does not begin with the source";
    std::string update = b.substr(a.size());
    EXPECT_EQ(update.find("/Type/XRef") != std::string::npos, stream) << update;
    EXPECT_EQ(update.find("\r\nxref\r\n") != std::string::npos, !stream) << update;
    std::string report;
    EXPECT_TRUE(qltest::QpdfCheck(out, &report)) << report;
}

void* Open(const std::string& pdf) {
    int err = 0;
    return VN_SigReadPDF_Open(pdf.c_str(), &err);
}

const Shape kShapes[] = {
    {"classic", ""},
    {"object streams", "--object-streams=generate", {}, 0, true, true},
    {"linearized", "--linearize"},
    {"linearized with object streams", "--linearize --object-streams=generate", {}, 0, true, true},
    {"/ID as literal strings", "", "/ID [ (a\\(1) (a\\(1) ]"},
    {"page of generation 1", "", {}, 1},
    {"no final line end", "", {}, 0, false},
};

TEST(DeleteSeal, NewerInterfaceOverEverySourceShape) {
    SignEnv env;
    for (const Shape& s : kShapes) {
        SCOPED_TRACE(s.name);
        const std::string src = env.folder / "src.pdf";
        WriteFixture(src, s);
        AnnotsView before = Annots(src, 1);
        FieldsView fields = Fields(src);
        ASSERT_EQ(before.refs.size(), 3u);
        const std::string widget = before.refs[1];  // "2 0 R" in the hand-written files
        const std::string digest = qltest::FileDigest(src);
        for (int mode : {0, 1}) {
            SCOPED_TRACE(mode);
            const std::string out = env.folder / "out.pdf";
            void* reader = Open(src);
            ASSERT_NE(reader, nullptr);
            ASSERT_EQ(VN_SignPDF_New_DelSeal(src.c_str(), out.c_str(), Number(widget), 1, mode, reader), 0);
            VN_SigReadPDF_Close(reader);
            ExpectUpdateOf(src, out, s.stream);
            AnnotsView after = Annots(out, 1);
            EXPECT_EQ(after.refs, Without(before.refs, widget));
            EXPECT_EQ(Fields(out).refs, mode == 1 ? Without(fields.refs, widget) : fields.refs);
            std::vector<int> changed{after.holder};
            if (mode == 1) changed.push_back(fields.holder);
            ExpectOthersUnchanged(src, out, changed);
            if (std::string(s.name) == "page of generation 1") {
                EXPECT_NE(qltest::ReadFile(out).find("\r\n4 1 obj"), std::string::npos);
            }
            if (s.id.find('(') != std::string::npos) {
                // The reader's dumps give /ID in hex form, which is copied as it stands: the fixed
                // replacement of literal /IDs never fires.
                std::string update = qltest::ReadFile(out).substr(qltest::ReadFile(src).size());
                EXPECT_NE(update.find("/ID [ <612831> <612831> ]"), std::string::npos) << update;
            }
        }
        EXPECT_EQ(qltest::FileDigest(src), digest);
    }
}

TEST(DeleteSeal, FailuresAnswerTheirCodesAndLeaveTheOutputAlone) {
    SignEnv env;
    const std::string src = env.folder / "src.pdf", out = env.folder / "out.pdf";
    WriteFixture(src, kShapes[0]);
    qltest::WriteFile(out, "held before");
    struct Case {
        const char* name;
        int widget, page, mode;
        std::string des;
        int code;
    } cases[] = {
        {"mode 1, a widget the AcroForm does not list", 13, 1, 1, out, 3},
        {"a page without /Annots", 2, 3, 0, out, 4},
        {"the output names the source", 2, 1, 0, src, 404},
    };
    for (const Case& c : cases) {
        void* reader = Open(src);
        EXPECT_EQ(VN_SignPDF_New_DelSeal(src.c_str(), c.des.c_str(), c.widget, c.page, c.mode, reader), c.code) << c.name;
        VN_SigReadPDF_Close(reader);
        EXPECT_EQ(qltest::ReadFile(out), "held before") << c.name;
    }
    // An encrypted source: the reader refuses it, so there is no handle on it.
    const std::string locked = env.folder / "locked.pdf";
    Shell("qpdf --encrypt u o 256 -- " + Quoted(src) + " " + Quoted(locked));
    ASSERT_EQ(Open(locked), nullptr);
    EXPECT_EQ(VN_SignPDF_New_DelSeal(locked.c_str(), out.c_str(), 2, 1, 0, nullptr), 404);
    EXPECT_EQ(VN_SignPDF_New_DelWaterMark(locked.c_str(), out.c_str(), 1, 1, nullptr), 404);
    EXPECT_EQ(qltest::ReadFile(out), "held before");
}

TEST(DeleteWatermark, InlineAndIndirectAnnotsInOneRange) {
    SignEnv env;
    for (const Shape& s : {kShapes[0], kShapes[1], kShapes[3]}) {
        SCOPED_TRACE(s.name);
        const std::string src = env.folder / "src.pdf", out = env.folder / "out.pdf";
        WriteFixture(src, s);
        AnnotsView p1 = Annots(src, 1), p2 = Annots(src, 2);
        void* reader = Open(src);
        ASSERT_EQ(VN_SignPDF_New_DelWaterMark(src.c_str(), out.c_str(), 1, 3, reader), 0);
        VN_SigReadPDF_Close(reader);
        // The section follows the linearization test alone: a stream only for a linearized file
        // without "trailer" at its end.
        ExpectUpdateOf(src, out, std::string(s.name) == "linearized with object streams");
        AnnotsView a1 = Annots(out, 1), a2 = Annots(out, 2);
        EXPECT_EQ(a1.refs, Without(p1.refs, p1.refs[2]));  // page 1 keeps its widgets
        EXPECT_EQ(a2.refs, Without(p2.refs, p2.refs[0]));  // page 2 keeps its note, in its own array
        EXPECT_NE(a1.holder, a2.holder);
        ExpectOthersUnchanged(src, out, {a1.holder, a2.holder});
    }
    // No watermark in the range, or a first page after the last: 403 and an unchanged copy.
    const std::string src = env.folder / "src.pdf", out = env.folder / "out.pdf";
    WriteFixture(src, kShapes[0]);
    for (auto [first, last] : {std::pair{3, 3}, std::pair{2, 1}}) {
        qltest::WriteFile(out, "held before");
        void* reader = Open(src);
        EXPECT_EQ(VN_SignPDF_New_DelWaterMark(src.c_str(), out.c_str(), first, last, reader), 403);
        VN_SigReadPDF_Close(reader);
        EXPECT_EQ(qltest::ReadFile(out), qltest::ReadFile(src));
    }
}

// Files with two and three signatures; the seal of the middle one is deleted.
TEST(DeleteSeal, OtherSignaturesStayValidAndEveryContainerVerifies) {
    SignEnv env;
    std::string prev = env.sample;
    for (int n = 1; n <= 3; ++n) {
        hosttest::Request r = env.SampleRequest("signed" + std::to_string(n) + ".pdf");
        r.src = prev;
        ASSERT_EQ(hosttest::Sign(r).rc, 0);
        prev = r.des;
        if (n < 2) continue;
        SCOPED_TRACE(n);
        std::vector<std::string> widgets = Annots(prev, 1).refs;
        ASSERT_EQ(widgets.size(), static_cast<size_t>(n));
        for (int mode : {0, 1}) {
            const std::string out = env.folder / "deleted.pdf";
            void* reader = Open(prev);
            ASSERT_EQ(VN_SignPDF_New_DelSeal(prev.c_str(), out.c_str(), Number(widgets[n - 2]), 1, mode, reader), 0);
            VN_SigReadPDF_Close(reader);
            EXPECT_TRUE(qltest::QpdfCheck(out));
            EXPECT_EQ(Annots(out, 1).refs, Without(widgets, widgets[n - 2]));
            std::string raw;
            auto sigs = qltest::Pdfsig(out, &raw);
            // Mode 0 keeps the deleted seal's field in /Fields, so pdfsig still lists it.
            EXPECT_EQ(sigs.size(), static_cast<size_t>(mode == 1 ? n - 1 : n)) << raw;
            for (const auto& sig : sigs) {
                EXPECT_TRUE(sig.valid) << raw;
                EXPECT_FALSE(sig.wholeDocument) << raw;  // the deletion's update follows every range
            }
            EXPECT_EQ(qltest::CmsVerifyAllSignatures(out, env.folder.Path()), static_cast<size_t>(n));
        }
    }
}

// The older exports as a host runs them: InitParam, the reader's work files, the export.
struct OlderRun {
    const SignEnv& env;
    std::string src;
    int prevDelta = 0;
    bool acroForm = true;
    int Prepare(int page) {
        void* reader = Open(src);
        if (!reader) return -1;
        VN_SigReadPDF_Facts facts{};
        VN_SigReadPDF_GetFacts(reader, &facts);
        int rc = VN_SignPDF_InitParam(src.c_str(), (env.folder / "unused.pdf").c_str(), env.seal.c_str(), "x", facts.nStartXRef + prevDelta, 1, "y");
        int offset = 0;
        VN_SigReadPDF_PreparePlainDumps(reader, page, &offset);
        if (acroForm) VN_SigReadPDF_PrepareAcroForm(reader);
        VN_SigReadPDF_Close(reader);
        return rc;
    }
    std::string Result() const { return env.tmp / "VN_PDF_SDK_TMP_DEL_SEAL_DES_PATH"; }
};

TEST(OlderSealManagement, FieldQueriesAndDeletionOverTheWorkFiles) {
    SignEnv env;
    for (const Shape& s : {kShapes[0], kShapes[3], kShapes[6]}) {
        SCOPED_TRACE(s.name);
        OlderRun run{env, env.folder / "src.pdf"};
        WriteFixture(run.src, s);
        AnnotsView before = Annots(run.src, 1);
        FieldsView fields = Fields(run.src);
        ASSERT_EQ(run.Prepare(1), 1);
        EXPECT_EQ(VN_SignPDF_GetSealCountsEx(), 2);
        QlHostArray ids{};
        ASSERT_EQ(VN_SignPDF_GetSignAnnotsIds(&ids), QL_ANNOTSIDS_OK);
        ASSERT_EQ(ids.nSize, 2);
        EXPECT_EQ(static_cast<int32_t*>(ids.pData)[0], Number(fields.refs[0]));
        EXPECT_EQ(static_cast<int32_t*>(ids.pData)[1], Number(fields.refs[1]));
        std::free(ids.pData);

        const std::string widget = before.refs[1];
        ASSERT_EQ(VN_SignPDF_DelSeal(Number(widget), 1, 1), 1);
        // The older deletion takes a stream only for a linearized source without "trailer" at its end.
        ExpectUpdateOf(run.src, run.Result(), std::string(s.name) == "linearized with object streams");
        EXPECT_EQ(Annots(run.Result(), 1).refs, Without(before.refs, widget));
        EXPECT_EQ(Fields(run.Result()).refs, Without(fields.refs, widget));
        std::string bytes = qltest::ReadFile(run.Result());
        EXPECT_EQ(VN_SignPDF_GetPrevPos(), std::atoi(bytes.c_str() + bytes.rfind("startxref") + 9));
        // Another deletion from the same work files replaces the result.
        EXPECT_EQ(VN_SignPDF_DelSeal(Number(before.refs[0]), 1, 0), 1);
        EXPECT_EQ(Annots(run.Result(), 1).refs, Without(before.refs, before.refs[0]));
    }
}

TEST(OlderSealManagement, RefusalsAnswerTheirCodes) {
    SignEnv env;
    OlderRun run{env, env.folder / "src.pdf"};
    WriteFixture(run.src, kShapes[0]);
    ASSERT_EQ(run.Prepare(1), 1);
    EXPECT_EQ(VN_SignPDF_DelSeal(13, 1, 1), 0);  // not in /Fields
    EXPECT_EQ(VN_SignPDF_GetSignAnnotsIds(nullptr), QL_ANNOTSIDS_FAILED);
    run.prevDelta = 1;  // a /Prev that is not the source's
    ASSERT_EQ(run.Prepare(1), 1);
    EXPECT_EQ(VN_SignPDF_DelSeal(2, 1, 0), 0);
    run.prevDelta = 0;
    ASSERT_EQ(run.Prepare(3), 1);
    EXPECT_EQ(VN_SignPDF_DelSeal(2, 3, 0), 0);  // page 3 has no /Annots
    EXPECT_FALSE(qltest::Exists(run.Result()));
    // An encrypted source is refused, whatever the work files say.
    const std::string locked = env.folder / "locked.pdf";
    Shell("qpdf --encrypt u o 256 -- " + Quoted(run.src) + " " + Quoted(locked));
    VN_SigReadPDF_Facts facts{};
    VN_SigReadPDF_ProbeFacts(locked.c_str(), &facts);
    ASSERT_EQ(run.Prepare(1), 1);  // the work files of the plain source
    ASSERT_EQ(VN_SignPDF_InitParam(locked.c_str(), "", env.seal.c_str(), "x", facts.nStartXRef, 1, "y"), 1);
    EXPECT_EQ(VN_SignPDF_DelSeal(2, 1, 0), 0);
    EXPECT_FALSE(qltest::Exists(run.Result()));

    // An empty /Fields, and no AcroForm dump at all.
    qltest::WriteFile(env.tmp / "VN_PDF_SDK_TMP_SIGFLAGS_PATH", "10 0 obj\n<< /Fields [ ] >>\nendobj\n");
    QlHostArray ids{};
    EXPECT_EQ(VN_SignPDF_GetSealCountsEx(), 0);
    EXPECT_EQ(VN_SignPDF_GetSignAnnotsIds(&ids), QL_ANNOTSIDS_NO_FIELDS);
    EXPECT_EQ(ids.nSize, 0);
    qltest::WriteFile(env.tmp / "VN_PDF_SDK_TMP_SIGFLAGS_PATH", "<< /Fields [ 12 0 R 2 0 R 7 0 R ] >>");
    EXPECT_EQ(VN_SignPDF_GetSealCountsEx(), 3);
    ids.nGrowBy = 1;
    ASSERT_EQ(VN_SignPDF_GetSignAnnotsIds(&ids), QL_ANNOTSIDS_OK);
    ASSERT_EQ(ids.nSize, 3);
    EXPECT_EQ(static_cast<int32_t*>(ids.pData)[2], 7);
    std::free(ids.pData);
    std::remove((env.tmp / "VN_PDF_SDK_TMP_SIGFLAGS_PATH").c_str());
    EXPECT_EQ(VN_SignPDF_GetSealCountsEx(), 0);
    ids = QlHostArray{};
    EXPECT_EQ(VN_SignPDF_GetSignAnnotsIds(&ids), QL_ANNOTSIDS_NO_WORK_FILE);
}

}  // namespace
