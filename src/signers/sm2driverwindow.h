// The GM signature window signed by the USB-key driver: WriteSM2DataEx with the driver bound
// with the project name when the writer first asks it to sign, and released when the call ends.
#pragma once

namespace ql {

// WriteSM2DataEx (pdfgen/sm2window.h) over the driver's VNSignMessage; a driver or entry that is
// missing answers 2014 to the size query, which the writer answers with 505.
int WriteSM2DataByDriver(const char* sideFile, const char* preparedFile, long long windowOffset,
                         const char* byteRangeEnd, const char* pin, const char* byteRect1, int dataMode,
                         int dataLength);

}  // namespace ql
