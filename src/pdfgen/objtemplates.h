// SignObjectTemplates: the PDF object texts of a seal appearance, its page wrapper, the
// signature widget and a new AcroForm, byte for byte as every writer of the library emits them
// (CR LF and bare CR where given). Every function answers the object's complete text.
#pragma once

#include <string>
#include <string_view>

namespace ql::templates {

// The two stream ends, written exactly where each object has them.
inline constexpr std::string_view kStreamEndCrLf = "\r\nendstream\r\nendobj\r\n";  // E1
inline constexpr std::string_view kStreamEndCr = "\r\nendstream\rendobj\r";         // E2

// The content streams that the FRM forms compress.
std::string FrmFormContent();                       // "q\r\n/F Do\r\nQ\r\n"
std::string FrmImageFormContent(int w, int h);      // draws /Im0 over w × h

// The seven shared appearance objects M … M+6 of one seal picture.
std::string SealGroupForm(int number, int w, int h, int formRef);
std::string SealFrmForm(int number, int w, int h, std::string_view compressed, int imageFormRef);
std::string SealFrmImageForm(int number, int w, int h, std::string_view compressed, int colorSpaceRef, int imageRef);
std::string SealImage(int number, int w, int h, std::string_view indexData, int colorSpaceRef, int maskRef);
std::string SealSoftMask(int number, int w, int h, std::string_view maskData);
std::string SealColorSpace(int number, int paletteRef);
std::string SealPalette(int number, std::string_view palette);  // zero-filled to 768 bytes

// The per-page wrapper form over the group form M, its /Matrix chosen by the page's rotation;
// `opacity` is the ExtGState's CA and ca text.
std::string WrapperMatrix(int rotation, int w, int h);
std::string SealWrapperForm(int number, int w, int h, int rotation, int groupFormRef,
                            std::string_view opacity = "0.874994");
// The same wrapper with the /Matrix text given whole ("/Matrix[1 0 0 1 0 0]"): the watermarks'
// forms only translate.
std::string SealWrapperFormWithMatrix(int number, int w, int h, std::string_view matrix, int groupFormRef,
                                      std::string_view opacity);

// The widget with the SignFieldPrivateEntries at its head. Texts go in as given: the caller
// escapes what goes into literal strings.
struct WidgetFields {
    int number = 0;
    int gm = 0;
    std::string digitalInfo;  // escaped
    int signatureMode = 0;
    int specialInfo = 0;
    std::string version;       // escaped
    std::string computerName;  // escaped
    int fieldCounter = 0;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int pageObject = 0;
    int appearanceRef = 0;
    int signatureRef = 0;
    bool perforation = false;  // a seam seal's strip: "/VNPerforationSignature(1)" after the private entries
};
std::string SignatureWidget(const WidgetFields& f);

// The older writers' widget: /VNDigitalInfo alone among the private entries.
struct OlderWidgetFields {
    int number = 0;
    std::string digitalInfo;  // escaped "%s|%s|%s|%d|"
    int fieldNumber = 0;      // "Digital_Signature_%d"
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int pageObject = 0;
    int appearanceRef = 0;
    int signatureRef = 0;
};
std::string OlderSignatureWidget(const OlderWidgetFields& f);

// The older writers' signature dictionary up to and including "/Contents" (the window and the
// /ByteRange follow). `signerName` escaped; `signingTime` "%04d%02d%02d%02d%02d%02d" in UTC+08:00.
std::string OlderSignatureDictionaryHead(int number, std::string_view signerName, std::string_view signingTime);

// "\r\n%d 0 obj<</SigFlags 3/Fields[%s]>>endobj\r\n"
std::string NewAcroForm(int number, std::string_view fieldRefs);

}  // namespace ql::templates
