// The linearization test over raw byte layouts: keyword positions, block overlaps, short files.
#include <gtest/gtest.h>

#include "pdfgen/linearized.h"
#include "support/testenv.h"

namespace {

struct Case {
    const char* name;
    std::string bytes;
    // 2 stands for a classic trailer in the tail and wins even when the head is linearized; 1 for
    // a linearized head without such a tail; 0 for neither.
    int expected;
};

std::string Filler(size_t n, char c = 'x') { return std::string(n, c); }

TEST(LinearizationTest, AnswersByHeadAndTail) {
    qltest::TestFolder dir;
    qltest::ScopedSettings settings(dir.Path());
    const std::string tailTrailer = "trailer\n<< /Size 3 >>\nstartxref\n9\n%%EOF\n";
    const std::string tailStream = Filler(300) + "startxref\n9\n%%EOF\n";
    // The filler is 1019 bytes, so the ten letters sit at offsets 1019 to 1028: "Linea" ends the
    // first 1024 bytes and "rized" begins the next. The second filler keeps the endobj beyond
    // offset 2048, well after the keyword.
    std::string split = Filler(1024 - 5) + "Linearized" + Filler(1200) + "1 0 obj endobj" + tailStream;
    // The NUL case passes the length 10 (nine characters and the NUL), because a plain literal
    // would end at the NUL. The short linearized file is 38 bytes and does contain the word
    // trailer, yet answers 1, not 2.
    std::vector<Case> cases = {
        {"linearized, stream tail", "%PDF-1.5\n1 0 obj << /Linearized 1 >> endobj\n" + tailStream, 1},
        {"linearized, classic tail", "%PDF-1.5\n1 0 obj << /Linearized 1 >> endobj\n" + Filler(300) + tailTrailer, 2},
        {"not linearized, classic tail", "%PDF-1.4\n1 0 obj << >> endobj\n" + Filler(300) + tailTrailer, 2},
        {"not linearized, stream tail", "%PDF-1.4\n1 0 obj << >> endobj\n" + tailStream, 0},
        {"keyword cut by the block boundary", split, 1},
        {"Linearized after the first endobj", "%PDF-1.4\n1 0 obj endobj\n" + Filler(2000) + "Linearized" + tailStream, 0},
        {"NUL before the keyword hides it in that block",
         std::string("%PDF-1.5\n\0", 10) + "Linearized endobj" + tailStream, 0},
        {"short file, linearized (tail unreadable)", "%PDF 1 0 obj Linearized endobj trailer", 1},
        {"short file, not linearized", "%PDF 1 0 obj endobj trailer", 0},
        {"empty file", "", 0},
    };
    for (const Case& c : cases) {
        std::string path = dir / "f.pdf";
        qltest::WriteFile(path, c.bytes);
        EXPECT_EQ(ql::IsFileLinearized(path.c_str()), c.expected) << c.name;
    }
    // A file that cannot be opened answers 0, the same as a readable file that is not linearized,
    // so the result alone cannot tell them apart.
    EXPECT_EQ(ql::IsFileLinearized((dir / "missing.pdf").c_str()), 0);
}

TEST(LinearizationTest, QpdfLinearizedFiles) {
    qltest::TestFolder dir;
    qltest::ScopedSettings settings(dir.Path());
    std::string plain = dir / "plain.pdf", lin = dir / "lin.pdf", linStream = dir / "lins.pdf";
    ASSERT_EQ(qltest::RunCommand("qpdf --empty --pages " + qltest::CorpusDir() +
                                 "001-trivial_minimal-document.pdf -- " + plain),
              0);
    ASSERT_EQ(qltest::RunCommand("qpdf --linearize " + plain + " " + lin), 0);
    ASSERT_EQ(qltest::RunCommand("qpdf --linearize --object-streams=generate " + plain + " " + linStream), 0);
    // qpdf ends a linearized file with a classic trailer unless it writes object streams.
    EXPECT_EQ(ql::IsFileLinearized(lin.c_str()), 2);
    EXPECT_EQ(ql::IsFileLinearized(linStream.c_str()), 1);
    // The plain file was never linearized and still gives 2, so 2 must not be read as proof of
    // linearization.
    EXPECT_EQ(ql::IsFileLinearized(plain.c_str()), 2);
}

}  // namespace
