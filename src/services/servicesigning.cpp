// The service signing exports' flows over the app-signature library's QR flow.
#include "services/servicesigning.h"

#include "crypto/rawcontainer.h"
#include "crypto/signaturecontents.h"
#include "foundation/base64.h"
#include "foundation/log.h"
#include "port/clock.h"
#include "port/crypto.h"
#include "port/dialog.h"
#include "port/files.h"
#include "port/markup.h"
#include "services/appparams.h"
#include "services/appqrflow.h"

namespace ql {

namespace {

// Gets signatures through the app-signature library's QR flow and repacks them for the host. The
// message flow puts the source data into the parameters, runs the dialog, splits the reply into
// objects, and turns each raw signature into a container, then a fixed-size window by way of a
// scratch file, then a Base64 text in the output. The seal-deletion flow runs the same dialog but
// returns its two texts as they come. The parameters are wiped as soon as the dialog flow is over,
// before its answer is looked at.
constexpr int kScratchFailed = 6;

void Log(const char* who, const char* step, int code) {
    GetLogHook()("%s: %s (%d):%u", who, step, code, port::TickCount());
}

std::string TextOr(const char* text) { return text ? std::string(text) : std::string(); }

// The window of one container through the scratch file: written, read back whole, deleted.
int WindowThroughScratch(const std::string& scratch, const std::vector<uint8_t>& der, std::string& window) {
    const SignatureContentsResult written = WriteSignatureContents(scratch, der.data(), der.size());
    // A container too large for the window gives the same code as one that could not be built,
    // 114, so the caller can't tell the two apart except by the log.
    if (written == kContentsTooLong) return kRawContainerNotBuilt;
    if (written != kContentsWritten) return kScratchFailed;
    const bool read = port::ReadWholeFile(scratch, window, kSignatureContentsSize + 1);
    port::DeleteFile(scratch);
    // The text must come back at exactly the window size; a shorter or longer one counts as a
    // scratch failure. The file is deleted before this test, so a bad read leaves nothing behind.
    return read && window.size() == kSignatureContentsSize ? 0 : kScratchFailed;
}

std::string SignatureParamsText(const std::string& org, const std::string& fileLen, const std::string& window) {
    port::Markup doc;
    doc.AddElement("SignatureParams");
    doc.AddChildElement("hashvalue", org);
    doc.AddChildElement("protectpos", fileLen);
    doc.AddChildElement("signatureinfo", window);
    return doc.Doc();
}

}  // namespace

// Each search goes forward from the last element found, so order matters: an object holding
// "signed", "org", "filelen" finds "org", then no "signed" after it, and gives 105.
int ParseSignatureObjects(const std::string& reply, std::vector<SignatureObject>& objects) {
    port::Markup xml;
    if (!xml.SetDoc(reply)) return 102;
    if (!xml.FindElement("signatureobjects") || !xml.IntoElement()) return 103;
    int rc = 0;
    while (rc == 0 && xml.FindElement("signatureobject")) {
        xml.IntoElement();
        SignatureObject object;
        if (!xml.FindElement("org")) {
            rc = 104;
        } else if (object.org = xml.Text(); !xml.FindElement("signed")) {
            rc = 105;
        } else if (object.signedText = xml.Text(); !xml.FindElement("filelen")) {
            rc = 106;
        } else {
            object.fileLen = xml.Text();
            objects.push_back(std::move(object));
        }
        // Steps back out to the object itself, so that the loop's next search moves on to the
        // following "signatureobject".
        xml.OutOfElement();
    }
    xml.Wipe();
    return rc;
}

int SignPDFMessageByService(const char* params, const char* scratchPath, const char* srcData,
                            const char* fileLength, std::string& output) {
    static const char* const kWho = "VN_SignPDF_New_SignPDFMessage_ByService";
    GetLogHook()("%s...start:%u", kWho, port::TickCount());
    std::string parameters = TextOr(params);
    SetAppParam(parameters, "srcdata", TextOr(srcData));
    SetAppParam(parameters, "filelen", TextOr(fileLength));
    std::string certificate, reply;
    int rc = 0;
    {
        // The dialog lives in this block alone, so it is gone before the reply is taken apart.
        port::CQRCodeShowDlg dlg;
        AppQrDialogFields fields;
        fields.searchFlag = 1;
        rc = RunAppQrFlow(dlg, parameters, fields, certificate, reply, kWho);
    }
    port::WipeString(parameters);
    if (rc != kAppQrConfirmed) return rc;

    std::vector<SignatureObject> objects;
    // The parse code is held back until the whole objects are done. If the third of three lacks
    // "filelen", two entries are appended and then 106 is returned; a failure while wrapping one
    // of those two is returned instead.
    const int parsed = ParseSignatureObjects(reply, objects);
    port::WipeString(reply);
    const std::string scratch = TextOr(scratchPath);
    for (const SignatureObject& object : objects) {
        std::vector<uint8_t> der;
        // One certificate, the dialog's first result text, serves all objects of the reply.
        const RawContainerResult wrapped = WrapRawSignature(certificate, object.signedText, der);
        if (wrapped != kRawContainerBuilt) {
            Log(kWho, wrapped == kRawContainerBadCertificate ? "the certificate does not decode" : "no PKCS#7",
                wrapped);
            return wrapped;
        }
        std::string window;
        rc = WindowThroughScratch(scratch, der, window);
        if (rc != 0) {
            Log(kWho, rc == kScratchFailed ? "the scratch file cannot be written" : "the PKCS#7 does not fit", rc);
            return rc;
        }
        output += Base64EncodeString(SignatureParamsText(object.org, object.fileLen, window));
        // The separator also follows the last entry: two objects give "A|B|". It can't occur
        // inside Base64 text, so splitting on it is unambiguous.
        output += '|';
    }
    if (parsed != 0) {
        Log(kWho, "the reply lacks an element", parsed);
        return parsed;
    }
    GetLogHook()("%s...end:%u", kWho, port::TickCount());
    return 0;
}

int SignatureProviderForGRXDeleteSeal(const char* srcData, std::string params, std::string& signature,
                                      std::string& certificate) {
    static const char* const kWho = "SignatureProvider_ForGRXDeleteSeal";
    GetLogHook()("%s...start:%u", kWho, port::TickCount());
    port::CQRCodeShowDlg dlg;
    // `params` is taken by value, so this change and the wipe below touch this function's own copy
    // and not the caller's string.
    SetAppParam(params, "srcdata", TextOr(srcData));
    std::string qrtime, style;
    GetAppParam(params, "qrtime", qrtime);
    GetAppParam(params, "qrdlgstyle", style);
    AppQrDialogFields fields;
    fields.layout = LayoutOf(style);
    fields.timeout = qrtime;
    fields.searchFlag = 0;
    std::string cert, sig;
    const int rc = RunAppQrFlow(dlg, params, fields, cert, sig, kWho);
    port::WipeString(params);
    if (rc != kAppQrConfirmed) return rc;
    // The outputs are set after the confirmation check, so the other answers leave them untouched.
    signature = std::move(sig);
    certificate = std::move(cert);
    return 0;
}

}  // namespace ql
