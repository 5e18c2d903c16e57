// The newer picture watermarks in eight host threads at once over one source: every call answers
// 0 and writes the very bytes a call alone writes (the update holds no date or random value), and
// no work file stays behind.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "VN_SigReadPDF.h"
#include "pdfgen/basepdf.h"
#include "quillora/Quillora.h"
#include "seal/gifbuilder.h"
#include "support/pdfcheck.h"
#include "support/testenv.h"

namespace {

// Each value is a palette index chosen by column, since i % 32 is the column in a row of 32:
// columns 0 to 15 get 0 and columns 16 to 31 get 1. Pixel 40, for example, is row 1, column 8, and
// gets 0.
std::string Gif() {
    std::vector<uint8_t> px;
    for (int i = 0; i < 32 * 16; ++i) px.push_back(static_cast<uint8_t>(i % 32 < 16 ? 0 : 1));
    gifbuild::GifBuilder b;
    b.Screen(32, 16, {{0, 255, 0}, {255, 0, 0}, {0, 0, 255}, {0, 0, 0}});
    b.Gce(0).Image(32, 16, px, 2).Trailer();
    return b.Bytes();
}

// One export on its own reader handle: 0 done.
int Mark(int kind, const std::string& gif, const std::string& src, const std::string& out) {
    void* reader = VN_SigReadPDF_Open(src.c_str(), nullptr);
    if (!reader) return -1;
    // Kind 0 and kind 1 each pick their own entry, and every other value falls through to
    // VN_SignPDF_New_AddWaterMarkByPic. All three take the open reader as well as the source path.
    int rc = kind == 0 ? VN_SignPDF_New_AddWaterMarkByPic2(gif.c_str(), src.c_str(), out.c_str(), 300, 400, 0.5f, 1,
                                                           3, 0, reader, 1, 0)
             : kind == 1 ? VN_SignPDF_New_AddWaterMarkByPicEx(gif.c_str(), src.c_str(), out.c_str(), 100, 100, 0.5f,
                                                              1, 3, 2.0f, reader)
                         : VN_SignPDF_New_AddWaterMarkByPic(gif.c_str(), src.c_str(), out.c_str(), 50, 50, 0.5f, 2,
                                                            1.0f, reader);
    // The answer is held in rc first, so the handle is closed after a refused export too, and not
    // before the export has finished with it.
    VN_SigReadPDF_Close(reader);
    return rc;
}

TEST(WatermarkThreads, EightHostsMarkOneSourceAtOnce) {
    qltest::TestFolder folder, tmp;
    // Settings and TMPDIR are shared by the whole process, so both are in place before the first
    // thread starts.
    qltest::ScopedSettings settings(folder.Path(), {{"SiblingFolder", qltest::OutDir()}});
    qltest::ScopedEnv tmpdir("TMPDIR", tmp.Path());
    const std::string src = folder / "src.pdf", gif = folder / "pic.gif";
    pdfgentest::WriteBasePdf(src, {0, 90, 180});
    qltest::WriteFile(gif, Gif());
    std::string expected[3];
    for (int kind = 0; kind < 3; ++kind) {
        const std::string alone = folder / ("alone" + std::to_string(kind) + ".pdf");
        // A failed lone call ends the test here, because the threads would have no valid bytes to
        // compare with.
        ASSERT_EQ(Mark(kind, gif, src, alone), 0);
        std::string report;
        EXPECT_TRUE(qltest::QpdfCheck(alone, &report)) << report;
        expected[kind] = qltest::ReadFile(alone);
    }
    constexpr int kThreads = 8, kCalls = 6;
    std::atomic<int> failures{0}, mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it. The rest is captured by
        // reference, which holds because the threads are joined before those locals go away.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kCalls; ++i) {
                // Thread 0 runs kinds 0, 1, 2, 0, 1, 2 while thread 1 starts at 1, so different
                // entries overlap. Over the 48 calls each kind runs 16 times.
                const int kind = (t + i) % 3;
                const std::string out = folder / ("out-" + std::to_string(t) + "-" + std::to_string(i) + ".pdf");
                // A failed call counts once, as a failure; its output is not read or compared.
                if (Mark(kind, gif, src, out) != 0)
                    ++failures;
                else if (qltest::ReadFile(out) != expected[kind])
                    ++mismatches;
            }
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(mismatches.load(), 0);
    // The listing is taken after the joins, when no call can still hold a work file. Sources and
    // results live in the other folder, so an entry found here was left by a call.
    EXPECT_TRUE(qltest::ListFolder(tmp.Path()).empty());
}

}  // namespace
