#include "operations/sm2windowstep.h"

#include <cstdlib>

#include "foundation/log.h"
#include "foundation/options.h"
#include "foundation/signparam.h"
#include "pdfgen/sm2window.h"
#include "port/clock.h"
#include "signers/sm2driverwindow.h"

namespace ql {

int WriteSm2WindowStep(port::Markup& options, SignRequest& request, SignPDFParamEx& block,
                       const std::string& sideFile, const std::string& preparedFile,
                       const std::vector<unsigned char>* signature) {
    LogHookProc log = GetLogHook();
    static const char kName[] = "VN_SignPDF_New_MutiSignature";
    options.ResetPos();
    if (!options.FindElement()) return QL_NEWSIGN_OK;
    std::string desFile, offset, byteRangeEnd, byteRect1;
    if (!FindOption(options, "desFileName", desFile) || !FindNextOption(options, "nPrevXrefPos", offset) ||
        !FindNextOption(options, "byteRangeEnd", byteRangeEnd) || !FindNextOption(options, "byteRect1", byteRect1)) {
        log("%s...12:the window information is missing", kName);
        return QL_NEWSIGN_WINDOW_INFO_MISSING;
    }
    if (!SM2WindowFileFits(block, sideFile)) {
        log("%s...12:szSM2WindowFile cannot take the side-file path", kName);
        return QL_NEWSIGN_SM2_WINDOW_FAILED;
    }
    const long long b = std::atoll(offset.c_str());
    int rc;
    if (signature) {
        rc = WriteSM2SignatureEx(signature->data(), static_cast<int>(signature->size()), sideFile.c_str(),
                                 preparedFile.c_str(), b, byteRangeEnd.c_str(), byteRect1.c_str());
    } else if (request.outMode == QL_OUT_OUTURL || request.outMode == QL_OUT_MULTIFILE) {
        rc = WriteSM2SignatureEx(nullptr, 0, sideFile.c_str(), preparedFile.c_str(), b, byteRangeEnd.c_str(),
                                 byteRect1.c_str());
    } else {
        rc = WriteSM2DataByDriver(sideFile.c_str(), preparedFile.c_str(), b, byteRangeEnd.c_str(),
                                  request.pin.c_str(), byteRect1.c_str(), request.signatureMode,
                                  request.dataLength);
    }
    if (rc != 0) {
        log("%s...12:SM2 window not written %d", kName, rc);
        return QL_NEWSIGN_SM2_WINDOW_FAILED;
    }
    request.keyType = 1;
    AppendSM2WindowFile(block, sideFile);
    log("%s...12:%u", kName, port::TickCount());
    return QL_NEWSIGN_OK;
}

}  // namespace ql
