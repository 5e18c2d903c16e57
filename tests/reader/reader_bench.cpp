// Benchmark of the PDF object reader: opens generated 2,000-page PDFs and dumps every page
// (page, catalog, trailer, annotation array), reporting the time and the peak memory of each
// run. The runs differ only in the size of every page's content stream, so a flat peak shows
// that the handle holds no stream data. Not a test: run build/tests/reader_bench [folder].
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "VN_SigReadPDF.h"

namespace {

constexpr int kPages = 2000;

// Writes a PDF of kPages pages, each with its own content stream of `streamBytes` bytes and
// an indirect annotation array, straight to the file.
bool WriteDocument(const std::string& path, size_t streamBytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::vector<long long> offsets;
    long long at = 0;
    auto put = [&](const std::string& s) {
        std::fwrite(s.data(), 1, s.size(), f);
        at += static_cast<long long>(s.size());
    };
    auto begin = [&](int number) {
        if (static_cast<int>(offsets.size()) <= number) offsets.resize(number + 1, -1);
        offsets[number] = at;
        put(std::to_string(number) + " 0 obj\n");
    };
    put("%PDF-1.7\n");
    // 1 catalog, 2 page root; page i: object 3 + 4i page, +1 content, +2 annots array, +3 annot.
    begin(1);
    put("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    begin(2);
    std::string kids;
    for (int i = 0; i < kPages; ++i) kids += std::to_string(3 + 4 * i) + " 0 R ";
    put("<< /Type /Pages /Count " + std::to_string(kPages) + " /MediaBox [ 0 0 612 792 ] /Kids [ " + kids +
        "] >>\nendobj\n");
    std::string data(streamBytes, ' ');
    for (size_t k = 0; k + 12 < streamBytes; k += 13) data.replace(k, 12, "0 0 m 9 9 l ");
    for (int i = 0; i < kPages; ++i) {
        int p = 3 + 4 * i;
        begin(p);
        put("<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(p + 1) + " 0 R /Annots " +
            std::to_string(p + 2) + " 0 R >>\nendobj\n");
        begin(p + 1);
        put("<< /Length " + std::to_string(data.size()) + " >>\nstream\n");
        put(data);
        put("\nendstream\nendobj\n");
        begin(p + 2);
        put("[ " + std::to_string(p + 3) + " 0 R ]\nendobj\n");
        begin(p + 3);
        put("<< /Type /Annot /Subtype /Text /Rect [ 0 0 10 10 ] /Contents (note) >>\nendobj\n");
    }
    long long xref = at;
    put("xref\n0 " + std::to_string(offsets.size()) + "\n0000000000 65535 f \n");
    char line[32];
    for (size_t n = 1; n < offsets.size(); ++n) {
        std::snprintf(line, sizeof line, "%010lld 00000 n \n", offsets[n]);
        put(line);
    }
    put("trailer\n<< /Size " + std::to_string(offsets.size()) + " /Root 1 0 R >>\nstartxref\n" +
        std::to_string(xref) + "\n%%EOF\n");
    return std::fclose(f) == 0;
}

// In a child process (so the peak memory is the reader's alone): open, dump every page, close.
bool Run(const std::string& pdf, const std::string& folder, double& seconds, long& peakKiB) {
    pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        std::string page = folder + "p", catalog = folder + "c", trailer = folder + "t",
                    annots = folder + "a";
        void* reader = VN_SigReadPDF_Open(pdf.c_str(), nullptr);
        if (!reader) ::_exit(2);
        for (int n = 1; n <= kPages; ++n) {
            int prev = 0;
            if (VN_SignPDF_New_OnUserGetObjData(n, &prev, page.c_str(), catalog.c_str(), trailer.c_str(),
                                                annots.c_str(), reader) != VN_SIGREAD_OK)
                ::_exit(3);
        }
        VN_SigReadPDF_Close(reader);
        ::_exit(0);
    }
    auto start = std::chrono::steady_clock::now();
    int status = 0;
    struct rusage usage {};
    if (::wait4(child, &status, 0, &usage) != child) return false;
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    peakKiB = usage.ru_maxrss;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string folder = argc > 1 ? argv[1] : "/tmp";
    if (folder.back() != '/') folder += '/';
    std::printf("%-14s %12s %10s %12s\n", "stream bytes", "file MiB", "seconds", "peak KiB");
    bool ok = true;
    for (size_t streamBytes : {size_t{256}, size_t{16} << 10, size_t{128} << 10}) {
        std::string pdf = folder + "reader_bench_" + std::to_string(streamBytes) + ".pdf";
        if (!WriteDocument(pdf, streamBytes)) {
            std::fprintf(stderr, "cannot write %s\n", pdf.c_str());
            return 1;
        }
        FILE* f = std::fopen(pdf.c_str(), "rb");
        std::fseek(f, 0, SEEK_END);
        double mib = static_cast<double>(std::ftell(f)) / (1 << 20);
        std::fclose(f);
        double seconds = 0;
        long peak = 0;
        bool done = Run(pdf, folder, seconds, peak);
        ok = ok && done;
        std::printf("%-14zu %12.1f %10.3f %12ld%s\n", streamBytes, mib, seconds, peak, done ? "" : "  FAILED");
        std::remove(pdf.c_str());
    }
    for (const char* name : {"p", "c", "t", "a"}) std::remove((folder + name).c_str());
    return ok ? 0 : 1;
}
