// The hash-mode SM2 road (signature mode 2 with key type 201): the signature information comes
// ready from the multi-file list that the export prepared, found by the SHA-1 of the digest; it
// is written as text after the SuresecTSA stamp when the time-stamp source asks for it.
#pragma once

#include "signing/roadcall.h"

namespace ql {

// 11 SHA-1 of the digest failed; 12 option "multifileinfo" missing; 13 no entry for the digest;
// else the output step's code. Out modes other than 2 write an empty signature information.
int HashSm2Road(RoadCall& call);

}  // namespace ql
