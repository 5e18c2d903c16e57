// Seam-seal signing: the seal picture cut into strips, one strip per page of a range at the same
// place, all strips one signature (VN_SignPDF_New_PerforationSignature), and its second phase
// over the Merge flow (VN_SignPDF_New_MergePerforationSignature).
#pragma once

#include "quillora/Quillora.h"

namespace ql {

// VN_SignPDF_New_PerforationSignature's arguments as the host passed them.
struct PerforationSignatureCall {
    SignPDFParamEx* p;
    int direction;
    const char* src;
    const char* des;
    char* contentsOut;
    const char* gif;
    int x, y, startPage, endPage;
    void* reader;
    int dataLength;
    const char* pin;
    const char* stampText;   // the first text of /VNDigitalInfo
    const char* sealText;    // the third; also the signer name on the roads that read no certificate
    const char* secondText;  // the second
    char* signerOut;
    const char* signTime;
    const char* optionsText;
};

// The export's NewSignResultCode; missing arguments and anything thrown answer 3.
int PerforationSignature(const PerforationSignatureCall& call);

// VN_SignPDF_New_MergePerforationSignature's arguments as the host passed them.
struct MergePerforationSignatureCall {
    int direction;
    const char* src;
    const char* des;
    const char* signatureFile;
    const char* gif;
    int x, y, startPage, endPage;
    void* reader;
    int dataLength;
    const char* stampText;
    const char* sealText;
    const char* secondText;
    const char* signerName;
    const char* signTime;
    const char* optionsText;
};

// The Merge flow with the seam-seal generator. Missing paths answer 3.
int MergePerforationSignature(const MergePerforationSignatureCall& call);

}  // namespace ql
