// Road A: the signing road of modes 0 and 1 (key source not 2016). By key type and out mode it
// takes the signature from the USB-key driver, the cipher library, the outurl request, the
// multi-file list the export prepared, the QR-code client or a service case, and ends in a DER
// container or a signature-information document.
#pragma once

#include <cstdint>
#include <string>

#include "signing/roadendings.h"

namespace ql {

enum class RoadAStep {
    OuturlSignInfo,        // key types 200, 201, out mode 1: parsed reply, the driver combines
    ListSignInfo,          // mode 0, key type 201, out mode 2: the entry is the document
    DriverSignInfo,        // mode 0, key types 200, 201: the driver signs the digest
    ListContainer,         // mode 0, out mode 2: the entry's signature, the caller's certificate
    OuturlContainer,       // out mode 1: searched reply, the returned certificate
    QrClient,              // out mode 3
    Service,               // out modes from 100
    DriverGm,              // mode 0, key type 11: the driver signs the whole file, GM container
    CipherWhole,           // mode 0: the cipher library over the whole file
    ListSignInfoWithCert,  // mode 1, key type 201, out mode 2: the entry and the caller's certificate
    EmptySignInfo,         // mode 1, key type 201, any other out mode
    CipherRange            // mode 1: the cipher library over the signed range
};

// The choice tables of modes 0 and 1 (signatureMode is 0 or 1).
RoadAStep ChooseRoadAStep(int signatureMode, int keyType, int outMode);
const char* RoadAStepName(RoadAStep step);

// Runs road A for the call (mode 0 or 1) through its ending. 0 when the content file is written.
int RunRoadA(RoadCall& call);

// The DER SM2 signature value of r and s (32-byte big-endian numbers): SEQUENCE of two INTEGERs,
// leading zero bytes dropped, a 00 byte in front of a first byte with its high bit set.
std::string Sm2SignatureValue(const uint8_t r[32], const uint8_t s[32]);

// The signature-information document a list entry of key type 201 carries: its text decoded from
// upper-case hexadecimal (what the combination writes) or else from Base64. False when neither
// gives a document with the root "signinfo".
bool SignInfoFromListEntry(const std::string& entry, std::string& document);

}  // namespace ql
