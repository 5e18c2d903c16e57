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

}  // namespace ql
