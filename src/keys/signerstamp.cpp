#include "keys/signerstamp.h"

#include "foundation/log.h"

namespace ql {

StampOutcome StampSignerMessage(const SignPDFParamEx& param, std::vector<uint8_t>& message) {
    if (param.szTsaUrl[0] == '\0') return StampOutcome::NotAsked;
    // ---- TIME-STAMP STEP -------------------------------------------------------------------
    // The RFC 3161 client (TimeStamp) is not part of this build yet. A stamp that was asked for
    // must not be dropped silently, so the step reports Unavailable and the signer fails. When
    // the client is in, this block becomes:
    //   unsigned char* stamped = nullptr; int stampedLen = 0;
    //   if (TimeStamp(param.szUserName, param.szTsaPassword, param.szTsaUrl, message.data(),
    //                 (int)message.size(), &stamped, &stampedLen) == 1) {
    //       message.assign(stamped, stamped + stampedLen); delete[] stamped;
    //       return StampOutcome::Stamped;
    //   }
    //   return StampOutcome::NotStamped;
    // -------------------------------------------------------------------------------------------
    (void)message;
    GetLogHook()("StampSignerMessage: a time stamp was asked for but no RFC 3161 client is built in");
    return StampOutcome::Unavailable;
}

}  // namespace ql
