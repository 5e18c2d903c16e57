// Not a test: the signer side of scripts/bench-digest.sh. Signs a prepared file as the export's
// signer does with key source 2016 in signature mode 0, where the USB-key driver has no signing
// entry and the "MY" store signs (the settings and the store are the script's): the frame's
// digest through the cipher library, then the store's detached PKCS#7 over the whole file.
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/options.h"
#include "oldapi/globalparam.h"
#include "port/crypto.h"
#include "port/files.h"
#include "signing/signer.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s PREPARED CONTENT SIGNER-CERT LIBRARY-FOLDER\n", argv[0]);
        return 2;
    }
    // The cipher library is loaded from this library's own folder.
    std::snprintf(ql::OldApi().modulePath, sizeof ql::OldApi().modulePath, "%s/libQuillora.so", argv[4]);
    std::string certBytes;
    if (!ql::port::ReadWholeFile(argv[3], certBytes, 1 << 20)) return 3;
    ql::port::CertContextPtr cert = ql::port::CertContext::FromPemOrDer(certBytes);
    if (!cert) return 3;
    SignPDFParamEx param;
    std::memset(&param, 0, sizeof param);
    param.nIsDemo = QL_KEY_USBKEY_DIGEST;
    param.nSignatureMode = 0;
    ql::port::Markup options;
    if (!ql::ParseSignOptions(options, "<Params/>")) return 3;
    ql::SignRequest request(param, "", 0);
    int rc = ql::SignPrepared(request, cert, argv[2], options, argv[1]);
    if (rc != 0) std::fprintf(stderr, "the signer answered %d\n", rc);
    return rc == 0 ? 0 : 1;
}
