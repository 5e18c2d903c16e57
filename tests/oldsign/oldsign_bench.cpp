// Not a test: the host side of scripts/bench-oldsign.sh. "prepare" has the reader write the
// work files of page 1 and the AcroForm into $TMPDIR and a seal picture beside them (outside the
// timed part); "sign" runs the older multi-page signature over them as a host does, through the
// public header only.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "VN_SigReadPDF.h"
#include "demo_material.h"
#include "quillora/Quillora.h"

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "prepare") {
        int err = 0, prev = 0;
        void* h = VN_SigReadPDF_Open(argv[2], &err);
        if (!h) {
            std::fprintf(stderr, "the reader refuses %s (%d)\n", argv[2], err);
            return 1;
        }
        int rc = VN_SigReadPDF_PreparePageDumps(h, 1, &prev);
        VN_SigReadPDF_PrepareAcroForm(h);
        VN_SigReadPDF_Close(h);
        if (rc != VN_SIGREAD_OK || !demo::MakeSealGif(argv[3])) return 1;
        std::printf("%d\n", prev);
        return 0;
    }
    if (argc == 6 && std::string(argv[1]) == "sign") {
        if (VN_SignPDF_InitParam(argv[2], argv[3], argv[4], "Bench Signer@Office@0001", std::atoi(argv[5]), 1,
                                 "bench") != 1 ||
            VN_SignPDF_InitParamEx("two", "", 1) != 1)
            return 1;
        return VN_SignPDF_MutiSignature(300, 400, 1, 1, 1) == 1 ? 0 : 1;
    }
    std::fprintf(stderr, "usage: %s prepare SRC SEAL | sign SRC DES SEAL PREV\n", argv[0]);
    return 2;
}
