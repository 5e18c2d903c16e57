// The end of every signing road: the optional time stamp, then the content file that the
// export's second pass splices into the signature window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/log.h"
#include "signers/signrequest.h"

namespace ql {

// How the time-stamp library is asked for a container's stamp: with the 20-byte SHA-1 of the
// signature value (local roads and service cases), with the 46-byte request around it (the
// digest-signing road's driver and store signers), or not at all.
enum class TsadllForm { None, Digest, Request };

// Stamps a DER container as the request's time-stamp fields ask (RFC 3161 when the address is set
// and the source is not 1; else the time-stamp library when the source is 4 and the road allows
// it) and writes its upper-case hexadecimal as SignatureContents. 0 written; 1 to 4 the
// time-stamp library's step that failed (4 also: the container cannot be decoded); 117 the text
// would not fit the window; 6 the content file cannot be written.
int WriteContainerOutput(const TimeStampFields& timeStamp, const uint8_t* container, size_t length,
                         TsadllForm tsadll, const char* szContentFile, LogHookProc log);

// Writes a signature-information document (after the SuresecTSA stamp when the source is 1 and
// `stamp` is set), as it stands or as its base64. 0 written; 117 too long; 6 not written.
int WriteSignInfoOutput(const TimeStampFields& timeStamp, const std::string& signInfo, bool stamp, bool asBase64,
                        const char* szContentFile, LogHookProc log);

}  // namespace ql
