// The fuzz target of the older verification: the bytes are a whole file as the verification and
// the seal counts read it (the /ByteRange arrays, their fields, the windows and the containers
// in them, through OpenSSL's CMS parser), and the same bytes as a container read over no data.
#include <cstdint>
#include <cstdlib>

#include "oldannot/pdfscan.h"
#include "oldannot/verification.h"
#include "port/crypto.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ql::oldannot::ScanBytes bytes{data, size};
    QlHostArray results{};
    int counter = 0;
    unsigned char flag = 1;
    (void)ql::oldannot::VerifyBytes(bytes, &results, &counter, &flag);
    auto* r = static_cast<SignatureVerifyResult*>(results.pData);
    for (int32_t i = 0; i < results.nSize; ++i) ql::oldannot::FreeHostCertContext(r[i].pSignerCert);
    std::free(results.pData);
    (void)ql::oldannot::CountSignatureFieldNames(bytes);
    (void)ql::oldannot::LastProtectPosition(bytes);
    ql::port::CertContextPtr signer;
    const ql::port::ByteSpan part{data, size / 2};
    (void)ql::port::VerifyDetachedMessage(data, size, &part, 1, signer);
    return 0;
}
