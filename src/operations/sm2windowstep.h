// The SM2 window step of the multi-signature exports: after pass 1 has recorded the window's
// place in the options (desFileName, nPrevXrefPos, byteRangeEnd, byteRect1), the GM signature
// window goes into the prepared file and a side file, signed by the USB key, or left "*"-filled
// for the out modes whose signature arrives later.
#pragma once

#include <string>
#include <vector>

#include "port/markup.h"
#include "quillora/Quillora.h"
#include "signers/signrequest.h"

namespace ql {

// Reads the window's place from the options and writes the window: out modes 1 and 2 with no
// signature (the fill stays), any other through the driver with the request's PIN, signature
// mode and data length. On success the request's key type becomes 1 and the side-file path is
// appended to the host block's szSM2WindowFile (an output field; no other field is written). QL_NEWSIGN_OK;
// QL_NEWSIGN_WINDOW_INFO_MISSING for a missing element; QL_NEWSIGN_SM2_WINDOW_FAILED when the window is not
// written, or when szSM2WindowFile could not take the side-file path (checked before anything is written).
// Options without a root: OK, nothing done. With `signature` (a signature fetched beforehand) those bytes
// fill the window whatever the out mode, and no driver is asked.
int WriteSm2WindowStep(port::Markup& options, SignRequest& request, SignPDFParamEx& block,
                       const std::string& sideFile, const std::string& preparedFile,
                       const std::vector<unsigned char>* signature = nullptr);

}  // namespace ql
