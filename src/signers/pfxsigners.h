// The five signers whose key sits in the certificate store or in a PFX: each signs a prepared
// file as a detached PKCS#7 (SHA-1, the signer certificate included, no attributes), adds a
// time stamp when the request's time-stamp address asks for one, and writes SignatureContents to
// the content file.
// 0 = SignatureContents written; every other answer is the failing step (tables below).
//
// What is signed (the request's signature mode):
//   mode 0: the whole prepared file, whatever the data length says (the /ByteRange covers the
//           whole file);
//   store signer, modes 1 and 2: the first N bytes (N = the data length); other modes: whole;
//   the other signers, modes other than 0: the first N bytes when N >= 1, else the whole file;
//   mode 2 (store, resource, PFX-file signers): the 20-byte SHA-1 of those bytes is signed.
// A length beyond the end of the file is refused (the exception code), never signed as zeros.
// The content file is written whole or not at all.
//
// Codes in common: 2 PFX not imported / store not opened, 3 no certificate, 4 message size not
// obtained, 6 exception or prepared file unreadable, 7 signing failed or a time stamp was asked
// for that this build cannot make, 9 the container does not fit SignatureContents.
// Store signer also: 11 SHA-1 failed, 30 no private key for the certificate.
// PFX-file signer also: 1 no "pfxfilepath", 8 PFX file not opened, 10 cipher-library digest
// failed at all four buffer sizes (also when the library or its entry is missing).
// Resource signer: 1 resource not found, 2 not loaded, 3 not locked, 7 resource library not
// loaded, 9 does not fit, 11 SHA-1 failed or content file not written, 12 PFX not imported with
// either password, 13 no certificate, 14 message size not obtained, 16 exception or prepared file
// unreadable, 17 signing failed or stamp unavailable, 22 key source 106 not imported.
//
#pragma once

#include "signers/signoptions.h"
#include "signers/signrequest.h"

namespace ql {

// What every signer here is handed, in one order: the prepared file, the content file it writes,
// the signing request (mode, key source, time-stamp fields; without it every signer answers its
// exception code), the data length (read by the length rule above; the caller's own, which is not
// always the request's) and the option view (read by the store and PFX-file signers only; the
// others ignore it, and those two answer their exception code without it).
struct LocalSignJob {
    const char* preparedFile = nullptr;
    const char* contentFile = nullptr;
    const SignRequest* request = nullptr;
    int dataLength = 0;
    SignOptionsReader* options = nullptr;
};

// Key source 2: the current user's MY store; options "pwd" (the key's PIN) then "certinfo"
// (base64 DER of the certificate to use; without it the first certificate with a signature key).
int SignByStoreCert(const LocalSignJob& job);

// A PFX file named by the caller, with its password (text in the ANSI code page).
int SignByPfxPathPassword(const LocalSignJob& job, const char* szPfxPath, const char* szPfxPassword);

// Key source 1: the built-in PFX of the settings (2 when none is configured).
int SignByBuiltinPfx(const LocalSignJob& job);

// Key sources 10000..10999 and 106: the PFX resource numbered by the request's key source.
int SignByResourcePfx(const LocalSignJob& job);

// Key sources 100, -6, -7: the PFX file of the options "pfxfilepath" and "pwd".
int SignByPfxFile(const LocalSignJob& job);

}  // namespace ql
