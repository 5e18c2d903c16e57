// The time-stamp library's stamp of a finished PKCS#7 message: the library is given the SHA-1 of
// the first signer's signature value (or the 46-byte request around it), its reply's token is
// checked and joined to the message as the signer's unsigned attribute.
#pragma once

#include <cstdint>
#include <vector>

namespace ql {

enum class TsaLibraryRequest {
    Digest,   // the 20-byte SHA-1 of the signature value
    Request   // the 46-byte TimeStampReq around it
};

// 0: `message` is the stamped message. 1 the library's environment not set up (server: the
// setting "TsaDllServer", port 8199); 2 no reply; 3 the reply is not valid; 4 its information not
// read, the message's signature value not readable, or the token not joined to the message.
int StampThroughTsaLibrary(std::vector<uint8_t>& message, TsaLibraryRequest form);

}  // namespace ql
