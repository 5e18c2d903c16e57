// Steps the signing and merge exports share: the write-back of the call's request into the
// host's block, the call's temporary files, the seal rectangle from the host's position, and the
// linearization test that picks the section form.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "crypto/secrets.h"
#include "operations/multifilestep.h"  // QrIdentity
#include "pdfgen/signgen.h"
#include "port/markup.h"
#include "signers/signrequest.h"

namespace ql {

// The host's block receives what a flow changed in its request when the flow ends, however it
// ends (a failure code or a throw), so the host reads back the block it always read.
class WriteBackOnExit {
public:
    WriteBackOnExit(const SignRequest& request, SignPDFParamEx& block) : request_(request), block_(block) {}
    WriteBackOnExit(const WriteBackOnExit&) = delete;
    WriteBackOnExit& operator=(const WriteBackOnExit&) = delete;
    ~WriteBackOnExit() { WriteBackChanges(request_, block_); }

private:
    const SignRequest& request_;
    SignPDFParamEx& block_;
};

// The temporary files of one call; each is removed when the call ends unless it was handed on.
class TempFiles {
public:
    TempFiles() = default;
    TempFiles(const TempFiles&) = delete;
    TempFiles& operator=(const TempFiles&) = delete;
    ~TempFiles();
    // A fresh GUID name (no file is made); false when none can be had.
    bool Make(std::string& path);
    void Keep(const std::string& path);

private:
    std::vector<std::string> paths_;
};

// The seal rectangle of a signing call (`PlaceSeal` of pdfgen/widgetrect.h makes it).
using SealRect = WidgetRect;

// The seal files of a call (made from its GIF) and the seal's size.
struct SealFiles {
    std::string index, palette, mask;
    int width = 0, height = 0;
};

// What the generator reads of the call's request, as it stands when a pass starts.
GeneratorBlock GeneratorBlockOf(const SignRequest& request);

// The generator's prepare request of a signing export's call (any call record with the host's
// src, des, dataLength, startPage, endPage, info1..info4 and signTime): the block's values, the
// seal files at the rectangle, the signer name as read (at most 128 bytes), the section form.
template <typename Call>
SignUpdateRequest PrepareRequestOf(const Call& c, const GeneratorBlock& block, const SealFiles& seal,
                                   const SealRect& r, const char* signerName, int xrefStream) {
    auto text = [](const char* s) { return s ? std::string(s) : std::string(); };
    SignUpdateRequest rq;
    rq.block = block;
    rq.sourcePath = text(c.src);
    rq.dataLength = c.dataLength;
    rq.firstPage = c.startPage;
    rq.lastPage = c.endPage;
    rq.sealWidth = seal.width;
    rq.sealHeight = seal.height;
    rq.x1 = r.x1;
    rq.y1 = r.y1;
    rq.x2 = r.x2;
    rq.y2 = r.y2;
    rq.preparedPath = text(c.des);
    rq.indexPath = seal.index;
    rq.palettePath = seal.palette;
    rq.maskPath = seal.mask;
    rq.stampText = text(c.info1);
    rq.serialText = text(c.info2);
    rq.ownerText = text(c.info3);
    rq.digitalInfoNumber = c.info4;
    rq.signerName = signerName ? std::string(signerName, strnlen(signerName, 128)) : std::string();
    rq.xrefStreamFlag = xrefStream;
    rq.signingTime = text(c.signTime);
    return rq;
}

// Copies text into a host buffer without its terminating NUL, as the signing exports always did.
void CopyOut(char* buffer, const std::string& text);

// Leading decimal digits of a text (0 when there are none), as the option "outmode" is read.
int LeadingInt(const std::string& text);

// Splits the PIN text "path|password" of signature mode 101 at its first "|", which must follow
// at least one character.
bool SplitPfxPin(const char* szPin, std::string& path, Secret& password);

// The last step of a signing export: the signed file replaces the prepared file at the output
// path (a copy written beside it with its mode and renamed over it, so the prepared file goes
// only once the signed file is in place) and the content file is handed back in `contentsOut`.
// When the output cannot be written the signed file and the content file are kept and 12290 is
// answered; else 0. `step` names the step in the log.
int PutSignedFile(TempFiles& temps, const std::string& signedFile, const std::string& contentFile, const char* des,
                  char* contentsOut, const char* name, int step);

// The host's found-text positions as the find-text exports read them: a null or inconsistent
// array, or one whose count would number the objects past INT_MAX, holds none (null, 0).
struct HostPositions {
    TextSignPosition* data = nullptr;
    int count = 0;
};
HostPositions ReadHostPositions(QlHostArray* array);

// The QR-code road's signer name: the seal text up to its first "@" (empty without one), at most
// 127 bytes, never cut inside a double-byte character of the ANSI code page.
std::string QrSignerName(const std::string& sealText);

// The QR-code step of the signing flows (out mode 2): the government service's dialog. Confirmed
// (answer 0): the request's key source is no demonstration any more, and a key the service flags
// as not RSA (`notRsaFlag` 1) makes the request's key type 201 and puts the seal text's part
// before its first "@" in the signer-name buffer. Otherwise the dialog's code, nothing changed.
int ConfirmQrKey(SignRequest& request, const char* sealText, QrIdentity& identity, int& notRsaFlag,
                 char (&signerName)[128]);

// The linearization test of the source: 1 gives a cross-reference stream (answered 1); 2 adds
// the option "linearized" = "2" (answered 0); otherwise 0.
int LinearizedXRefStreamFlag(const char* source, port::Markup& options);

}  // namespace ql
