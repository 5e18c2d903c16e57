// Not a test: the host side of scripts/bench-verify.sh. Verifies a file through the public header
// (plain or Ex form), releases what it was handed and prints the verdicts.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "quillora/Quillora.h"

int main(int argc, char** argv) {
    if (argc != 3 || (std::string(argv[1]) != "plain" && std::string(argv[1]) != "ex")) {
        std::fprintf(stderr, "usage: %s plain|ex PDF\n", argv[0]);
        return 2;
    }
    QlHostArray results{};
    int seals = 0;
    unsigned char flag = 1;
    int rc = std::string(argv[1]) == "ex" ? VN_SignPDF_VerifyPDFMessageEx(argv[2], &results, &seals, &flag)
                                          : VN_SignPDF_VerifyPDFMessage(argv[2], &results, &seals);
    auto* r = static_cast<SignatureVerifyResult*>(results.pData);
    int verified = 0;
    for (int32_t i = 0; i < results.nSize; ++i) {
        verified += r[i].nVerified;
        VN_SignPDF_FreeCertContext(r[i].pSignerCert);
    }
    std::free(results.pData);
    std::printf("rc %d, %d of %d verified, %d field names, end flag %d\n", rc, verified, results.nSize, seals, flag);
    return rc == 1 && verified == results.nSize && results.nSize > 0 ? 0 : 1;
}
