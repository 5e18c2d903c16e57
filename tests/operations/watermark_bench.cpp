// Not a test: the host side of scripts/bench-watermark.sh, through the public headers only.
//   make PAGES OUT     a PDF of PAGES pages (each with a little text), written in pieces
//   dump SRC DIR       the reader alone: VN_SignPDF_New_OnUserGetObjData for every page once
//                      (what the range exports ask of it), into dumps under DIR
//   pic2 SRC OUT / picex SRC OUT
//                      VN_SignPDF_New_AddWaterMarkByPic2 (centred) or …Ex on every page
// Each opens the reader's handle before its timed part and prints that part's wall time in
// seconds.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "VN_SigReadPDF.h"
#include "operations/bench_host.h"
#include "quillora/Quillora.h"

namespace {

int Make(int pages, const char* out) {
    std::ofstream o(out, std::ios::binary);
    long long at = 0;
    std::vector<long long> offsets(static_cast<size_t>(3 + 2 * pages), 0);
    auto put = [&](int number, const std::string& body) {
        offsets[static_cast<size_t>(number)] = at;
        std::string text = std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
        o << text;
        at += static_cast<long long>(text.size());
    };
    const std::string head = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    o << head;
    at = static_cast<long long>(head.size());
    put(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int p = 0; p < pages; ++p) kids += std::to_string(3 + 2 * p) + " 0 R ";
    put(2, "<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(pages) + " >>");
    for (int p = 0; p < pages; ++p) {
        const int page = 3 + 2 * p;
        put(page, "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 612 792 ] /Contents " + std::to_string(page + 1) +
                      " 0 R /Resources << >> >>");
        const std::string content = "0.5 g 50 700 500 40 re f\n";
        put(page + 1, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    const long long xref = at;
    o << "xref\n0 " << offsets.size() << "\n0000000000 65535 f \n";
    char row[32];
    for (size_t i = 1; i < offsets.size(); ++i) {
        std::snprintf(row, sizeof row, "%010lld 00000 n \n", offsets[i]);
        o << row;
    }
    o << "trailer\n<< /Size " << offsets.size() << " /Root 1 0 R >>\nstartxref\n" << xref << "\n%%EOF\n";
    return o ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "make" && argc == 4) return Make(std::atoi(argv[2]), argv[3]);
    if ((cmd == "dump" || cmd == "pic2" || cmd == "picex") && argc == 4) {
        int err = 0;
        void* h = VN_SigReadPDF_Open(argv[2], &err);
        if (!h) return 1;
        VN_SigReadPDF_Facts facts{};
        VN_SigReadPDF_GetFacts(h, &facts);
        const int pages = facts.nPageCount;
        int rc = 0;
        double took = 0;
        if (cmd == "dump") {
            const std::string d = std::string(argv[3]) + "/";
            const std::string page = d + "page", catalog = d + "catalog", trailer = d + "trailer", annots = d + "annots";
            auto start = std::chrono::steady_clock::now();
            for (int p = 1; p <= pages && rc == 0; ++p) {
                // As the exports do: each page's dumps are new files (the reader replaces an
                // existing file through a copy renamed over it, which costs a flush).
                for (const std::string* f : {&page, &catalog, &trailer, &annots}) std::remove(f->c_str());
                int prev = 0;
                rc = VN_SignPDF_New_OnUserGetObjData(p, &prev, page.c_str(), catalog.c_str(), trailer.c_str(),
                                                     annots.c_str(), h);
            }
            took = benchhost::Seconds(start);
            for (const std::string* f : {&page, &catalog, &trailer, &annots}) std::remove(f->c_str());
        } else {
            const std::string gif = benchhost::WriteGif(argv[3]);
            auto start = std::chrono::steady_clock::now();
            rc = cmd == "pic2" ? VN_SignPDF_New_AddWaterMarkByPic2(gif.c_str(), argv[2], argv[3], 300, 400, 0.5f, 1,
                                                                   pages, 0, h, 1, 0)
                               : VN_SignPDF_New_AddWaterMarkByPicEx(gif.c_str(), argv[2], argv[3], 300, 400, 0.5f, 1,
                                                                    pages, 4.0f, h);
            took = benchhost::Seconds(start);
            std::remove(gif.c_str());
        }
        VN_SigReadPDF_Close(h);
        std::printf("%.3f\n", took);
        return rc == 0 ? 0 : 1;
    }
    std::fprintf(stderr, "usage: %s make PAGES OUT | dump SRC DIR | pic2 SRC OUT | picex SRC OUT\n", argv[0]);
    return 2;
}
