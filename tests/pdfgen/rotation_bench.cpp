// Not a test: both passes of the rotated-page generator over every page of a generated PDF
// (1,000 pages and 500 MB unless told otherwise) whose pages turn 0, 90, 180 and 270 in turn,
// beside cp of the same file in the same run. Prints the time per page and the peak memory; the
// goal is within 8 times cp, peak memory flat in the file size.
//
//   rotation_bench [pages] [megabytes] [folder]      (QL_BENCH_KEEP=1 keeps source and output)
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "VN_SigReadPDF.h"
#include "foundation/options.h"
#include "pdfgen/genoptions.h"
#include "pdfgen/objectsource.h"
#include "pdfgen/pdfgen_fixtures.h"
#include "pdfgen/signgen.h"
#include "port/markup.h"
#include "port/tempdir.h"

int main(int argc, char** argv) {
    const int pages = argc > 1 ? std::atoi(argv[1]) : 1000;
    const long megabytes = argc > 2 ? std::atol(argv[2]) : 500;
    std::string folder = argc > 3 ? std::string(argv[3]) : ql::port::TempFolder();
    if (pages < 1 || megabytes < 1 || folder.empty()) return 2;
    if (folder.back() != '/') folder += '/';
    const std::string source = folder + "rotation-source.pdf", copy = folder + "rotation-copy.pdf",
                      prepared = folder + "rotation-prepared.pdf", content = folder + "rotation-contents.txt",
                      output = folder + "rotation-signed.pdf";
    if (!pdfgentest::WriteTurnedPages(source, pages, megabytes)) return 2;
    pdfgentest::SealFiles seal = pdfgentest::MakeSealFiles(folder, 120, 60, 200, 0, 0);

    // The floor: cp of the same file, now, on the same disk.
    const std::string cp = "cp '" + source + "' '" + copy + "'";
    auto t0 = std::chrono::steady_clock::now();
    if (std::system(cp.c_str()) != 0) return 2;
    const double cpTime = pdfgentest::SecondsSince(t0);
    std::remove(copy.c_str());
    const long base = pdfgentest::PeakMegabytes();

    auto t1 = std::chrono::steady_clock::now();
    int error = 0;
    void* handle = VN_SigReadPDF_Open(source.c_str(), &error);
    if (!handle) {
        std::printf("the reader refused the file: %d\n", error);
        return 2;
    }
    ql::port::Markup options;
    ql::ParseSignOptions(options, "<Params/>");
    ql::SignUpdateRequest rq;
    rq.block.signatureVersion = "V2.1";
    rq.block.rotationMode = 1;
    rq.sourcePath = source;
    rq.firstPage = 1;
    rq.lastPage = pages;
    rq.sealWidth = seal.width;
    rq.sealHeight = seal.height;
    rq.x1 = 100;
    rq.y1 = 100;
    rq.x2 = 220;
    rq.y2 = 160;
    rq.preparedPath = prepared;
    rq.indexPath = seal.index;
    rq.palettePath = seal.palette;
    rq.maskPath = seal.mask;
    rq.stampText = "Bench-Seal";
    rq.serialText = "SN";
    rq.ownerText = "User@Unit@2030";
    rq.digitalInfoNumber = 1;
    rq.signerName = "Bench";
    rq.signingTime = "20261227120000";
    int b = 0, pass1 = 0;
    {
        ql::SiblingObjectSource reader(handle);
        ql::MarkupGeneratorOptions view(options);
        pass1 = ql::PrepareSignUpdate(rq, reader, view, b, ql::SignGenerator::RotatedPages);
    }
    const double prepareTime = pdfgentest::SecondsSince(t1);
    const std::string window = "<" + std::string(12288, '0') + ">";
    FILE* c = std::fopen(content.c_str(), "wb");
    if (!c) return 2;
    std::fwrite(window.data(), 1, window.size(), c);
    std::fclose(c);
    auto t2 = std::chrono::steady_clock::now();
    const int pass2 = ql::SpliceSignUpdate(rq.block, prepared, content, b, output, ql::WindowForm::Hex,
                                           ql::SignGenerator::RotatedPages);
    const double spliceTime = pdfgentest::SecondsSince(t2);
    VN_SigReadPDF_Close(handle);
    const long peak = pdfgentest::PeakMegabytes();
    const double total = prepareTime + spliceTime;
    std::printf("%d pages, %ld MB: cp %.2f s\n", pages, megabytes, cpTime);
    std::printf("pass 1: %d in %.2f s; pass 2: %d in %.2f s; %.3f ms per page; %.2fx cp\n", pass1, prepareTime, pass2,
                spliceTime, 1000.0 * total / pages, cpTime > 0 ? total / cpTime : 0.0);
    std::printf("peak memory: %ld MB (before the passes %ld MB)\n", peak, base);
    // QL_BENCH_KEEP=1 keeps the source and the signed file for a look with the outside tools.
    const bool keep = std::getenv("QL_BENCH_KEEP") && std::strcmp(std::getenv("QL_BENCH_KEEP"), "1") == 0;
    for (const std::string& p : {prepared, content, seal.index, seal.palette, seal.mask}) std::remove(p.c_str());
    if (!keep) {
        std::remove(source.c_str());
        std::remove(output.c_str());
    }
    return pass1 == 0 && pass2 == 0 ? 0 : 1;
}
