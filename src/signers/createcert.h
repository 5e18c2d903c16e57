// Created-certificate signing: for roads that have a signer name but no RSA key that can make a
// PKCS#7 (an SM2 USB key, fall-backs of the signer), a new RSA 2048 key held in memory and a
// self-signed certificate "CN=<name>" valid one year sign the data as a detached PKCS#7 (SHA-1,
// the created certificate as the only one, no attributes). Nothing is left behind: the key goes
// with the call.
#pragma once

#include <cstdint>

#include "port/crypto.h"
#include "signers/signrequest.h"

namespace ql {

// The longest common name a created certificate takes (its "CN=" text lived in 128 bytes).
constexpr int kCreatedCertMaxNameLength = 124;

// The validity end of a certificate created at `now`: the same UTC moment one year later, except
// that an end falling on 29 February becomes 1 February of that year.
time_t CreatedCertificateEnd(time_t now);

// With a null buffer *pnLength receives the size a message needs (each call makes a new key and
// certificate, so the size answered leaves room for a certificate a few bytes longer); with a
// buffer of *pnLength bytes the message is written there and *pnLength is its length. The name is ANSI text in which ";" separates parts of the X.500 name. Non-zero
// when the message (or its size) was produced; 0 for a null or too long name, a name that does
// not parse, a buffer too small, or a failed step.
int CreateCertAndSignMessage(uint8_t* pMessage, int* pnLength, const char* pszCommonName, const uint8_t* pData,
                             int nDataLength);

// The created-certificate export: with a null buffer *pnLength receives the message size, with a
// buffer the message made with a new certificate is written there. 0 done; 4 the size not had
// (or no length pointer); 7 the message not made.
int SignMessageByCreatedCertOut(const char* szCommonName, const unsigned char* pData, int nDataLength,
                                unsigned char* pBuffer, int* pnLength);

// Signs the prepared file by the request's signature mode (mode 0 and others: whole; 1: its first
// `dataLength` bytes; 2: the SHA-1 of those bytes) under the display name of `cert`, adds the time
// stamp the request asks for, and writes SignatureContents to the content file.
// 0 written; 1 time-stamp library not initialised; 2 its request failed; 3 its validity check
// failed; 4 its information or the token merge failed (also: the signature value not readable);
// 6 unexpected failure or the prepared file unreadable; 11 SHA-1 failed; 2223 certificate
// creation or signing failed, or the message does not fit SignatureContents.
int SignByCreatedCert(const SignRequest& request, const char* pszContentFile, const port::CertContextPtr& cert,
                      const char* pszPreparedFile);

}  // namespace ql
