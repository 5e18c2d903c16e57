// VN_SignPDF_New_MutiSignature: one seal on a range of pages, one signature field, signed by the
// key source and road of the parameter block and the options, written to the output path.
#pragma once

#include "quillora/Quillora.h"

namespace ql {

// The export's arguments as the host passed them.
struct MutiSignatureCall {
    SignPDFParamEx* p;
    const char* src;
    const char* des;
    char* contentsOut;
    const char* gif;
    int x, y, startPage, endPage, posType;
    void* reader;
    int dataLength;
    const char* pin;
    const char* info1;
    const char* info3;
    const char* info2;
    char* signerOut;
    const char* signTime;
    int info4;
    const char* optionsText;
    // The find-text export: the host's positions (centred in place with centring 1).
    QlHostArray* positions = nullptr;
    int centring = 0;
};

// The export's NewSignResultCode (the public header's table): QL_NEWSIGN_OK signed and written;
// QL_NEWSIGN_SIGNER_FAILED also for missing arguments and anything thrown.
constexpr int kMutiSignatureFailure = QL_NEWSIGN_SIGNER_FAILED;
int MutiSignature(const MutiSignatureCall& call);
// The same flow with the opaque generator, the block's out mode untouched, no multi-file step
// and no picture check.
int MutiSignature2(const MutiSignatureCall& call);
// The same flow with the regional generator and the seal at the start page's right edge.
int MutiSignatureDalvera(const MutiSignatureCall& call);

// VN_SignPDF_New_FindTXTSignature's arguments as the host passed them (argument 12 the seal
// text, 13 the second text of the digital information, 14 the signer-name buffer).
struct FindTXTSignatureCall {
    SignPDFParamEx* p;
    QlHostArray* positions;
    const char* src;
    const char* des;
    char* contentsOut;
    const char* gif;
    int centring;
    void* reader;
    int dataLength;
    const char* pin;
    const char* info1;
    const char* info3;
    const char* info2;
    char* signerName;
    const char* signTime;
    const char* optionsText;
};
// The same flow with a seal at each found position (the found-text generator): no "outurl" test
// and no hash check, the option "signmode" = "1011" road, only key source 10000 taking the host's
// name, and /Name the name the certificate step produced (else the host's text in argument 14).
int FindTXTSignature(const FindTXTSignatureCall& call);

}  // namespace ql
