// The steps of road A that live in their own files (roada.cpp runs the choice and the rest).
#pragma once

#include <string>

#include "signing/sigbuffer.h"
#include "signing/roadendings.h"

namespace ql {

// Key types 200 and 201, mode 0, out mode other than 1: the driver signs the digest; the document
// holds the signature and the caller's certificate. 0; 20 size query; 21 signing.
int DriverSignInfoStep(RoadCall& call, std::string& document);
// Key types 200 and 201, out mode 1: the outurl reply parsed, the driver combines the returned
// certificate and signature. 0; 72 to 78; 11 never.
int OuturlSignInfoStep(RoadCall& call, std::string& document);
// Key type 11: the driver over the whole data file, its record parsed into r and s, the GM
// container with the driver's certificate. 0; 1 a driver step or the data file; 113; 114.
int DriverGmStep(RoadCall& call, SignatureBuffer& buffer);
// Out mode 3: the QR-code client. 0; 11 no "usertype"; 12 no "appaccount" after it; 1 the client;
// 113; 114.
int QrClientStep(RoadCall& call, SignatureBuffer& buffer);
// The same client over a text of the caller's (the digest road's QR text); `who` names the road
// in the log lines.
int QrClientSignText(RoadCall& call, const std::string& text, const char* who, SignatureBuffer& buffer);

}  // namespace ql
