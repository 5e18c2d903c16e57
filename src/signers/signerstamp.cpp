#include "signers/signerstamp.h"

#include <memory>

#include "foundation/log.h"
#include "foundation/signparam.h"
#include "signers/timestamp.h"

namespace ql {

StampOutcome StampSignerMessage(const SignPDFParamEx& param, std::vector<uint8_t>& message) {
    if (param.szTsaUrl[0] == '\0') return StampOutcome::NotAsked;
    unsigned char* stamped = nullptr;
    int stampedLength = 0;
    if (TimeStamp(ParamText(param.szUserName).c_str(), ParamText(param.szTsaPassword).c_str(),
                  ParamText(param.szTsaUrl).c_str(), message.data(), static_cast<int>(message.size()), &stamped,
                  &stampedLength) == 1 &&
        stamped) {
        std::unique_ptr<unsigned char[]> owned(stamped);
        message.assign(stamped, stamped + stampedLength);
        return StampOutcome::Stamped;
    }
    GetLogHook()("StampSignerMessage: the time-stamp server gave no token; the signature goes unstamped");
    return StampOutcome::NotStamped;
}

}  // namespace ql
