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

// A 16 x 16 GIF89a of two colours (literal LZW codes), index 0 transparent.
std::string WriteGif(const std::string& near) {
    std::string gif = std::string("GIF89a\x10\x00\x10\x00\x80\x00\x00", 13) + std::string("\xFF\x00\x00\x00\x00\xFF", 6);
    gif += std::string("\x21\xF9\x04\x01\x00\x00\x00\x00", 8);
    gif += std::string("\x2C\x00\x00\x00\x00\x10\x00\x10\x00\x00\x02", 11);
    // Minimum code size 2: clear (4), then one literal per pixel at 3 bits, a clear before the
    // table would grow past 3 bits, and the end code (5).
    std::vector<int> codes = {4};
    int sinceClear = 0;
    for (int i = 0; i < 256; ++i) {
        if (sinceClear == 2) {  // entries 6 and 7 made: a third literal would widen the codes
            codes.push_back(4);
            sinceClear = 0;
        }
        codes.push_back((i / 16 + i % 16) % 2);
        ++sinceClear;
    }
    codes.push_back(5);
    std::string data;
    unsigned acc = 0;
    int bits = 0;
    for (int c : codes) {
        acc |= static_cast<unsigned>(c) << bits;
        bits += 3;
        while (bits >= 8) {
            data += static_cast<char>(acc & 0xFF);
            acc >>= 8;
            bits -= 8;
        }
    }
    if (bits > 0) data += static_cast<char>(acc & 0xFF);
    for (size_t i = 0; i < data.size(); i += 255) {
        const std::string block = data.substr(i, 255);
        gif += static_cast<char>(block.size());
        gif += block;
    }
    gif += std::string("\x00\x3B", 2);
    const std::string path = near + ".gif";
    std::ofstream(path, std::ios::binary) << gif;
    return path;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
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
            took = Seconds(start);
            for (const std::string* f : {&page, &catalog, &trailer, &annots}) std::remove(f->c_str());
        } else {
            const std::string gif = WriteGif(argv[3]);
            auto start = std::chrono::steady_clock::now();
            rc = cmd == "pic2" ? VN_SignPDF_New_AddWaterMarkByPic2(gif.c_str(), argv[2], argv[3], 300, 400, 0.5f, 1,
                                                                   pages, 0, h, 1, 0)
                               : VN_SignPDF_New_AddWaterMarkByPicEx(gif.c_str(), argv[2], argv[3], 300, 400, 0.5f, 1,
                                                                    pages, 4.0f, h);
            took = Seconds(start);
            std::remove(gif.c_str());
        }
        VN_SigReadPDF_Close(h);
        std::printf("%.3f\n", took);
        return rc == 0 ? 0 : 1;
    }
    std::fprintf(stderr, "usage: %s make PAGES OUT | dump SRC DIR | pic2 SRC OUT | picex SRC OUT\n", argv[0]);
    return 2;
}
