// The signature provider's modes.
#include "services/signatureprovider.h"

#include <cstdio>

#include "bindings/servicelibs.h"
#include "foundation/base64.h"
#include "foundation/digesthex.h"
#include "foundation/log.h"
#include "foundation/markupplus.h"
#include "port/clock.h"
#include "port/crypto.h"
#include "port/dialog.h"
#include "port/files.h"
#include "port/settings.h"
#include "services/appparams.h"
#include "services/appqrflow.h"
#include "services/qrdialogpoller.h"
#include "services/xrdsignature.h"

namespace ql {

// Obtains a signature for a digest in one of several ways, chosen by the mode in
// SignatureProvider_Standard: a QR dialog of the app library, a service library, a cloud QR
// dialog, or a cloud certificate library. Each way first turns the digest into hexadecimal text
// and places it in its own request, then brings the answer back as text. ParseCloudCertReply
// serves the last way; it searches "signcert" forward from "signdata" and sets its outputs when
// both are found. The small numeric codes belong to the mode that returns them: 2 is an unreadable
// parameter in one and a missing library entry in another.
int ParseCloudCertReply(const std::string& reply, std::string& signature, std::string& certificate,
                        const char** missing) {
    port::Markup result;
    const char* lacking = nullptr;
    std::string sig, cert;
    if (!result.SetDoc(reply)) {
        lacking = "the reply is not XML";
    } else if (!result.FindElement("signresult") || !result.IntoElement()) {
        lacking = "no signresult";
    } else if (!result.FindElement("result") || !result.IntoElement()) {
        lacking = "no result";
    } else if (!result.FindElement("signdata")) {
        lacking = "no signdata";
    } else {
        sig = result.Text();
        if (!result.FindElement("signcert")) {
            lacking = "no signcert after signdata";
        } else {
            cert = result.Text();
        }
    }
    result.Wipe();
    if (missing) *missing = lacking;
    if (lacking) return kProviderCertReplyBad;
    signature = std::move(sig);
    certificate = std::move(cert);
    return kProviderOk;
}

std::string DigestHexUpper(const unsigned char* digest, int length) {
    // A length of zero or less gives an empty text without touching `digest`, which may then be
    // null.
    return length > 0 ? HexUpper(digest, static_cast<size_t>(length)) : std::string();
}

// Only the letters A to F are shifted; digits stay as they are, so "01AB" becomes "01ab".
std::string DigestHexLower(const unsigned char* digest, int length) {
    std::string hex = DigestHexUpper(digest, length);
    for (char& c : hex) {
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    }
    return hex;
}

namespace {

void Log(const char* step, int code) {
    GetLogHook()("SignatureProvider_Standard: %s (%d):%u", step, code, port::TickCount());
}

// The digest is added to the caller's parameters, which also carry the dialog's time-out and
// layout, and RunAppQrFlow's own code is passed on.
int AppQrMode(const unsigned char* digest, int length, std::string& params, std::string& certificate,
              std::string& signature) {
    std::string company;
    if (GetAppParam(params, "appcompany", company) != kAppParamOk) {
        Log("appcompany unreadable", 2);
        return 2;
    }
    port::CQRCodeShowDlg dlg;
    // The comparison is on text, so "0100" or "100 " is refused as well.
    if (company != "100") {
        Log("appcompany is not 100", kProviderAppCompanyRefused);
        return kProviderAppCompanyRefused;
    }
    // It is the hexadecimal text that is encoded, not the raw digest: bytes 01 AB become "01AB"
    // and then "MDFBQg==".
    SetAppParam(params, "srcdata", Base64EncodeString(DigestHexUpper(digest, length)));
    std::string qrtime, style;
    GetAppParam(params, "qrtime", qrtime);
    GetAppParam(params, "qrdlgstyle", style);
    AppQrDialogFields fields;
    fields.layout = LayoutOf(style);
    fields.timeout = qrtime;
    const int rc = RunAppQrFlow(dlg, params, fields, certificate, signature, "SignatureProvider_Standard");
    return rc;
}

// This mode has no certificate output, so the caller's certificate text stays as it was. The
// digest goes in as lower-case hexadecimal, unlike the other modes.
int ServiceMode(const unsigned char* digest, int length, std::string& params, std::string& signature) {
    SetAppParam(params, "signhash", DigestHexLower(digest, length));
    NqServiceSignatureLib lib;
    if (!lib.IsLoaded()) {
        Log("NQServiceSignature does not load", 1);
        return 1;
    }
    if (!lib.HasGetServiceSignatureEx()) {
        Log("VN_GetServiceSignatureEx is missing", 2);
        return 2;
    }
    std::string bytes;
    bool inRange = false;
    const int rc = lib.GetServiceSignatureEx(params, bytes, inRange);
    // Freed before the answer is judged, so the failure paths below need no release of their own.
    lib.Free();
    if (rc != 0) {
        Log("VN_GetServiceSignatureEx failed", rc);
        // The library's own code goes to the log alone; the caller gets 3 for a failed call and
        // for a length out of range.
        return 3;
    }
    if (!inRange) {
        Log("VN_GetServiceSignatureEx answered a length outside its buffer", 3);
        return 3;
    }
    // The library answers raw bytes, while the provider hands out text.
    signature = Base64EncodeString(bytes);
    return 0;
}

int CloudQrMode(const unsigned char* digest, int length, const std::string& params, std::string& certificate,
                std::string& signature) {
    std::string company, user;
    if (GetAppParam(params, "appcompany", company) != kAppParamOk) {
        Log("appcompany unreadable", 2);
        return 2;
    }
    if (GetAppParam(params, "username", user) != kAppParamOk) {
        Log("username unreadable", 3);
        return 3;
    }
    std::string eventId, picture;
    {
        // This client makes the picture and the event, then ends with the block. The polling is
        // done by the poller's own cloud client, which finds the event through `dlg.cloudEventId`.
        CXRDSignature client;
        client.SetAccount(user);
        std::string appId = port::Setting("CloudQrAppId");
        std::string appSecret = port::Setting("CloudQrAppSecret");
        client.SetAppKey(appId);
        client.SetAppSecret(appSecret);
        port::WipeString(appSecret);
        client.SetData(DigestHexUpper(digest, length));
        const int rc = client.GetSignQRImg(eventId, picture);
        if (rc != 0) {
            Log("the cloud QR request failed", rc);
            // A failed request may already have named a picture file, so it is removed here; the
            // deletion after the dialog isn't reached on this path.
            if (!picture.empty()) port::DeleteFile(picture);
            return 1;
        }
    }
    port::CQRCodeShowDlg dlg;
    dlg.cloudEventId = eventId;
    dlg.cloudUserName = user;
    dlg.mode = port::kQrModeCloud;
    dlg.picturePath = picture;
    const int answer = RunQrDialog(dlg);
    port::DeleteFile(picture);  // on every path: the picture is of no use once the dialog ended
    if (answer != port::kIdOk) {
        // The dialog's result code is logged for diagnosis, while the caller gets one code for
        // each unconfirmed ending.
        Log("the dialog was not confirmed", dlg.resultCode);
        return kProviderNotConfirmed;
    }
    certificate = dlg.resultText1;
    signature = dlg.resultText2;
    return 0;
}

// Here `params` is the Base64 of an XML document. Selected items are copied from it into a new
// "signparams" document, the digest is added, and the library signs without a dialog.
int CloudCertMode(const unsigned char* digest, int length, const std::string& params, std::string& certificate,
                  std::string& signature) {
    CMarkupPlus input;
    std::string decoded = Base64DecodeString(params);
    const bool parsed = input.SetDoc(decoded);
    port::WipeString(decoded);
    if (!parsed) {
        Log("the parameters are not XML", kProviderCertParamsNotXml);
        return kProviderCertParamsNotXml;
    }
    // The null entry marks where "srctosign" goes, so the request reads "userid", "certid",
    // "authobj", "srctosign", "operuserid" and so on. Moving it changes the order of the elements
    // sent.
    static const char* const kFields[] = {"userid", "certid", "authobj", nullptr, "operuserid",
                                          "sealid", "filename", "clientip", "clientmac"};
    port::Markup request;
    request.AddElement("signparams");
    for (const char* field : kFields) {
        if (field) {
            request.AddChildElement(field, input.GetItemData(std::string("appparams\\") + field, 0));
        } else {
            request.AddChildElement("srctosign", Base64EncodeString(DigestHexUpper(digest, length)));
        }
    }
    // The text must be taken before the wipes below, which clear both documents.
    const std::string signParams = request.Doc();
    input.Wipe();
    request.Wipe();

    std::string reply;
    {
        GrxAppSignatureLib lib;
        if (!lib.IsLoaded() || !lib.HasSignByFYCloundCert()) {
            Log(lib.IsLoaded() ? "VN_SignByFYCloundCert is missing" : "GRXAppSignature does not load",
                kProviderCertLibMissing);
            return kProviderCertLibMissing;
        }
        bool inRange = false;
        const int rc = lib.SignByFYCloundCert(signParams, reply, inRange);
        lib.Free();
        // The call's code is checked before the range flag, so a failed call is reported as such
        // whatever its length says.
        if (rc != 0) {
            Log("VN_SignByFYCloundCert failed", rc);
            return kProviderCertEntryFailed;
        }
        if (!inRange) {
            Log("VN_SignByFYCloundCert answered a length outside its buffer", kProviderCertReplyBad);
            return kProviderCertReplyBad;
        }
    }
    const char* missing = nullptr;
    // The signature comes first in this call, the reverse of this function's own parameters; both
    // are strings, so a swap would compile unnoticed.
    const int rc = ParseCloudCertReply(reply, signature, certificate, &missing);
    if (rc != 0) Log(missing, rc);
    port::WipeString(reply);
    return rc;
}

}  // namespace

int SignatureProvider_Standard(const unsigned char* digest, int digestLength, std::string params, int mode,
                               std::string& certificate, std::string& signature) {
    GetLogHook()("SignatureProvider_Standard...start mode %d:%u", mode, port::TickCount());
    // An empty digest is let through even with a null pointer, and its hexadecimal text is then
    // empty. A negative length, or a positive one without data, is refused before any mode runs.
    if (digestLength < 0 || (digestLength > 0 && !digest)) {
        Log("no digest", kProviderBadDigest);
        return kProviderBadDigest;
    }
    int rc = kProviderUnknownMode;
    switch (mode) {
    case kProviderAppQr:
        rc = AppQrMode(digest, digestLength, params, certificate, signature);
        break;
    case kProviderService:
    // Both values take the same path; `mode` itself is not passed on, so the two differ in the log
    // lines alone.
    case kProviderServiceAlt:
        rc = ServiceMode(digest, digestLength, params, signature);
        break;
    case kProviderCloudQr:
        rc = CloudQrMode(digest, digestLength, params, certificate, signature);
        break;
    case kProviderCloudCert:
        rc = CloudCertMode(digest, digestLength, params, certificate, signature);
        break;
    default:
        Log("unknown mode", kProviderUnknownMode);
        break;
    }
    // The modes work on this copy of the parameters and may add to it, so the wipe waits until the
    // chosen one has returned, whatever its code.
    port::WipeString(params);
    GetLogHook()("SignatureProvider_Standard...end mode %d: %d:%u", mode, rc, port::TickCount());
    return rc;
}

}  // namespace ql
