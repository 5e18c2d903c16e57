// What the signer's general road hands a signing road once the digest is made: the signing
// request, the call's files and options, and the digest of the signed range. A road reads it and
// answers the signer's code.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/log.h"
#include "port/crypto.h"
#include "port/markup.h"
#include "signers/signrequest.h"

namespace ql {

struct RoadCall {
    SignRequest& request;              // the signing request (in and out: a road may set its
                                       // out mode or key source, which the host then reads back)
    const port::CertContextPtr& cert;  // the signer certificate, or null
    port::Markup& options;             // the parsed option document
    const char* contentFile;           // the content file the output step creates
    const char* dataFile;              // the prepared file
    int dataLength;                    // the signed range: the request's (modes 1, 2) or the file's length
    std::vector<uint8_t> digest;       // the SHA-1 of the signed range (20 bytes)
    LogHookProc log;
    bool textWindow = false;           // set by a road whose content file holds a text, not hexadecimal
};

}  // namespace ql
