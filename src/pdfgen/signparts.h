// The parts a signature adds to an incremental update, over the session of pdfgen/signupdate.h:
// the document's AcroForm read and the new fields made known to it, the field numbers
// ("Digital_Signature_<n>"), the seal appearance objects, and the end of the update (the
// /ByteRange text after the signature dictionary, then the cross-reference section over every
// offset of the signed file). The page-range, found-text and seam generators use them; the
// session alone knows nothing of signatures.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "pdfgen/sealappearance.h"
#include "pdfgen/signupdate.h"

namespace ql {

class SignatureParts {
public:
    explicit SignatureParts(SignUpdateSession& session) : session_(session) {}
    SignatureParts(const SignatureParts&) = delete;
    SignatureParts& operator=(const SignatureParts&) = delete;

    SignUpdateSession& Session() { return session_; }

    // The session's document (SignUpdateSession::ReadDocument), then the AcroForm dump. 0 or 1.
    int ReadDocument();
    // The document has an AcroForm (an object, or a dictionary inline in the catalog).
    bool HasAcroForm() const { return hasAcroForm_; }

    // Where a new AcroForm object begins: on a line of its own after CR LF always, or right after
    // the source's last byte when that is a line end (CR LF first otherwise).
    enum class NewAcroFormLead { CrLf, WhenNeeded };

    // Makes the new fields known: existing AcroForm: the references go to the front of its
    // /Fields array (rewritten where it lives); none: a new AcroForm object `newAcroForm` and
    // the catalog pointing at it. `fieldCounter` receives the number of fields already listed.
    int WriteAcroForm(const std::vector<int>& widgetRefs, int newAcroForm, int& fieldCounter,
                      NewAcroFormLead lead = NewAcroFormLead::CrLf);
    // The next field number from `counter` on that no existing field uses as
    // "Digital_Signature_<n>"; advances `counter` past it.
    int TakeFieldNumber(int& counter);

    // The seven shared appearance objects M … M+6 from the SealImageFiles. 0 or 5. The files
    // are read and the two forms compressed once per pass: a generator that draws the seal
    // again (one set per position) repeats the same bytes.
    int WriteSealAppearance(int m, int w, int h, const std::string& indexPath, const std::string& palettePath,
                            const std::string& maskPath);
    // The same from a seal read and compressed before (a generator that draws several seals keeps
    // each one's bytes).
    void WriteSealAppearance(int m, const SealAppearanceBytes& seal);

    // Ends the update with its /ByteRange text and section (SignatureByteRangeAndSection) and
    // puts the prepared file at its path (SignUpdateSession::Finish). The signature dictionary
    // must be the last object begun; `windowOffset` is b. `unusedAfterSignature`: numbers the
    // section skips after the dictionary (SignatureSectionInput). 0 or 5.
    int Finish(long long windowOffset, bool stream, std::string* byteRangeEnd, int unusedAfterSignature = 0);

private:
    void ReadExistingFieldNumbers(const std::string& fieldsArrayText);

    SignUpdateSession& session_;
    std::string acroFormText_;
    bool hasAcroForm_ = false;
    std::set<int> usedFieldNumbers_;
    std::unique_ptr<SealAppearanceBytes> seal_;  // the seal as read and compressed, once
};

}  // namespace ql
