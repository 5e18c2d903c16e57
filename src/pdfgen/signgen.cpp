#include "pdfgen/signgen.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

#include "foundation/log.h"
#include "pdfgen/objtemplates.h"
#include "pdfgen/pdftext.h"
#include "pdfgen/signupdate.h"
#include "pdfgen/splice.h"
#include "pdfgen/textentries.h"
#include "pdfgen/xrefsection.h"
#include "port/clock.h"
#include "port/codepage.h"

namespace ql {

using pdfgen::EscapeLiteral;
using pdfgen::Format;

namespace {

const char kName[] = "VN_SignPDF_New_GenerateSignPDFEx";
// "我检查过该文档，并且进行签章及数字签名" and "页", in code page 936.
const char kReasonGbk[] =
    "\xce\xd2\xbc\xec\xb2\xe9\xb9\xfd\xb8\xc3\xce\xc4\xb5\xb5\xa3\xac\xb2\xa2\xc7\xd2\xbd\xf8\xd0\xd0\xc7\xa9\xd5\xc2"
    "\xbc\xb0\xca\xfd\xd7\xd6\xc7\xa9\xc3\xfb";
const char kPageGbk[] = "\xd2\xb3";

std::string Text(const char* s) { return s ? std::string(s) : std::string(); }

int FirstPass(const SignPDFParamEx& params, const SignUpdateRequest& rq, PdfObjectSource& reader,
              GeneratorOptions& options, int& windowOffset) {
    SignUpdateSession session(reader, kName);
    LogHookProc log = session.Log();
    std::string computerName = options.Read("computername");
    int sm2 = std::atoi(options.Read("SM2").c_str());
    std::string linearized = options.Read("linearized");
    std::string mac = options.Read("mac");
    std::string serialNumber = options.Read("serialnumber");

    if (rq.firstPage < 1 || rq.lastPage < rq.firstPage) {
        log("%s...page range %d-%d refused", kName, rq.firstPage, rq.lastPage);
        return kGeneratePageFailed;
    }
    if (int code = session.CopySource(rq.sourcePath, rq.preparedPath)) return code;
    if (int code = session.ReadDocument()) return code;
    if (session.PageCount() > 0 && rq.lastPage > session.PageCount()) {
        log("%s...page %d beyond the last page %d", kName, rq.lastPage, session.PageCount());
        return kGeneratePageFailed;
    }

    const int n = session.FirstNewNumber();
    const int k = rq.lastPage - rq.firstPage + 1;
    const int m = session.HasAcroForm() ? n : n + 1;
    const int s = m + 2 * k + 7;
    std::vector<int> widgets;
    for (int i = 0; i < k; ++i) widgets.push_back(m + 8 + 2 * i);

    int fieldCounter = 0;
    if (int code = session.WriteAcroForm(widgets, n, fieldCounter)) return code;
    if (int code = session.WriteSealAppearance(m, rq.sealWidth, rq.sealHeight, rq.indexPath, rq.palettePath,
                                               rq.maskPath))
        return code;

    UpdateWriter& u = session.Writer();
    const std::string digitalInfo = EscapeLiteral(Format("%s|%s|%s|%d|", rq.stampText.c_str(), rq.serialText.c_str(),
                                                         rq.ownerText.c_str(), rq.digitalInfoNumber));
    const std::string version = EscapeLiteral(pdfgen::FieldText(params.szSignatureVersion, sizeof params.szSignatureVersion));
    WidgetRect last{};
    for (int p = rq.firstPage; p <= rq.lastPage; ++p) {
        const int i = p - rq.firstPage;
        const int wrapper = m + 7 + 2 * i;
        const int rotation = reader.PageRotation(p);
        u.WriteObject(wrapper, templates::SealWrapperForm(wrapper, rq.sealWidth, rq.sealHeight, rotation, m));
        int pageObject = 0;
        if (int code = session.AddAnnotsToPage(p, {wrapper + 1}, pageObject)) return code;
        last = SealWidgetRect(rq.x1, rq.y1, rq.x2, rq.y2, rotation);
        templates::WidgetFields f;
        f.number = wrapper + 1;
        f.gm = sm2;
        f.digitalInfo = digitalInfo;
        f.signatureMode = params.nSignatureMode;
        f.specialInfo = rq.dataLength > 0 ? rq.dataLength : 0;
        f.version = version;
        f.computerName = EscapeLiteral(computerName);
        f.fieldCounter = session.TakeFieldNumber(fieldCounter);
        f.x1 = last.x1;
        f.y1 = last.y1;
        f.x2 = last.x2;
        f.y2 = last.y2;
        f.pageObject = pageObject;
        f.appearanceRef = wrapper;
        f.signatureRef = s;
        u.WriteObject(f.number, templates::SignatureWidget(f));
    }

    // The signature dictionary up to and including "/Contents"; the window follows in the signed file.
    u.BeginObject(s);
    long long running = u.Offset();
    std::string dict = Format("%d 0 obj<</Type/Sig", s);
    running += static_cast<long long>(dict.size());
    WriteTextStringEntry(dict, "Name", rq.signerName, running);
    WriteTextStringEntryFromCodePage(dict, "Reason", kReasonGbk, port::kCodePageGbk, running);
    if (!mac.empty() && !serialNumber.empty()) {
        std::string location = Format("{\"DiskID\":\"%s\",\"IP\":\"\",\"MAC\":\"%s\"}", serialNumber.c_str(), mac.c_str());
        WriteTextStringEntry(dict, "Location", location, running);
    } else {
        std::string location = Format("%d%s(%d,%d)", rq.firstPage, kPageGbk, last.x1, last.y1);
        WriteTextStringEntryFromCodePage(dict, "Location", location, port::kCodePageGbk, running);
    }
    WriteSealInfoEntries(dict, rq.ownerText, rq.serialText, rq.stampText, computerName, rq.dataLength, running);
    std::string tail = Format("/M(D:%s+08'00')/Filter/Adobe.PPKLite/SubFilter/adbe.pkcs7.detached/Contents",
                              EscapeLiteral(rq.signingTime).c_str());
    dict += tail;
    running += static_cast<long long>(tail.size());
    u.Write(dict);
    long long b = u.Offset() + (sm2 == 1 ? kSignatureWindowSize : 0);

    bool stream = ChooseXRefStream(rq.xrefStreamFlag, linearized, session.OldTrailer());
    std::string byteRangeEnd;
    if (int code = session.Finish(b, stream, &byteRangeEnd)) return code;
    windowOffset = static_cast<int>(b);
    if (sm2 == 1) {
        options.Append("desFileName", rq.preparedPath);
        options.Append("nPrevXrefPos", std::to_string(b));
        options.Append("byteRangeEnd", byteRangeEnd);
        options.Append("byteRect1", std::to_string(b + kSignatureWindowSize));
    }
    log("%s...pass 1 done:%u b=%lld objects from %d, %s", kName, port::TickCount(), b, n, stream ? "stream" : "table");
    return kGenerateDone;
}

}  // namespace

WidgetRect SealWidgetRect(int x1, int y1, int x2, int y2, int rotation) {
    int rw = x2 - x1, rh = y2 - y1;
    int x1s = x1 + rw / 8, y1s = y1 + rh / 8, x2s = x2 - rw / 8, y2s = y2 - rh / 8;
    if (rotation != 90 && rotation != 270) return {x1s, y1s, x2s, y2s};
    int cx = (x1s + x2s) / 2, cy = (y1s + y2s) / 2;
    int rx1 = cx - (3 * rh) / 8, ry1 = cy - (3 * rw) / 8;
    return {rx1, ry1, rx1 + (3 * rh) / 4, ry1 + (3 * rw) / 4};
}

int GenerateSignPDF(const SignPDFParamEx& params, const SignUpdateRequest& request, PdfObjectSource& reader,
                    GeneratorOptions& options, int& windowOffset) {
    LogHookProc log = GetLogHook();
    try {
        log("%s...1:%u keytype=%d outmode=%d pass=%d", kName, port::TickCount(), params.nKeyType, params.nOutMode,
            request.pass);
        if (params.nRotationMode == 1) {
            // The rotated-page generator takes over here once it exists; until then the call is
            // refused before anything is written.
            log("%s...rotation mode 1 is not available", kName);
            return kGenerateFileFailed;
        }
        if (request.pass != 0)
            return SpliceSignatureWindow(request.sourcePath, request.preparedPath, windowOffset, request.outputPath);
        return FirstPass(params, request, reader, options, windowOffset);
    } catch (const std::exception& e) {
        log("%s...exception:%.1024s", kName, e.what());
        return kGenerateFileFailed;
    } catch (...) {
        log("%s...exception", kName);
        return kGenerateFileFailed;
    }
}

int GenerateSignPdf(SignPDFParamEx params, const char* szSrcFile, int nDataLen, int nStartPage,
                                     int nEndPage, int nSealWidth, int nSealHeight, int x1, int y1, int x2, int y2,
                                     const char* szDesOrContentFile, const char* szIndexFile,
                                     const char* szPaletteFile, const char* szMaskFile, const char* szText1,
                                     const char* szText2, const char* szText3, int nText4, const char* szSignerName,
                                     int* pnWindowOffset, void* pReaderHandle, int bXRefStream, int nPass,
                                     const char* szOutFile, const char* szSignTime, port::Markup& options) {
    try {
        if (!pnWindowOffset) return kGenerateFileFailed;
        SignUpdateRequest rq;
        rq.sourcePath = Text(szSrcFile);
        rq.dataLength = nDataLen;
        rq.firstPage = nStartPage;
        rq.lastPage = nEndPage;
        rq.sealWidth = nSealWidth;
        rq.sealHeight = nSealHeight;
        rq.x1 = x1;
        rq.y1 = y1;
        rq.x2 = x2;
        rq.y2 = y2;
        rq.preparedPath = Text(szDesOrContentFile);
        rq.indexPath = Text(szIndexFile);
        rq.palettePath = Text(szPaletteFile);
        rq.maskPath = Text(szMaskFile);
        rq.stampText = Text(szText1);
        rq.serialText = Text(szText2);
        rq.ownerText = Text(szText3);
        rq.digitalInfoNumber = nText4;
        rq.signerName = szSignerName ? std::string(szSignerName, strnlen(szSignerName, 128)) : std::string();
        rq.xrefStreamFlag = bXRefStream;
        rq.pass = nPass;
        rq.outputPath = Text(szOutFile);
        rq.signingTime = Text(szSignTime);
        SiblingObjectSource reader(pReaderHandle);
        MarkupGeneratorOptions view(options);
        return GenerateSignPDF(params, rq, reader, view, *pnWindowOffset);
    } catch (...) {
        return kGenerateFileFailed;
    }
}

}  // namespace ql
