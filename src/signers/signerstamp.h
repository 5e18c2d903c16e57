// The signers' time-stamp step: when the request names a time-stamp address, the RFC 3161 client
// adds a token to the signer's message (TimeStamp with the request's user, password and address).
#pragma once

#include <cstdint>
#include <vector>

#include "signers/signrequest.h"

namespace ql {

enum class StampOutcome {
    NotAsked,     // no time-stamp address: the plain message is used
    Stamped,      // the stamped message replaced the plain one
    NotStamped    // the server gave no token: the plain message is used, no error
};

StampOutcome StampSignerMessage(const TimeStampFields& timeStamp, std::vector<uint8_t>& message);

}  // namespace ql
