#include "signing/hashsm2road.h"

#include <string>
#include <vector>

#include "crypto/digests.h"
#include "foundation/digesthex.h"
#include "foundation/options.h"
#include "services/multifilelist.h"
#include "signing/signature_output.h"
#include "signing/signer.h"

namespace ql {
namespace {
const char kName[] = "VN_SignPDF_New_SignPDFMessage";
}  // namespace

int HashSm2Road(RoadCall& call) {
    SignPDFParamEx& p = *call.param;
    std::vector<uint8_t> d2(20);
    unsigned d2Length = 0;
    if (call.digest.empty() ||
        CalcSHA1Digest(call.digest.data(), static_cast<int>(call.digest.size()), d2.data(), &d2Length) != 0) {
        call.log("%s...C1:SHA-1 of the digest failed", kName);
        return kSignRequestNotOpened;
    }
    std::string signInfo;
    if (p.nOutMode == QL_OUT_MULTIFILE) {
        std::string list;
        if (!FindOption(call.options, "multifileinfo", list)) {
            call.log("%s...C2:option multifileinfo missing", kName);
            return kSignOptionMissing;
        }
        int rc = GetFileSignData(list, HexUpper(d2.data(), d2Length), signInfo);
        if (rc != 0) {
            call.log("%s...C2:no entry of the multi-file list for the digest %d", kName, rc);
            return kSignCipherSigningFailed;
        }
    } else {
        call.log("%s...C2:out mode %d has no signature information; an empty one is written", kName, p.nOutMode);
    }
    call.textWindow = true;
    return WriteSignInfoOutput(p, signInfo, true, false, call.contentFile, call.log);
}

}  // namespace ql
