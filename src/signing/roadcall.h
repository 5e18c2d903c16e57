// What the signer's general road hands a signing road once the digest is made: the call's
// arguments and the digest of the signed range. A road reads it and answers the signer's code.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/log.h"
#include "port/crypto.h"
#include "port/markup.h"
#include "quillora/Quillora.h"

namespace ql {

struct RoadCall {
    SignPDFParamEx* param;             // the caller's block (in and out)
    const port::CertContextPtr& cert;  // the signer certificate, or null
    port::Markup& options;             // the parsed option document
    const char* contentFile;           // the content file the output step creates
    const char* dataFile;              // the prepared file
    int dataLength;                    // the signed range: the caller's (modes 1, 2) or the file's length
    int callerDataLength;              // the data length as the export gave it (for a signer handed the call)
    const char* pin;                   // the PIN text; never logged
    std::vector<uint8_t> digest;       // the SHA-1 of the signed range (20 bytes)
    LogHookProc log;
    bool textWindow = false;           // set by a road whose content file holds a text, not hexadecimal
};

}  // namespace ql
