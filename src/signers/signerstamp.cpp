/*
 * Asks the time-stamp server for a token when the request wants one, and replaces the message with
 * its stamped form. A failure is logged and reported by the outcome, leaving the caller to decide
 * whether an unstamped signature will do.
 */
#include "signers/signerstamp.h"

#include <memory>

#include "foundation/log.h"
#include "signers/timestamp.h"

namespace ql {

StampOutcome StampSignerMessage(const TimeStampFields& timeStamp, std::vector<uint8_t>& message) {
    if (!timeStamp.Asked()) return StampOutcome::NotAsked;
    unsigned char* stamped = nullptr;
    int stampedLength = 0;
    if (TimeStamp(timeStamp.user.c_str(), timeStamp.password.c_str(), timeStamp.url.c_str(), message.data(),
                  static_cast<int>(message.size()), &stamped, &stampedLength) == 1 &&
        stamped) {
        // Owns the returned array from here on, so it is freed even if the copy below throws.
        std::unique_ptr<unsigned char[]> owned(stamped);
        message.assign(stamped, stamped + stampedLength);
        return StampOutcome::Stamped;
    }
    GetLogHook()("StampSignerMessage: the time-stamp server gave no token; the signature goes unstamped");
    return StampOutcome::NotStamped;
}

}  // namespace ql
