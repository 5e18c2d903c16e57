// The GM signature window of an SM2 key: a 12290-byte text inserted just before "/Contents" of a
// prepared file, "/GMSignatureRect(0 d R1 L)/GMSignature(<Base64 SM2 signature>***…)", whose
// rectangle names the bytes the SM2 signature covers (the prepared file without "/Contents").
// Three writers put it in between the generator's two passes, each from another source of the
// signature: signed here by the USB-key driver, given as bytes, or given as a GM text of a
// second phase. The window is always 12290 bytes; an input that would not fit is refused.
#pragma once

#include <string>
#include <string_view>

namespace ql {

constexpr long long kGmSignatureWindowSize = 12290;

// The driver's signing entry as the window writer calls it: with a null `signature`
// *signatureLength receives the size a signature needs; with a buffer of that size the data are
// signed. 0 done; any other answer is the driver's refusal. The binding is the caller's.
class Sm2MessageSigner {
public:
    virtual ~Sm2MessageSigner() = default;
    virtual int SignMessage(const unsigned char* data, int length, const char* pin, unsigned char* signature,
                            int* signatureLength, int* flag) = 0;
};

// "/GMSignatureRect(0 d R1 L" (no closing parenthesis), L being the byteRangeEnd text without
// its blanks.
std::string GmSignatureRectHead(long long windowStart, const std::string& byteRect1, const std::string& byteRangeEnd);
// The window: head, ")/GMSignature(", the Base64 text, "*" fill, ")"; empty when the text does
// not fit the 12290 bytes.
std::string BuildGmSignatureWindow(const std::string& rectHead, std::string_view base64);

// The writers' answers.
enum Sm2WindowResult {
    kSm2WindowDone = 0,
    kSm2WindowNoDataName = 1,     // WriteSM2DataEx: no name for the data file
    kSm2WindowSignFailed = 2,     // WriteSM2DataEx: data file not made, data length out of range,
                                  // the driver's signing refused, or its signature too long
    kSm2WindowSideFile = 3,       // WriteSM2DataEx: the side file not opened
    kSm2WindowPrepared = 4,       // WriteSM2DataEx: the prepared file missing or not as described
    kSm2WindowRefused = 404,      // the other writers: any refusal or file failure
    kSm2WindowSizeRefused = 505   // WriteSM2DataEx: the driver refused the size query
};

// Inserts the window with its "*" fill into the prepared file at d = b − 12299 and writes the
// same window to the side file (truncated), then signs through `driver`: data mode 1 the first
// `dataLength` bytes of the SM2-signed data, 2 their SHA-1, anything else all of it; the Base64
// signature goes over the fill in both files. After 505 or a refused signing both files hold the
// window with its fill. The prepared file must end in "/Contents" at d followed by the
// /ByteRange text of length RE, and R1 must be b + 12290; else 4 and nothing is written.
int WriteSM2DataEx(const char* sideFile, const char* preparedFile, long long windowOffset,
                   const char* byteRangeEnd, const char* pin, const char* byteRect1, int dataMode, int dataLength,
                   Sm2MessageSigner& driver);

// The same window with the caller's signature bytes (none: the fill stays); no driver. 0 or 404
// (refused before anything is written when the prepared file is not as described or the
// signature does not fit).
int WriteSM2SignatureEx(const unsigned char* signature, int signatureLength, const char* sideFile,
                        const char* preparedFile, long long windowOffset, const char* byteRangeEnd,
                        const char* byteRect1);

// The window of a second phase from its GM text: the text from its first ")" on (when that is
// not its first character) after the rectangle head, or, with no ")" after its first character,
// the text as it stands; the result must read ")/GMSignature(" and Base64 after the head, or
// "/GMSignature(" and Base64. 0 or 404 (anything else, the empty text included, and a text too
// long for the fill, are refused before anything is written).
int MergeSM2DataEx(const char* preparedFile, long long windowOffset, const char* byteRangeEnd,
                   const char* byteRect1, const char* gmText);

}  // namespace ql
