// Not a test: the host side of scripts/bench-delete.sh, through the public headers only.
//   annotate SRC OUT      SRC (a one-page file of scripts/bench-common.sh's make_pdf) with an
//                         update that gives page 1 a seal widget (7), listed in the AcroForm, and a
//                         watermark (8)
//   prepare SRC           the older interface's work files of page 1 and the AcroForm (printed:
//                         the source's previous offset)
//   delseal-old SRC PREV  VN_SignPDF_DelSeal of widget 7 over those work files
//   delseal SRC OUT / delwatermark SRC OUT / watermark SRC OUT / watermarkfy SRC OUT
//                         the newer export with a reader handle opened before the timed part;
//                         prints the export's own wall time in seconds (the watermarks put a
//                         small GIF (benchhost::WriteGif) beside OUT onto page 1)
//   watermark-old SRC OUT PREV
//                         VN_SignPDF_AddWaterMarkByPic on page 1 over the work files of prepare
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "VN_SigReadPDF.h"
#include "operations/bench_host.h"
#include "quillora/Quillora.h"

namespace {

int Annotate(const char* src, const char* out) {
    std::ifstream in(src, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    std::string pdf = all.str();
    size_t sx = pdf.rfind("startxref");
    if (sx == std::string::npos) return 1;
    long prev = std::atol(pdf.c_str() + sx + 9);
    std::ofstream o(out, std::ios::binary);
    o << pdf;
    long long at = static_cast<long long>(pdf.size());
    std::string objects[] = {
        "1 0 obj\n<< /Type /Catalog /Pages 2 0 R /AcroForm 9 0 R >>\nendobj\n",
        "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /XObject << /Im1 5 0 R >> "
        "/Font << /F1 6 0 R >> >> /Contents 4 0 R /Annots [7 0 R 8 0 R] >>\nendobj\n",
        "7 0 obj\n<< /Type /Annot /Subtype /Widget /FT /Sig /T (seal) /Rect [100 100 200 200] /P 3 0 R >>\nendobj\n",
        "8 0 obj\n<< /Type /Annot /Subtype /Watermark /Rect [0 0 595 842] /P 3 0 R >>\nendobj\n",
        "9 0 obj\n<< /Fields [7 0 R] /SigFlags 3 >>\nendobj\n"};
    int numbers[] = {1, 3, 7, 8, 9};
    long long offsets[5];
    for (int i = 0; i < 5; ++i) {
        offsets[i] = at;
        o << objects[i];
        at += static_cast<long long>(objects[i].size());
    }
    o << "xref\n";
    for (int i = 0; i < 5; ++i) {
        char row[64];
        std::snprintf(row, sizeof row, "%d 1\n%010lld 00000 n \n", numbers[i], offsets[i]);
        o << row;
    }
    o << "trailer\n<< /Size 10 /Root 1 0 R /Prev " << prev << " >>\nstartxref\n" << at << "\n%%EOF\n";
    return o ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "annotate" && argc == 4) return Annotate(argv[2], argv[3]);
    if (cmd == "prepare" && argc == 3) {
        int err = 0, prev = 0;
        void* h = VN_SigReadPDF_Open(argv[2], &err);
        if (!h) return 1;
        int rc = VN_SigReadPDF_PreparePlainDumps(h, 1, &prev);
        VN_SigReadPDF_PrepareAcroForm(h);
        VN_SigReadPDF_Close(h);
        std::printf("%d\n", prev);
        return rc == VN_SIGREAD_OK ? 0 : 1;
    }
    if (cmd == "delseal-old" && argc == 4) {
        if (VN_SignPDF_InitParam(argv[2], "", "", "", std::atoi(argv[3]), 1, "") != 1) return 1;
        return VN_SignPDF_DelSeal(7, 1, 1) == 1 ? 0 : 1;
    }
    if ((cmd == "addcomment" || cmd == "addcommentnormal" || cmd == "addrewritecomment") && argc == 4) {
        int err = 0;
        void* h = VN_SigReadPDF_Open(argv[2], &err);
        if (!h) return 1;
        CommentRecord r{};
        r.nPage = 1;
        r.fLeft = r.fBottom = 100;
        r.fRight = r.fTop = 200;
        std::snprintf(r.szContents, sizeof r.szContents, "comment");
        QlHostArray records{&r, 1, 1, 0, 0};
        QlHostArray none{nullptr, 0, 0, 0, 0};
        auto start = std::chrono::steady_clock::now();
        int rc = cmd == "addcomment" ? VN_SignPDF_New_AddComment(argv[2], argv[3], &records, h)
                 : cmd == "addcommentnormal"
                     ? VN_SignPDF_New_AddCommentNormal(argv[2], argv[3], "comment", 100, 100, 200, 200, 200, 200, 300,
                                                       300, "bench", 1, h)
                     : VN_SignPDF_New_AddRewriteComment(argv[2], argv[3], &records, &none, h);
        double took = benchhost::Seconds(start);
        VN_SigReadPDF_Close(h);
        std::printf("%.3f\n", took);
        return rc == 0 ? 0 : 1;
    }
    if ((cmd == "watermark" || cmd == "watermarkfy") && argc == 4) {
        const std::string gif = benchhost::WriteGif(argv[3]);
        int err = 0;
        void* h = VN_SigReadPDF_Open(argv[2], &err);
        if (!h) return 1;
        auto start = std::chrono::steady_clock::now();
        int rc = cmd == "watermark"
                     ? VN_SignPDF_New_AddWaterMarkByPic(gif.c_str(), argv[2], argv[3], 100, 100, 0.5f, 1, 10.0f, h)
                     : VN_SignPDF_New_AddWaterMarkByPic_Fy(gif.c_str(), argv[2], argv[3], 100, 100, 0.5f, 1, 100, 100,
                                                           h);
        double took = benchhost::Seconds(start);
        VN_SigReadPDF_Close(h);
        std::remove(gif.c_str());
        std::printf("%.3f\n", took);
        return rc == 0 ? 0 : 1;
    }
    if (cmd == "watermark-old" && argc == 5) {
        const std::string gif = benchhost::WriteGif(argv[3]);
        if (VN_SignPDF_InitParam(argv[2], argv[3], gif.c_str(), "", std::atoi(argv[4]), 1, "") != 1) return 1;
        int rc = VN_SignPDF_AddWaterMarkByPic2(100, 100, 0.5f, 1, 10.0f);
        std::remove(gif.c_str());
        return rc == 1 ? 0 : 1;
    }
    if ((cmd == "delseal" || cmd == "delwatermark") && argc == 4) {
        int err = 0;
        void* h = VN_SigReadPDF_Open(argv[2], &err);
        if (!h) return 1;
        auto start = std::chrono::steady_clock::now();
        int rc = cmd == "delseal" ? VN_SignPDF_New_DelSeal(argv[2], argv[3], 7, 1, 1, h)
                                  : VN_SignPDF_New_DelWaterMark(argv[2], argv[3], 1, 1, h);
        double took = benchhost::Seconds(start);
        VN_SigReadPDF_Close(h);
        std::printf("%.3f\n", took);
        return rc == 0 ? 0 : 1;
    }
    std::fprintf(stderr, "usage: %s annotate SRC OUT | prepare SRC | delseal-old SRC PREV | delseal SRC OUT | "
                         "delwatermark SRC OUT | watermark SRC OUT | watermarkfy SRC OUT | watermark-old SRC OUT PREV | "
                         "addcomment SRC OUT | addcommentnormal SRC OUT | addrewritecomment SRC OUT\n", argv[0]);
    return 2;
}
