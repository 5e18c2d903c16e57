// The signature update generator: the first pass turns a source PDF into the prepared file (the
// source followed by one incremental update holding a visible seal and a signature field on
// every page of a range, the signature dictionary with its /ByteRange, and everything else but
// the 12290-byte signature window); the second pass splices the finished window in.
#pragma once

#include <string>

#include "pdfgen/genoptions.h"
#include "pdfgen/objectsource.h"
#include "pdfgen/signupdate.h"  // GenerateResult
#include "quillora/Quillora.h"

namespace ql {

// Arguments 1 to 24 of the generator (the source path first), as one record.
struct SignUpdateRequest {
    std::string sourcePath;       // pass 1: the PDF; pass 2: the prepared file
    int dataLength = 0;           // /VNSpecialInfo (0 when not positive), /SealTagFileLen as is
    int firstPage = 1, lastPage = 1;
    int sealWidth = 0, sealHeight = 0;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    std::string preparedPath;     // pass 1: the prepared file; pass 2: the content file
    std::string indexPath, palettePath, maskPath;
    std::string stampText, serialText, ownerText;
    int digitalInfoNumber = 0;
    std::string signerName;
    int xrefStreamFlag = 0;
    int pass = 0;
    std::string outputPath;       // pass 2: the signed file
    std::string signingTime;      // "/M(D:%s+08'00')"
};

// The widget rectangle on a page: the seal rectangle shrunk by 1/8 of its size on each side,
// turned about its centre on pages rotated 90 or 270.
struct WidgetRect {
    int x1, y1, x2, y2;
};
WidgetRect SealWidgetRect(int x1, int y1, int x2, int y2, int rotation);

// Both passes over a reader and an option view. `windowOffset` is out in pass 1, in in pass 2.
int GenerateSignPDF(const SignPDFParamEx& params, const SignUpdateRequest& request, PdfObjectSource& reader,
                    GeneratorOptions& options, int& windowOffset);

// The generator with the argument list every caller uses (the reader handle goes to the
// sibling reader unchanged; the options are the parsed SignOptionsDocument). Internal.
int GenerateSignPdf(SignPDFParamEx params, const char* szSrcFile, int nDataLen, int nStartPage,
                                     int nEndPage, int nSealWidth, int nSealHeight, int x1, int y1, int x2, int y2,
                                     const char* szDesOrContentFile, const char* szIndexFile,
                                     const char* szPaletteFile, const char* szMaskFile, const char* szText1,
                                     const char* szText2, const char* szText3, int nText4, const char* szSignerName,
                                     int* pnWindowOffset, void* pReaderHandle, int bXRefStream, int nPass,
                                     const char* szOutFile, const char* szSignTime, port::Markup& options);

}  // namespace ql
