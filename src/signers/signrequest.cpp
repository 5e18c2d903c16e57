/*
 * Copies the host's parameter block into typed signing values and puts four of them back at the
 * end. Both constructors read text as far as its field reaches, and the block's user name feeds
 * both the request and its time-stamp fields.
 */
#include "signers/signrequest.h"

#include <cstring>

#include "foundation/signparam.h"

namespace ql {

// The password field may be full with no terminating zero, so strnlen stops at the field's size.
TimeStampFields::TimeStampFields(const SignPDFParamEx& param)
    : url(ParamText(param.szTsaUrl)),
      user(ParamText(param.szUserName)),
      password(param.szTsaPassword, strnlen(param.szTsaPassword, sizeof param.szTsaPassword)),
      source(param.nTimeStampSource) {}

SignRequest::SignRequest(const SignPDFParamEx& param, const char* pinText, int length)
    : keySource(param.nIsDemo),
      signatureMode(param.nSignatureMode),
      keyType(param.nKeyType),
      outMode(param.nOutMode),
      rotationMode(param.nRotationMode),
      signatureVersion(ParamText(param.szSignatureVersion)),
      userName(ParamText(param.szUserName)),
      userId(ParamText(param.szUserId)),
      timeStamp(param),
      pin(pinText),
      dataLength(length) {}

// With a 300-byte file, mode 1 and length 500 give -1, while mode 0 gives 300.
long long SignedLength(int signatureMode, int dataLength, long long fileLength) {
    const long long n = signatureMode == 1 || signatureMode == 2 ? dataLength : fileLength;
    return n < 0 || n > fileLength ? -1 : n;
}

void WriteBackChanges(const SignRequest& request, SignPDFParamEx& param) {
    param.nIsDemo = request.keySource;
    param.nKeyType = request.keyType;
    param.nSignatureMode = request.signatureMode;
    param.nOutMode = request.outMode;
}

}  // namespace ql
