// The signers' time-stamp step: when szTsaUrl is set, the RFC 3161 client adds a token to the
// signer's message (TimeStamp with szUserName, szTsaPassword and szTsaUrl).
#pragma once

#include <cstdint>
#include <vector>

#include "quillora/Quillora.h"

namespace ql {

enum class StampOutcome {
    NotAsked,     // szTsaUrl is empty: the plain message is used
    Stamped,      // the stamped message replaced the plain one
    NotStamped    // the server gave no token: the plain message is used, no error
};

StampOutcome StampSignerMessage(const SignPDFParamEx& param, std::vector<uint8_t>& message);

}  // namespace ql
