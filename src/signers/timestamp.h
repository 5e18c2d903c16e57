// RFC 3161 time stamps: the fixed request, the stamp of a finished PKCS#7 message (its first
// signer's signature value stamped by a TSA and the token added as an unsigned attribute), and
// the check of a TSA behind VN_SignPDF_New_CalcTimeStamp.
//
// A reply is used only when it decodes as a TimeStampResp whose status is granted (0 or 1), whose
// token's message imprint is the SHA-1 of what was stamped and, for the library's own requests,
// whose nonce is the request's (100), and whose token's signature verifies with the certificate
// the token carries. Anything else is a failed stamp: the signers then keep the unstamped message.
#pragma once

#include <cstdint>

namespace ql {

constexpr int kTimeStampReqSize = 46;
constexpr int kTimeStampNonce = 100;

// The 46-byte TimeStampReq: version 1, SHA-1 imprint of `sha1`, nonce 100, certReq TRUE, no
// policy, no extensions. Peers expect exactly this form.
void BuildTimeStampReq(const uint8_t sha1[20], uint8_t request[kTimeStampReqSize]);

// Stamps `message` (DER PKCS#7) through the TSA at `url` (http or https; the user and password
// are the connection's credentials, used when the user is not empty). 1: `*newMessage` holds the
// stamped message (new[], the caller delete[]s it) and `*newLength` its length; 0 otherwise, with
// the outputs left as they were.
int TimeStamp(const char* user, const char* password, const char* url, const unsigned char* message,
              int length, unsigned char** newMessage, int* newLength);

// The second half of TimeStamp for a TimeStampResp obtained by another road (the time-stamp
// library): checks it against the message's signature value and adds its token. 1 or 0 as
// TimeStamp. The request was not the library's, so its nonce is not checked.
int TimeStampFromResponse(int replyLength, const unsigned char* message, int length,
                          const unsigned char* reply, unsigned char** newMessage, int* newLength);

// Moves a reply whose PKIStatusInfo has a short-form length s <= 20 so that its token starts at
// byte 27 of `destination` (at least replyLength + 50 bytes). 0 copied (*newLength = replyLength
// - s + 21); 2 no copy needed (s = 21); 3 refused (s > 21, a long-form length, or a reply too
// short to hold the status). The stamping road no longer depends on this layout (it decodes the
// reply as DER); the conversion remains for callers that hand replies on in that form.
int ConvertTSResponse(int replyLength, unsigned char* destination, const unsigned char* reply,
                      int* newLength);

// Verifies a TimeStampToken with the signer certificate it carries and copies its 20-byte
// message imprint into `imprint`. 1 verified; 0 otherwise (the buffer is then left as it was).
int VerifyTimeStampToken(unsigned char imprint[20], int tokenLength, const unsigned char* token);

// VN_SignPDF_New_CalcTimeStamp: asks the TSA for a stamp of the SHA-1 of "TimeStamp", checks
// the reply and verifies its token. 1 verified (`imprint` holds the token's 20-byte message
// imprint); 0 otherwise. `*length` is set to 20 once a non-empty reply was read.
int CalcTimeStamp(const char* url, const char* user, const char* password, unsigned char* imprint,
                  int* length);

}  // namespace ql
