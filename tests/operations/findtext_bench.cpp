// Not a test: the host side of scripts/bench-findtext.sh, through the public headers only.
//   findtext_bench SRC OUT PFX PASSWORD SEAL PAGES COUNT
// signs SRC into OUT with VN_SignPDF_New_FindTXTSignature and the PFX file: COUNT positions, as
// many on each of the first PAGES pages (those of a page side by side), centred. The reader's
// handle is opened before the timed part; prints the export's own wall time in seconds.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "VN_SigReadPDF.h"
#include "quillora/Quillora.h"

int main(int argc, char** argv) {
    if (argc != 8) {
        std::fprintf(stderr, "usage: %s SRC OUT PFX PASSWORD SEAL PAGES COUNT\n", argv[0]);
        return 2;
    }
    const int pages = std::atoi(argv[6]), count = std::atoi(argv[7]);
    if (pages < 1 || count < 1) return 2;
    QlHostArray array{};
    array.pData = std::malloc(static_cast<size_t>(count) * sizeof(TextSignPosition));
    array.nSize = array.nMaxSize = count;
    auto* at = static_cast<TextSignPosition*>(array.pData);
    const int perPage = (count + pages - 1) / pages;
    for (int k = 0; k < count; ++k) {
        const int i = k % perPage;
        at[k] = {k / perPage + 1, 80 + 100 * (i % 5), 120 + 150 * (i / 5 % 5)};
    }
    const std::string options = std::string("<Params><pfxfilepath>") + argv[3] + "</pfxfilepath></Params>";
    SignPDFParamEx param;
    std::memset(&param, 0, sizeof param);
    param.nIsDemo = QL_KEY_PFX_FILE;
    std::snprintf(param.szSignatureVersion, sizeof param.szSignatureVersion, "V2.1");
    int err = 0;
    void* reader = VN_SigReadPDF_Open(argv[1], &err);
    if (!reader) {
        std::fprintf(stderr, "the reader refused %s (%d)\n", argv[1], err);
        return 1;
    }
    char contents[1024] = {}, signer[1024] = {};
    const auto start = std::chrono::steady_clock::now();
    int rc = VN_SignPDF_New_FindTXTSignature(&param, &array, argv[1], argv[2], contents, argv[5], 1, reader, 0, argv[4],
                                             "seal-Bench", "Bench Signer@Bench Unit@0001", "info2", signer,
                                             "20261228000000", options.c_str());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    VN_SigReadPDF_Close(reader);
    std::free(array.pData);
    if (contents[0]) std::remove(contents);
    if (rc != 0) {
        std::fprintf(stderr, "VN_SignPDF_New_FindTXTSignature answered %d\n", rc);
        return 1;
    }
    std::printf("%.3f\n", seconds);
    return 0;
}
