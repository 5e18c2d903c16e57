// The signing request: what a signing export's steps read of the host's parameter block, its
// arguments and its PIN, built once at the export. The steps below the export (the generator,
// the signers, the roads, the time-stamp clients) read these typed values, never the block; the
// values the flow changes on the way (the key source after a QR-code confirmation, the key kind,
// the signature mode, the out mode) are changed here and written back into the host's block by
// `WriteBackChanges`, which the export calls on every path once a step may have changed them.
#pragma once

#include <string>

#include "crypto/secrets.h"
#include "quillora/Quillora.h"

namespace ql {

// The time-stamp fields of the block: the RFC 3161 server (empty: no stamp) with its user and
// password, or, for the time-stamp libraries, the port and second number in the same fields.
struct TimeStampFields {
    std::string url;
    std::string user;
    Secret password;
    int source = 0;  // TimeStampSourceCode

    TimeStampFields() = default;
    explicit TimeStampFields(const SignPDFParamEx& param);
    bool Asked() const { return !url.empty(); }
};

// How many bytes of a file of `fileLength` bytes a signature mode signs: modes 1 and 2 the first
// `dataLength`, every other mode the whole file. -1 when that length is negative or beyond the
// file (it is refused, never signed as zeros).
long long SignedLength(int signatureMode, int dataLength, long long fileLength);

struct SignRequest {
    int keySource = 0;        // nIsDemo as the host gave it (KeySourceOf classifies it)
    int signatureMode = 0;    // SignatureModeCode: how much is signed
    int keyType = 0;          // KeyTypeCode
    int outMode = 0;          // OutModeCode: the signing road
    int rotationMode = 0;     // 1: seal rectangles mapped per page rotation
    std::string signatureVersion;  // written as /VNSignatureVersion
    std::string userName;     // sent to services (and the online certificate application)
    std::string userId;
    TimeStampFields timeStamp;
    Secret pin;               // the PIN or password text; never logged
    int dataLength = 0;       // the signed length as the export was given it (modes 1 and 2)

    SignRequest() = default;
    // Reads the block's texts within their fields; a null PIN reads as empty.
    SignRequest(const SignPDFParamEx& param, const char* pin, int dataLength);
    SignRequest(const SignRequest&) = delete;
    SignRequest& operator=(const SignRequest&) = delete;

    // The length rule above for this request's mode and data length.
    long long SignedLength(long long fileLength) const {
        return ql::SignedLength(signatureMode, dataLength, fileLength);
    }
};

// Writes the values a flow may change (nIsDemo, nKeyType, nSignatureMode, nOutMode) back into
// the host's block; the other fields are never written.
void WriteBackChanges(const SignRequest& request, SignPDFParamEx& param);

}  // namespace ql
