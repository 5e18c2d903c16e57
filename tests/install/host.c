/* A host program in C, built against the installed library only (its headers, pkg-config file or
 * CMake package): signs page 1 of IN.pdf into OUT.pdf with a PFX file and a visible seal.
 *   quillora-install-host IN.pdf OUT.pdf CERT.pfx PASSWORD SEAL.gif */
#define _POSIX_C_SOURCE 200809L

#include <stdio.h>
#include <string.h>
#include <time.h>

#include <quillora/Quillora.h>
#include <quillora/VN_SigReadPDF.h>

int main(int argc, char** argv) {
    if (argc != 6) {
        fprintf(stderr, "usage: %s IN.pdf OUT.pdf CERT.pfx PASSWORD SEAL.gif\n", argv[0]);
        return 64;
    }
    int error = 0;
    void* reader = VN_SigReadPDF_Open(argv[1], &error);
    if (!reader) {
        fprintf(stderr, "cannot open %s (reader code %d)\n", argv[1], error);
        return 1;
    }
    SignPDFParamEx param;
    memset(&param, 0, sizeof param);
    param.nIsDemo = QL_KEY_PFX_FILE;
    param.nSignatureMode = QL_SIGMODE_WHOLE_FILE;
    strcpy(param.szSignatureVersion, "V2.0");

    char options[4096];
    if (snprintf(options, sizeof options, "<Params><pfxfilepath>%s</pfxfilepath></Params>", argv[3]) >=
        (int)sizeof options) {
        VN_SigReadPDF_Close(reader);
        return 64;
    }
    char contents[1024] = {0};
    char signer[1024] = {0};
    char signTime[32];
    /* The library writes its dates with the zone +08'00': the host passes the time in that zone. */
    time_t now = time(NULL) + 8 * 3600;
    struct tm east8;
    gmtime_r(&now, &east8);
    strftime(signTime, sizeof signTime, "%Y%m%d%H%M%S", &east8);

    int rc = VN_SignPDF_New_MutiSignature(&param, argv[1], argv[2], contents, argv[5], 420, 140, 1, 1, 1, reader,
                                          0, argv[4], "install-Quillora Seal", "Quillora Host@Install@0001",
                                          "install", signer, signTime, 1, options);
    VN_SigReadPDF_Close(reader);
    if (contents[0]) remove(contents);
    if (rc != 0) {
        fprintf(stderr, "VN_SignPDF_New_MutiSignature answered %d\n", rc);
        return 2;
    }
    printf("signed %s as %s\n", argv[2], signer);
    return 0;
}
