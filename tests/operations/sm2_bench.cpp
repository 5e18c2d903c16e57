// Not a test: the GM window writer (through the driver fake, data modes 2 and 0) and the Merge
// export on generated PDFs, each beside `cp` of the same file in the same run, with the wall time
// and the peak memory of each step measured in a child process of its own.
//
//   sm2_bench [megabytes ...]      (default: 100 500; the files go to $TMPDIR or /tmp)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "VN_SigReadPDF.h"
#include "certs/keyfixtures.h"
#include "foundation/base64.h"
#include "foundation/options.h"
#include "operations/sm2sign_support.h"
#include "pdfgen/pdfgen_fixtures.h"
#include "pdfgen/signgen.h"
#include "port/markup.h"
#include "quillora/Quillora.h"
#include "signers/sm2driverwindow.h"

namespace {

struct Measure {
    int rc = -1;
    double seconds = 0;
    long peakMb = 0;
};

// Runs `step` in a child process: its answer, wall time and peak resident memory.
Measure InChild(const std::function<int()>& step) {
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) _exit(step() & 0xFF);
    int status = 0;
    rusage u{};
    wait4(pid, &status, 0, &u);
    Measure m;
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    m.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    m.peakMb = u.ru_maxrss / 1024;
    return m;
}

void Print(const char* what, const Measure& m, const Measure& cp) {
    std::printf("  %-28s rc %3d  %7.2f s  (%.2f x cp)  peak %5ld MB\n", what, m.rc, m.seconds,
                cp.seconds > 0 ? m.seconds / cp.seconds : 0.0, m.peakMb);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<long> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atol(argv[i]));
    if (sizes.empty()) sizes = {100, 500};
    sm2test::Sm2World world;  // driver fake over an SM2 key, settings, seal
    const std::string dir = world.folder.Path();
    for (long mb : sizes) {
        std::printf("%ld MB\n", mb);
        std::string source = dir + "big.pdf", copy = dir + "big-copy.pdf", prepared = dir + "big-prepared.pdf",
                    side = dir + "big-side", merged = dir + "big-merged.pdf", window = dir + "big-window";
        if (!pdfgentest::WriteLargePdf(source, mb)) return 2;
        Measure cp = InChild([&] { return std::system(("cp '" + source + "' '" + copy + "'").c_str()); });
        Print("cp", cp, cp);
        for (int mode : {2, 0}) {
            ql::port::Markup options;
            if (!world.PrepareFrom(source, prepared, options)) return 2;
            std::string offset = ql::OptionText(options, "nPrevXrefPos"), re = ql::OptionText(options, "byteRangeEnd"),
                        r1 = ql::OptionText(options, "byteRect1");
            long long data = std::atoll(offset.c_str()) - 12299;
            Measure w = InChild([&] {
                return ql::WriteSM2DataByDriver(side.c_str(), prepared.c_str(), std::atoll(offset.c_str()), re.c_str(),
                                                sm2test::kPin, r1.c_str(), mode, static_cast<int>(data));
            });
            Print(mode == 2 ? "WriteSM2DataEx, mode 2" : "WriteSM2DataEx, mode 0", w, cp);
        }
        // The Merge of an SM2 first phase: a GM text and a window file made elsewhere.
        std::string gm = "/GMSignature(" + ql::Base64EncodeString(std::string(71, '\x30'));
        std::string options = "<Params><SM2>1</SM2><SM2Sign>" + gm + "</SM2Sign></Params>";
        FILE* f = std::fopen(window.c_str(), "wb");
        std::string bytes = "<" + std::string(12288, '0') + ">";
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        Measure m = InChild([&] {
            int err = 0;
            void* reader = VN_SigReadPDF_Open(source.c_str(), &err);
            int rc = VN_SignPDF_New_MergeMutiSignature(source.c_str(), merged.c_str(), window.c_str(), world.seal.c_str(),
                                                       300, 400, 1, 1, 0, reader, 0, nullptr, "seal-Bench", "Bench@Unit@1",
                                                       "info2", "Bench", sm2test::kSignTime, 1, options.c_str());
            VN_SigReadPDF_Close(reader);
            return rc;
        });
        Print("Merge (reader open included)", m, cp);
        int err = 0;
        void* reader = VN_SigReadPDF_Open(source.c_str(), &err);
        Measure open = InChild([&] {
            void* again = VN_SigReadPDF_Open(source.c_str(), &err);
            VN_SigReadPDF_Close(again);
            return again ? 0 : 1;
        });
        Print("  of which the reader's open", open, cp);
        Measure alone = InChild([&] {
            return VN_SignPDF_New_MergeMutiSignature(source.c_str(), merged.c_str(), window.c_str(), world.seal.c_str(),
                                                     300, 400, 1, 1, 0, reader, 0, nullptr, "seal-Bench", "Bench@Unit@1",
                                                     "info2", "Bench", sm2test::kSignTime, 1, options.c_str());
        });
        VN_SigReadPDF_Close(reader);
        Print("Merge (reader opened before)", alone, cp);
        if (std::getenv("QL_BENCH_LOG")) std::printf("%s\n", world.Logs().c_str());
        for (const std::string& p : {source, copy, prepared, side, merged, window}) std::remove(p.c_str());
    }
    return 0;
}
