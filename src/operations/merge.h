// Two-phase signing, second phase: the Merge exports rebuild the update of a first phase from
// the same inputs with the same generator and splice in a signature made outside the library
// (a window file named by the host and, for an SM2 key, the GM text of the option "SM2Sign").
// The flow is one; each Merge export plugs in the pass 1 of its own generator.
#pragma once

#include <functional>
#include <string>

#include "pdfgen/signgen.h"
#include "port/markup.h"
#include "quillora/Quillora.h"
#include "signers/signrequest.h"

namespace ql {

// Pass 1 of the export's generator into the output path, with the request the flow built
// (no host block: signature version "V2.1", the options' signature mode and SM2 key type, every
// other value zero or empty) and the call's options.
// Answers the export's code (QL_NEWSIGN_OK; 12289, 8193 for the seal files; 2 for the generator)
// and the window offset.
using MergePrepare = std::function<int(const SignRequest& request, port::Markup& options, int& windowOffset)>;

struct MergeFlowCall {
    const char* name;           // the export's name, for the log
    const char* des;            // the output path: the rebuilt prepared file, then the signed file
    const char* signatureFile;  // the window (or, "SM2" = 201, the bare text that becomes one)
    const char* optionsText;
    SignGenerator generator = SignGenerator::Normal;  // whose pass 2 splices (its name in the log)
};

// Steps 1 and 4 to 9 of a Merge export around `prepare`. Codes: 0, 2, 3 (options refused),
// 100, 101, 110, 111, 12289, 12290 (signed file not put at the output path), and what
// `prepare` answers.
int RunMergeFlow(const MergeFlowCall& call, const MergePrepare& prepare);

// VN_SignPDF_New_MergeMutiSignature's arguments as the host passed them.
struct MergeMutiSignatureCall {
    const char* src;
    const char* des;
    const char* signatureFile;
    const char* gif;
    int x, y, startPage, endPage, posType;
    void* reader;
    int dataLength;
    const char* info1;
    const char* info3;
    const char* info2;
    const char* signerName;
    const char* signTime;
    int info4;
    const char* optionsText;
};

// The flow with the multi-signature generator. Missing paths answer 3.
int MergeMutiSignature(const MergeMutiSignatureCall& call);

// VN_SignPDF_New_MergeFindTXTSignature's arguments as the host passed them (the reserved one left out).
struct MergeFindTXTSignatureCall {
    QlHostArray* positions;
    const char* src;
    const char* des;
    const char* signatureFile;
    const char* gif;
    int centring;
    void* reader;
    int dataLength;
    const char* info1;
    const char* info3;
    const char* info2;
    const char* signerName;
    const char* signTime;
    const char* optionsText;
};

// The flow with the found-text generator: the positions centred as the first phase did (in the
// host's array), /VNDigitalInfo info1|info2|info3|1. Missing paths answer 3.
int MergeFindTXTSignature(const MergeFindTXTSignatureCall& call);

}  // namespace ql
