/*
 * Formats the PDF objects of a seal's appearance and of signature fields; nothing is written or
 * numbered here. The seal objects nest through the reference parameters: the wrapper form draws
 * the group form, which draws a form holding the FRM layer, which draws the image form. The image
 * in turn names its soft mask and an indexed colour space backed by the palette. The caller must
 * give each object the number its user refers to, and names in the content streams must match the
 * resource names.
 */
#include "pdfgen/objtemplates.h"

#include "pdfgen/pdftext.h"

namespace ql::templates {

using pdfgen::Format;

namespace {

// Appends by length, because compressed data may hold NUL bytes that a %s would stop at.
std::string WithData(std::string head, std::string_view data, std::string_view end) {
    head.append(data);
    head.append(end);
    return head;
}

}  // namespace

// The content of SealFrmForm before compression; /F is the name its resources give the image form.
std::string FrmFormContent() { return "q\r\n/F Do\r\nQ\r\n"; }

// An image fills the unit square, so the matrix scales it to w by h. /Im0 is defined by
// SealFrmImageForm.
std::string FrmImageFormContent(int w, int h) { return Format("q\nq\nq\n%d 0 0 %d 0 0 cm\n/Im0 Do\nQ\nQ\nQ\n", w, h); }

std::string SealGroupForm(int number, int w, int h, int formRef) {
    // The 8 is the length of "/Form Do"; the two must change together.
    return Format(
        "%d 0 obj\r<</BBox[0 0 %d %d]/FormType 1/Group<</S/Transparency>>/Length %d/Matrix[1 0 0 1 0 0]"
        "/Resources<</ProcSet[/PDF]/XObject<</Form %d 0 R>>>>/Subtype/Form/Type/XObject>>stream\r\n%s"
        "\r\nendstream\rendobj\r\n",
        number, w, h, 8, formRef, "/Form Do");
}

// `compressed` must already be zlib data, as the dictionary declares FlateDecode and /Length
// counts these bytes.
std::string SealFrmForm(int number, int w, int h, std::string_view compressed, int imageFormRef) {
    return WithData(Format("%d 0 obj\r<</BBox[0 0 %d %d]/Filter/FlateDecode/FormType 1/Length %zu"
                           "/Matrix[1 0 0 1 0 0]/Name/FRM/Resources<</ProcSet[/PDF]/XObject<</F %d 0 R>>>>"
                           "/Subtype/Form/Type/XObject>>stream\r\n",
                           number, w, h, compressed.size(), imageFormRef),
                    compressed, kStreamEndCr);
}

std::string SealFrmImageForm(int number, int w, int h, std::string_view compressed, int colorSpaceRef, int imageRef) {
    return WithData(Format("%d 0 obj\r<</BBox[0 0 %d %d]/Filter/FlateDecode/FormType 1/Length %zu/Name/FRM"
                           "/Resources<</ColorSpace<</CS0 %d 0 R>>/ProcSet[/PDF/ImageC/ImageI]"
                           "/XObject<</Im0 %d 0 R>>>>/Subtype/Form/Type/XObject>>stream\r\n",
                           number, w, h, compressed.size(), colorSpaceRef, imageRef),
                    compressed, kStreamEndCr);
}

// Before compression the data is one palette index per pixel, w * h bytes in all.
std::string SealImage(int number, int w, int h, std::string_view indexData, int colorSpaceRef, int maskRef) {
    return WithData(Format("%d 0 obj\r<</BitsPerComponent 8/ColorSpace %d 0 R/Filter/FlateDecode/Height %d"
                           "/Length %zu/Name/X/SMask %d 0 R/Subtype/Image/Type/XObject/Width %d>>stream\r\n",
                           number, colorSpaceRef, h, indexData.size(), maskRef, w),
                    indexData, kStreamEndCr);
}

// One grey byte per pixel: 0 is transparent, 255 opaque.
std::string SealSoftMask(int number, int w, int h, std::string_view maskData) {
    return WithData(Format("%d 0 obj\r<</BitsPerComponent 8/ColorSpace/DeviceGray/Filter/FlateDecode/Height %d"
                           "/Length %zu/Name/X/Subtype/Image/Type/XObject/Width %d>>stream\r\n",
                           number, h, maskData.size(), w),
                    maskData, kStreamEndCrLf);
}

// 255 is the highest index, so the palette needs 256 entries of three bytes, the 768 that
// SealPalette fills up to.
std::string SealColorSpace(int number, int paletteRef) {
    return Format("%d 0 obj\r[/Indexed/DeviceRGB 255 %d 0 R]\rendobj\r", number, paletteRef);
}

std::string SealPalette(int number, std::string_view palette) {
    std::string data(palette);
    // A 16-colour palette of 48 bytes gains 720 zero bytes, making the unused entries black.
    // /Length is taken after this.
    if (data.size() < 768) data.resize(768, '\0');
    return WithData(Format("%d 0 obj\r<</Length %zu>>stream\r\n", number, data.size()), data, kStreamEndCrLf);
}

// Turns the box and shifts it back so that its corner is at the origin. With w 100 and h 40,
// rotation 90 maps (x, y) to (40 - y, x), so the corner (100, 40) lands on (0, 100) and the box
// becomes 40 by 100. Any value other than 90, 180 or 270 gives the identity.
std::string WrapperMatrix(int rotation, int w, int h) {
    switch (rotation) {
        case 90:
            return Format("/Matrix[ 0 1 -1 0 %d 0]", h);
        case 180:
            return Format("/Matrix[-1 0 0 -1 %d %d]", w, h);
        case 270:
            return Format("/Matrix[0 -1 1 0 0 %d]", w);
        default:
            return "/Matrix[1 0 0 1 0 0]";
    }
}

std::string SealWrapperForm(int number, int w, int h, int rotation, int groupFormRef, std::string_view opacity) {
    return SealWrapperFormWithMatrix(number, w, h, WrapperMatrix(rotation, w, h), groupFormRef, opacity);
}

std::string SealWrapperFormWithMatrix(int number, int w, int h, std::string_view matrix, int groupFormRef,
                                      std::string_view opacity) {
    static const char kContent[] = "/R0 gs\n/MWFOForm Do\n";
    // Copied because a string_view need not end in NUL, which %s relies on. The one opacity serves
    // strokes (CA) and fills (ca).
    std::string o(opacity), m(matrix);
    return Format("%d 0 obj\r<</BBox[0 0 %d %d]/FormType 1/Length %zu%s/Resources<</ExtGState<</R0<</AIS false"
                  "/CA %s/Type/ExtGState/ca %s>>>>/ProcSet[/PDF]/XObject<</MWFOForm %d 0 R>>>>/Subtype/Form"
                  "/Type/XObject>>stream\r\n%s\r\nendstream\rendobj\r",
                  number, w, h, sizeof kContent - 1, m.c_str(), o.c_str(), o.c_str(), groupFormRef, kContent);
}

// The texts go between parentheses as they come, so they must already be valid inside a literal
// string. /F 132 is 4 + 128: print and locked. The perforation entry appears only when set.
std::string SignatureWidget(const WidgetFields& f) {
    return Format(
        "%d 0 obj\r\n<</VNGM(%d)/VNDigitalInfo(%s)/VNSignatureMode(%d)/VNSpecialInfo(%d)/VNSignatureVersion(%s)"
        "/VNComputerName(%s)%s/FT/Sig/T(Digital_Signature_%d)/Type/Annot/Subtype/Widget/F 132/MK<</R 0>>"
        "/Rect[%d %d %d %d]/P %d 0 R /AP<</N %d 0 R >>/DA(/Helv 0 Tf 0 g)/V %d 0 R >>endobj\r\n",
        f.number, f.gm, f.digitalInfo.c_str(), f.signatureMode, f.specialInfo, f.version.c_str(),
        f.computerName.c_str(), f.perforation ? "/VNPerforationSignature(1)" : "", f.fieldCounter, f.x1, f.y1, f.x2, f.y2, f.pageObject, f.appearanceRef,
        f.signatureRef);
}

std::string OlderSignatureWidget(const OlderWidgetFields& f) {
    return Format(
        "%d 0 obj\r\n<</VNDigitalInfo(%s)/FT/Sig/T(Digital_Signature_%d)/Type/Annot/Subtype/Widget/F 132/MK<</R 0>>"
        "/Rect[%d %d %d %d]/P %d 0 R /AP<</N %d 0 R >>/DA(/Helv 0 Tf 0 g)/V %d 0 R >>endobj\r\n",
        f.number, f.digitalInfo.c_str(), f.fieldNumber, f.x1, f.y1, f.x2, f.y2, f.pageObject, f.appearanceRef,
        f.signatureRef);
}

// Stops right after the /Contents key with the dictionary still open: the value, any further
// entries and the closing have to follow. The offset +08'00' is fixed, so `signingTime` must be
// digits in that zone.
std::string OlderSignatureDictionaryHead(int number, std::string_view signerName, std::string_view signingTime) {
    return Format("%d 0 obj<</Type/Sig/Name(%s)/Reason(<I have checked the document>)/Location(Here and now)"
                  "/M(D:%s+08'00')/Filter/Adobe.PPKLite/SubFilter/adbe.pkcs7.detached"
                  "/ADBE_Build(00010004 win Oct 22 1999 10:09:12)/Contents",
                  number, std::string(signerName).c_str(), std::string(signingTime).c_str());
}

// `fieldRefs` is a ready list such as "12 0 R 15 0 R". SigFlags 3 is 1 + 2: signatures exist,
// append only. The text opens with a line end, so the object itself begins two bytes in.
std::string NewAcroForm(int number, std::string_view fieldRefs) {
    return Format("\r\n%d 0 obj<</SigFlags 3/Fields[%s]>>endobj\r\n", number, std::string(fieldRefs).c_str());
}

}  // namespace ql::templates
