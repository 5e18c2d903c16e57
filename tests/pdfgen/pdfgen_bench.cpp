// Not a test: prepares and splices a generated large PDF (200 MB unless told otherwise) and
// prints the time of each pass and the peak memory of the process. The copies are streamed and
// the update is built in memory, so peak memory stays flat whatever the file size.
//
//   pdfgen_bench [megabytes] [folder]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "VN_SigReadPDF.h"
#include "foundation/options.h"
#include "pdfgen/pdfgen_fixtures.h"
#include "pdfgen/signgen.h"
#include "port/markup.h"
#include "port/tempdir.h"

// Exit code 2 means the benchmark could not be set up, 1 that a pass failed or memory went over
// the limit, and 0 that both passes returned 0 within it.
int main(int argc, char** argv) {
    long megabytes = argc > 1 ? std::atol(argv[1]) : 200;
    std::string folder = argc > 2 ? std::string(argv[2]) : ql::port::TempFolder();
    if (folder.empty()) return 2;
    if (folder.back() != '/') folder += '/';
    std::string source = folder + "bench-source.pdf", prepared = folder + "bench-prepared.pdf",
                content = folder + "bench-contents.txt", output = folder + "bench-signed.pdf";
    auto t0 = std::chrono::steady_clock::now();
    if (!pdfgentest::WriteLargePdf(source, megabytes)) return 2;
    std::printf("source: %ld MB written in %.2f s (peak %ld MB)\n", megabytes, pdfgentest::SecondsSince(t0), pdfgentest::PeakMegabytes());
    // The first two 200s are the width and height in pixels, the third is the red value.
    pdfgentest::SealFiles seal = pdfgentest::MakeSealFiles(folder, 200, 200, 200, 0, 0);
    // The peak is a high-water mark that never falls, so it is read once the fixtures exist; later
    // growth then belongs to the passes.
    long base = pdfgentest::PeakMegabytes();

    // The clock starts before the reader opens the source, so the time of pass 1 includes opening
    // the file and parsing the options.
    auto t1 = std::chrono::steady_clock::now();
    int error = 0;
    void* handle = VN_SigReadPDF_Open(source.c_str(), &error);
    if (!handle) {
        std::printf("the reader refused the file: %d\n", error);
        return 2;
    }
    ql::port::Markup options;
    ql::ParseSignOptions(options, "<Params/>");
    // Handed to both passes: PrepareSignUpdate leaves its result here and SpliceSignUpdate takes
    // it, so it must not change in between.
    int b = 0;
    ql::SignUpdateRequest rq;
    rq.block.signatureVersion = "V2.1";
    rq.sourcePath = source;
    rq.sealWidth = seal.width;
    rq.sealHeight = seal.height;
    rq.x1 = rq.y1 = 100;
    rq.x2 = rq.y2 = 300;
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
    int pass1 = 0;
    {
        // The reader works on the open handle, so this block ends its life before
        // VN_SigReadPDF_Close.
        ql::SiblingObjectSource reader(handle);
        ql::MarkupGeneratorOptions view(options);
        pass1 = ql::PrepareSignUpdate(rq, reader, view, b);
    }
    double prepareTime = pdfgentest::SecondsSince(t1);
    long afterPrepare = pdfgentest::PeakMegabytes();
    // A well-formed window: the splice does not care what it signs.
    std::string window = "<" + std::string(12288, '0') + ">";
    FILE* c = std::fopen(content.c_str(), "wb");
    std::fwrite(window.data(), 1, window.size(), c);
    std::fclose(c);
    auto t2 = std::chrono::steady_clock::now();
    int pass2 = ql::SpliceSignUpdate(rq.block, prepared, content, b, output, ql::WindowForm::Hex);
    double spliceTime = pdfgentest::SecondsSince(t2);
    VN_SigReadPDF_Close(handle);
    long peak = pdfgentest::PeakMegabytes();
    std::printf("pass 1: %d in %.2f s; pass 2: %d in %.2f s\n", pass1, prepareTime, pass2, spliceTime);
    std::printf("peak memory: %ld MB (before the passes %ld MB, after pass 1 %ld MB)\n", peak, base, afterPrepare);
    for (const std::string& p : {source, prepared, content, output, seal.index, seal.palette, seal.mask})
        std::remove(p.c_str());
    // The limit covers the whole process, fixture writing included, because the peak also holds
    // whatever was reached before the passes.
    bool ok = pass1 == 0 && pass2 == 0 && peak < 64;
    std::printf("%s\n", ok ? "OK: peak memory under 64 MB" : "FAILED");
    return ok ? 0 : 1;
}
