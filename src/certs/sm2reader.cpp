/*
 * Reads an SM2 key's certificate through the driver and records the key in the option document for
 * the signing that follows. ReadCertSm2 wraps ReadSm2, passing its codes through and turning
 * exceptions into 404. The CSP reader here drops its options argument and forwards to the overload
 * without one.
 */
#include "certs/sm2reader.h"

#include <vector>

#include "foundation/log.h"
#include "foundation/options.h"
#include "bindings/ordvanedriver.h"
#include "oldapi/projectname.h"
#include "certs/signername.h"
#include "certs/usbkeyreaders.h"

namespace ql {
namespace {

constexpr int kSm2KeyType = 2;

int ReadSm2(port::Markup& options, char* pszName, port::CertContextPtr& cert, const char* pszPin) {
    GetLogHook()("VN_SignPDF_New_ReadCertSM2...1:%s", ProjectName().c_str());
    COrdvaneDriverHelper driver(ProjectName().c_str());
    if (!driver.pVNKeyReadCertAndType) return kDriverEntryMissing;
    int length = 0, type = 0;
    // The call without a buffer asks only for length and type, so another key type is turned away
    // before anything is allocated or added to the options.
    int answer = driver.pVNKeyReadCertAndType(nullptr, &length, &type);
    GetLogHook()("VN_SignPDF_New_ReadCertSM2...2:%d %d %d", answer, length, type);
    if (answer != 0) return answer;
    if (type != kSm2KeyType) return kDriverEntryMissing;
    // The length is the driver's word, so it is bounded to 1 MiB before it sizes the buffer.
    if (length <= 0 || length > (1 << 20)) return 1;
    std::vector<unsigned char> der(static_cast<size_t>(length));
    answer = driver.pVNKeyReadCertAndType(der.data(), &length, &type);
    if (answer != 0) return answer;
    // The second call may change the length. A shorter one is used as it is; a longer one would
    // make the decoding read past the buffer.
    if (length <= 0 || static_cast<size_t>(length) > der.size()) return 1;
    // Both options are added before the bytes are decoded, so they are present even when the
    // decoding then fails with 1.
    AppendOption(options, "SM2", "1");
    AppendOption(options, "PWD", pszPin ? pszPin : "");
    port::CertContextPtr made = port::CertContext::FromDer(der.data(), static_cast<size_t>(length));
    if (!made) {
        GetLogHook()("VN_SignPDF_New_ReadCertSM2...3:the key's certificate does not decode");
        return 1;
    }
    WriteSignerName(pszName, *made);
    cert = made;
    return 0;
}

}  // namespace

int ReadCertSm2(port::Markup& options, char* pszName, port::CertContextPtr& cert, const char* pszPin) {
    try {
        return ReadSm2(options, pszName, cert, pszPin);
    } catch (const std::exception& e) {
        GetLogHook()("VN_SignPDF_New_ReadCertSM2...exception:%s", e.what());
    } catch (...) {
        GetLogHook()("VN_SignPDF_New_ReadCertSM2...exception");
    }
    return 404;
}

int ReadCertByKeyCsp(const char* pszPin, port::Markup& /*options*/, port::CertContextPtr& cert) {
    return ReadCertByKeyCsp(pszPin, cert);
}

}  // namespace ql
