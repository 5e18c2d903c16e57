// Not a test: seals every page of a generated PDF (1,000 pages, 500 MB unless told otherwise;
// pages turned 0, 90, 180, 270 in turn) with a seam seal in one rotation mode, both passes, beside
// `cp` of the same file in the same run, and prints the time per page and the peak memory of the
// process. Each distinct strip is cut once per call and the copies are streamed, so time stays
// near the copy's and peak memory flat in the file size.
//
//   seam_bench [megabytes] [pages] [rotation mode] [folder]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "VN_SigReadPDF.h"
#include "pdfgen/pdfgen_fixtures.h"
#include "pdfgen/seamgen.h"
#include "port/image.h"
#include "port/tempdir.h"

namespace {

// A seal of 30 vertical bands of colour, 600 × 120.
bool WriteSeal(const std::string& path) {
    ql::port::Picture p = ql::port::Picture::Canvas(600, 120, ql::port::kWhite);
    for (int x = 0; x < 600; ++x)
        for (int y = 0; y < 120; ++y)
            p.SetPixel(x, y, {static_cast<uint8_t>(8 * (x / 20)), static_cast<uint8_t>(255 - 8 * (x / 20)), 90});
    return p.SaveGif(path);
}

}  // namespace

int main(int argc, char** argv) {
    const long megabytes = argc > 1 ? std::atol(argv[1]) : 500;
    const int pages = argc > 2 ? std::atoi(argv[2]) : 1000;
    const int rotationMode = argc > 3 ? std::atoi(argv[3]) : 0;
    std::string folder = argc > 4 ? std::string(argv[4]) : ql::port::TempFolder();
    if (folder.empty() || pages < 1) return 2;
    if (folder.back() != '/') folder += '/';
    const std::string source = folder + "seam-source.pdf", prepared = folder + "seam-prepared.pdf",
                      content = folder + "seam-contents.txt", output = folder + "seam-signed.pdf",
                      seal = folder + "seam-seal.gif", copy = folder + "seam-copy.pdf";
    if (!pdfgentest::WriteTurnedPages(source, pages, megabytes) || !WriteSeal(seal)) return 2;
    const long base = pdfgentest::PeakMegabytes();

    auto tc = std::chrono::steady_clock::now();
    if (std::system(("cp '" + source + "' '" + copy + "'").c_str()) != 0) return 2;
    const double cpTime = pdfgentest::SecondsSince(tc);
    std::remove(copy.c_str());

    auto t1 = std::chrono::steady_clock::now();
    int error = 0;
    void* handle = VN_SigReadPDF_Open(source.c_str(), &error);
    if (!handle) {
        std::printf("the reader refused the file: %d\n", error);
        return 2;
    }
    ql::SeamSealRequest rq;
    rq.block.signatureVersion = "V2.1";
    rq.block.rotationMode = rotationMode;
    rq.sourcePath = source;
    rq.preparedPath = prepared;
    rq.sealPicturePath = seal;
    rq.direction = 2;
    rq.anchorX = 580;
    rq.anchorY = 400;
    rq.firstPage = 1;
    rq.lastPage = pages;
    rq.indexPath = folder + "seam-idx";
    rq.palettePath = folder + "seam-pal";
    rq.maskPath = folder + "seam-mask";
    rq.stampText = "Bench-Seal";
    rq.serialText = "SN";
    rq.ownerText = "User@Unit@2030";
    rq.digitalInfoNumber = 1;
    rq.signerName = "Bench";
    rq.signingTime = "20261227120000";
    int b = 0, pass1 = 0;
    {
        ql::SiblingObjectSource reader(handle);
        ql::ListedOptions options;
        pass1 = ql::PrepareSeamSealUpdate(rq, reader, options, b);
    }
    const double prepareTime = pdfgentest::SecondsSince(t1);
    const long afterPrepare = pdfgentest::PeakMegabytes();
    const std::string window = "<" + std::string(12288, '0') + ">";
    FILE* c = std::fopen(content.c_str(), "wb");
    std::fwrite(window.data(), 1, window.size(), c);
    std::fclose(c);
    auto t2 = std::chrono::steady_clock::now();
    const int pass2 = ql::SpliceSeamSealUpdate(rq.block, prepared, content, b, output, ql::WindowForm::Hex);
    const double spliceTime = pdfgentest::SecondsSince(t2);
    VN_SigReadPDF_Close(handle);
    const long peak = pdfgentest::PeakMegabytes();
    const double total = prepareTime + spliceTime;
    std::printf("%ld MB, %d pages, rotation mode %d: pass 1 %d in %.2f s, pass 2 %d in %.2f s; %.3f ms per page\n",
                megabytes, pages, rotationMode, pass1, prepareTime, pass2, spliceTime, 1000.0 * total / pages);
    std::printf("cp of the same file: %.2f s; the seal is %.1f times cp\n", cpTime, cpTime > 0 ? total / cpTime : 0.0);
    std::printf("peak memory: %ld MB (before the passes %ld MB, after pass 1 %ld MB)\n", peak, base, afterPrepare);
    for (const std::string& p : {source, prepared, content, output, seal, rq.indexPath, rq.palettePath, rq.maskPath})
        std::remove(p.c_str());
    return pass1 == 0 && pass2 == 0 ? 0 : 1;
}
