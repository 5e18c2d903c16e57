// Files the reader refuses at opening, with their codes: encrypted, damaged, too large, not a
// PDF, missing. qpdf confirms that each damaged fixture is one it could only read by repair.
#include <gtest/gtest.h>

#include <filesystem>

#include "VN_SigReadPDF.h"
#include "fixtures.h"
#include "support/testenv.h"

using namespace readertest;

namespace {

std::string ReplaceOnce(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The table entry of object `number` in a file made by PdfBuilder, moved by `delta` bytes.
std::string MoveEntry(const std::string& pdf, int number, long long delta) {
    size_t table = pdf.rfind("xref\n0 ");
    size_t line = pdf.find('\n', pdf.find('\n', table) + 1) + 1;  // entry 0 starts here
    line += static_cast<size_t>(number) * 20;
    long long offset = std::atoll(pdf.substr(line, 10).c_str()) + delta;
    char buf[24];
    std::snprintf(buf, sizeof buf, "%010lld", offset);
    std::string out = pdf;
    out.replace(line, 10, buf);
    return out;
}

}  // namespace

TEST(ReaderRefusals, EncryptedDamagedHugeAndForeignFilesAreRefusedWithTheirCodes) {
    qltest::TestFolder folder;
    const std::string main = MainDocument(false);
    qltest::WriteFile(folder / "main.pdf", main);
    const long long start = LastStartXRef(main);
    struct Case {
        std::string name;
        int code;
        bool damaged;  // qpdf --check must report it
    };
    std::vector<Case> cases;
    auto add = [&](const std::string& name, const std::string& bytes, int code, bool damaged) {
        qltest::WriteFile(folder / name, bytes);
        cases.push_back({name, code, damaged});
    };
    // startxref off by a few bytes; an object's entry pointing into another object; no
    // startxref at all (cut short); a table cut in its middle.
    add("startxref-off.pdf", ReplaceOnce(main, "startxref\n" + std::to_string(start),
                                         "startxref\n" + std::to_string(start - 7)),
        VN_SIGREAD_ERR_DAMAGED, true);
    add("page-entry-off.pdf", MoveEntry(main, 11, 9), VN_SIGREAD_ERR_DAMAGED, true);
    add("cut-short.pdf", main.substr(0, main.size() - 40), VN_SIGREAD_ERR_DAMAGED, true);
    add("table-cut.pdf",
        main.substr(0, static_cast<size_t>(start) + 60) + "\nstartxref\n" + std::to_string(start) + "\n%%EOF\n",
        VN_SIGREAD_ERR_DAMAGED, true);
    {
        // A page whose dictionary qpdf must repair to read (a key without its value).
        PdfBuilder b;
        b.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.Add(2, "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>");
        b.Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 10 10 ] /Rotate >>");
        add("page-syntax.pdf", b.Build("/Root 1 0 R"), VN_SIGREAD_ERR_DAMAGED, true);
        // Page trees that readers repair: a loop, a kid that does not exist, a direct kid.
        b.Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 10 10 ] >>");
        b.Add(4, "<< /Type /Pages /Kids [ 2 0 R ] /Count 1 >>");
        for (const auto& [name, kids] : std::vector<std::pair<std::string, std::string>>{
                 {"tree-loop.pdf", "[ 3 0 R 4 0 R ]"},
                 {"tree-missing-kid.pdf", "[ 3 0 R 9 0 R ]"},
                 {"tree-direct-kid.pdf", "[ 3 0 R << /Type /Page /MediaBox [ 0 0 5 5 ] >> ]"}}) {
            b.Add(2, "<< /Type /Pages /Kids " + kids + " /Count 2 >>");
            add(name, b.Build("/Root 1 0 R"), VN_SIGREAD_ERR_DAMAGED, false);
        }
    }
    add("leading-bytes.pdf", "JUNK\n" + main, VN_SIGREAD_ERR_DAMAGED, false);
    add("not-a-pdf.pdf", "GIF89a this is no PDF startxref 0 %%EOF", VN_SIGREAD_ERR_NOT_PDF, false);
    add("empty.pdf", "", VN_SIGREAD_ERR_NOT_PDF, false);
    for (const auto& [name, args] : std::vector<std::pair<std::string, std::string>>{
             {"aes256.pdf", "--encrypt user owner 256 --"},
             {"owner-only.pdf", "--encrypt '' owner 128 --use-aes=y --"},
             {"rc4.pdf", "--allow-weak-crypto --encrypt u o 40 --"}}) {
        std::string log;
        ASSERT_EQ(Qpdf(args + " '" + folder.Path() + "main.pdf' '" + folder.Path() + name + "'", &log), 0) << log;
        cases.push_back({name, VN_SIGREAD_ERR_ENCRYPTED, false});
    }
    // 2 GiB (a sparse file: a header and nothing else written).
    {
        qltest::WriteFile(folder / "huge.pdf", "%PDF-1.7\n");
        std::filesystem::resize_file(folder / "huge.pdf", 0x80000000ULL);
        cases.push_back({"huge.pdf", VN_SIGREAD_ERR_TOO_LARGE, false});
    }
    cases.push_back({"no-such-file.pdf", VN_SIGREAD_ERR_OPEN, false});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = folder / c.name;
        if (c.damaged) {
            std::string log;
            EXPECT_NE(Qpdf("--check '" + path + "'", &log), 0) << "qpdf reads it without repair";
        }
        int error = -1;
        void* reader = VN_SigReadPDF_Open(path.c_str(), &error);
        EXPECT_EQ(reader, nullptr);
        EXPECT_EQ(error, c.code);
        VN_SigReadPDF_Close(reader);
        VN_SigReadPDF_Facts facts{};
        EXPECT_EQ(VN_SigReadPDF_ProbeFacts(path.c_str(), &facts), c.code);
        EXPECT_EQ(facts.bEncrypted, c.code == VN_SIGREAD_ERR_ENCRYPTED ? 1 : 0);
        if (c.code == VN_SIGREAD_ERR_TOO_LARGE) {
            EXPECT_EQ(facts.nFileSize, 0x80000000LL);
        }
    }
    EXPECT_EQ(VN_SigReadPDF_Open(nullptr, nullptr), nullptr);
    int error = -1;
    EXPECT_EQ(VN_SigReadPDF_Open(folder.Path().c_str(), &error), nullptr) << "a folder";
    EXPECT_EQ(error, VN_SIGREAD_ERR_OPEN);
    // The source is never changed by reading it.
    std::string before = qltest::ReadFile(folder / "main.pdf");
    void* reader = VN_SigReadPDF_Open((folder / "main.pdf").c_str(), nullptr);
    ASSERT_NE(reader, nullptr);
    std::string p = folder / "p";
    EXPECT_EQ(VN_SignPDF_New_OnUserGetObjData(2, nullptr, p.c_str(), p.c_str(), p.c_str(), p.c_str(), reader),
              VN_SIGREAD_OK);
    VN_SigReadPDF_Close(reader);
    EXPECT_EQ(qltest::ReadFile(folder / "main.pdf"), before);
}

TEST(ReaderRefusals, DamageMetAfterOpeningFailsTheEntryWithoutWritingAndStaysFailed) {
    qltest::TestFolder folder;
    // Object 22 (page 2's annotation array) is not read at opening; its entry points 9 bytes
    // into the object.
    std::string path = folder / "late-damage.pdf";
    qltest::WriteFile(path, MoveEntry(MainDocument(false), 22, 9));
    void* reader = VN_SigReadPDF_Open(path.c_str(), nullptr);
    ASSERT_NE(reader, nullptr);
    const std::string p = folder / "p", c = folder / "c", t = folder / "t", a = folder / "a";
    EXPECT_EQ(VN_SignPDF_New_OnUserGetObjData(1, nullptr, p.c_str(), c.c_str(), t.c_str(), a.c_str(), reader),
              VN_SIGREAD_OK);
    int prev = 0;
    EXPECT_EQ(VN_SignPDF_New_OnUserGetObjData(2, &prev, p.c_str(), c.c_str(), t.c_str(), a.c_str(), reader),
              VN_SIGREAD_ERR_DAMAGED);
    EXPECT_EQ(prev, 0);
    for (const std::string& f : {p, c, t, a}) EXPECT_FALSE(qltest::Exists(f)) << f;
    EXPECT_EQ(VN_SignPDF_New_OnUserGetObjData(1, nullptr, p.c_str(), c.c_str(), t.c_str(), a.c_str(), reader),
              VN_SIGREAD_ERR_DAMAGED);
    EXPECT_FALSE(qltest::Exists(p));
    VN_SigReadPDF_Close(reader);
}
