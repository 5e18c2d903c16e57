// CTKQRCodeSign: its fields and the government authentication service's three requests.
#include "services/tkqrcodesign.h"

#include <exception>

#include "foundation/base64.h"
#include "foundation/digesthex.h"
#include "foundation/log.h"
#include "port/clock.h"
#include "port/crypto.h"
#include "port/markup.h"
#include "port/settings.h"
#include "services/govenvelope.h"
#include "services/multifilelist.h"
#include "services/replyfile.h"

namespace ql {
namespace {

// "签名" (signature) in UTF-8: the business information of every signing request.
constexpr char kBussInfoUtf8[] = "\xE7\xAD\xBE\xE5\x90\x8D";

// The hash an entry of the list is signed for: the upper-case hexadecimal of its "hashvalue";
// nothing for an entry that is no "HashParams" document or whose hash value decodes to nothing.
// Both walks of QRCodeSign use it, so the i-th signature lands on the i-th hash sent.
std::optional<std::string> EntryHash(const std::string& fileText) {
    // Turns one entry's text into the form that is sent for signing: the document is loaded, its
    // "hashvalue" Base64-decoded and the raw bytes spelled as hexadecimal. A hashvalue of "q80="
    // decodes to the bytes AB CD and gives "ABCD". The three empty answers mean the same to both
    // callers: skip this entry.
    port::Markup entry;
    if (!LoadMultiFileEntry(entry, fileText)) return std::nullopt;
    std::optional<std::string> value = MultiFileEntryValue(entry, "hashvalue");
    if (!value) return std::nullopt;
    const std::string digest = Base64DecodeString(*value);
    if (digest.empty()) return std::nullopt;
    return HexUpper(digest.data(), digest.size());
}

}  // namespace

// The settings are read once, here, so a changed setting reaches a client made afterwards. The
// constant protocol texts such as m_version come from the initialisers in the class.
CTKQRCodeSign::CTKQRCodeSign()
    : m_serviceUrl(port::Setting("GovQrServiceUrl")),
      m_sysCode(port::Setting("GovQrSysCode")),
      m_authCode(port::Setting("GovQrAuthCode")) {}

// Overwrites the two secret fields before their memory is released, so that neither stays readable
// in freed storage.
CTKQRCodeSign::~CTKQRCodeSign() {
    port::WipeString(m_authCode);
    port::WipeString(m_appSecret);
}

int CTKQRCodeSign::SetQRID(const std::string& qrId) {
    m_qrId = qrId;
    return 0;
}

// Takes the place of GetQRCodeStatus on this client: QRCodeSign reads these three fields and sends
// them as they stand, so one of the two must run first or they go out empty.
void CTKQRCodeSign::SetIdentity(const std::string& tragerSn, const std::string& uniscid,
                                const std::string& entname) {
    m_tragerSn = tragerSn;
    m_uniscid = uniscid;
    m_entname = entname;
}

// Shared road of the three requests. The caller supplies the business type and the content
// members; the header is built here from the fields, so the requests cannot differ in it.
GovPostResult CTKQRCodeSign::PostGovRequest(const char* name, const char* businessType, GovMembers content,
                                            Json::Value& reply) {
    std::string envelope;  // it holds the authorisation code
    // Starts as the failure value: when the envelope cannot be built nothing is sent, and the
    // caller sees the same result as for a failed POST.
    GovPostResult posted = GovPostResult::PostFailed;
    if (BuildGovEnvelope({{"syscode", m_sysCode},
                          {"authcode", m_authCode},
                          {"businesstype", businessType},
                          {"sign", m_sign},
                          {"version", m_version}},
                         content, envelope))
        posted = PostGovEnvelope(name, m_serviceUrl, GovPlainRoad::Watchdog, envelope, reply);
    // Runs after success and failure alike, which is why the result is held in a variable instead
    // of being returned from inside the condition.
    port::WipeString(envelope);
    return posted;
}

// Asks for a new QR code and stores its id for a later GetQRCodeStatus. The caller receives the
// picture as a file and the id through GetQRID, which can be handed to another client with
// SetQRID.
int CTKQRCodeSign::GetQRCodeImg(const std::string& picturePath) {
    LogHookProc log = GetLogHook();
    log("GetQRCodeImg...1:%u", port::TickCount());
    Json::Value reply;
    switch (PostGovRequest("GetQRCodeImg", "003",
                           {{"qrtype", m_qrType}, {"rettype", m_retType}, {"opertime", GovOperTime()}}, reply)) {
        case GovPostResult::Ok: break;
        case GovPostResult::PostFailed: return 5;
        case GovPostResult::Unreadable: return 1;
        case GovPostResult::NotJson: return 4;
    }
    if (!GovAccepted(reply)) {
        log("GetQRCodeImg...2:%u: errorCode %.32s", port::TickCount(), GovErrorCode(reply).c_str());
        return 2;
    }
    // Both fields are stored before the picture is written, so they already hold the new values
    // when the call answers 3.
    m_qrId = GovReplyText(reply, {"message_content", "qrid"});
    m_certType = GovReplyText(reply, {"message_content", "certtype"});
    if (!WriteBase64ToFile(JsonText(reply, {"message_content", "qrimage"}), picturePath)) {
        log("GetQRCodeImg...3:%u: the picture cannot be written", port::TickCount());
        return 3;
    }
    log("GetQRCodeImg...4:%u", port::TickCount());
    return 0;
}

// One poll for the code in m_qrId, which must come from GetQRCodeImg or SetQRID first. The three
// identity fields change on answer 0 alone; a pending or failed poll leaves them as they were.
int CTKQRCodeSign::GetQRCodeStatus() {
    LogHookProc log = GetLogHook();
    log("GetQRCodeStatus...1:%u", port::TickCount());
    Json::Value reply;
    switch (PostGovRequest("GetQRCodeStatus", "004",
                           {{"qrtype", m_qrType}, {"qrid", m_qrId}, {"opertime", GovOperTime()}}, reply)) {
        case GovPostResult::Ok: break;
        case GovPostResult::PostFailed: return 5;
        // An unreadable reply and one that is not JSON share code 3 here, whereas GetQRCodeImg
        // answers 1 and 4 for them.
        case GovPostResult::Unreadable:
        case GovPostResult::NotJson: return 3;
    }
    if (!GovAccepted(reply)) {
        log("GetQRCodeStatus...2:%u: errorCode %.32s", port::TickCount(), GovErrorCode(reply).c_str());
        return 1;
    }
    // Tested after GovAccepted because a pending scan is an accepted reply too: errorCode is "0"
    // and operflag tells the state. Code 2 asks the caller to poll again.
    if (JsonText(reply, {"message_content", "operflag"}) == "1") {
        log("GetQRCodeStatus...3:%u: not finished", port::TickCount());
        return 2;
    }
    m_tragerSn = GovReplyText(reply, {"message_content", "tragerSn"});
    m_uniscid = GovReplyText(reply, {"message_content", "uniscid"});
    m_entname = GovReplyText(reply, {"message_content", "entname"});
    log("GetQRCodeStatus...4:%u: confirmed", port::TickCount());
    return 0;
}

// Works in two walks over the same list: the first collects the hashes into one request, the
// second puts the returned signatures back. Local variables hold the results until the end, so an
// early return leaves both outputs untouched.
int CTKQRCodeSign::QRCodeSign(const std::string& list, std::string& signedList, std::string& licenceEntity) {
    LogHookProc log = GetLogHook();
    log("QRCodeSign...1:%u", port::TickCount());
    port::Markup doc;
    int rc = OpenMultiFileList(doc, list);
    if (rc != 0) {
        log("QRCodeSign...2:%u: list not read %d", port::TickCount(), rc);
        return rc;
    }
    std::string plainValue;
    int hashes = 0;
    while (doc.FindElement("file")) {
        std::optional<std::string> hash = EntryHash(doc.Text());
        if (!hash) continue;
        // The separator goes before each hash but the first, so two hashes give "ABCD|EF01" with
        // no bar at the end. The count also decides below whether there is anything to send.
        if (hashes++ > 0) plainValue += '|';
        plainValue += *hash;
    }
    if (hashes == 0) {
        log("QRCodeSign...3:%u: no hash to sign", port::TickCount());
        return 4;
    }

    Json::Value reply;
    // All three kinds of posting failure become 5, since the codes up to 4 are taken by the list
    // itself.
    if (PostGovRequest("QRCodeSign", "002",
                       {{"opertime", GovOperTime()},
                        {"tragerSn", m_tragerSn},
                        {"plainValue", plainValue},
                        {"bussInfo", kBussInfoUtf8, true},
                        {"entname", m_entname},
                        {"uniscid", m_uniscid},
                        {"sigtype", "0"}},
                       reply) != GovPostResult::Ok)
        return 5;
    if (!GovAccepted(reply)) {
        log("QRCodeSign...4:%u: errorCode %.32s", port::TickCount(), GovErrorCode(reply).c_str());
        return 6;
    }
    const std::string signValue = GovReplyText(reply, {"message_content", "signValue"});
    const std::string licence = GovReplyText(reply, {"message_content", "licenceEntity"});

    // The signatures, one per hash sent and joined by "|", back into the entries they were made for.
    OpenMultiFileList(doc, list);
    // Start of the next signature in signValue. With "s1|s2" the first pass finds the bar at 2,
    // takes "s1" and moves to 3; the second finds no bar, takes "s2" and sets `last`, which ends
    // the walk.
    size_t from = 0;
    int signedEntries = 0;
    bool last = false;
    while (!last && doc.FindElement("file")) {
        const std::string fileText = doc.Text();
        // An entry without a hash was not sent, so it must be passed over without using up a
        // signature. If the second of three entries has none, the second signature belongs to the
        // third entry.
        if (!EntryHash(fileText)) continue;
        size_t bar = signValue.find('|', from);
        last = bar == std::string::npos;
        const std::string signature = signValue.substr(from, last ? std::string::npos : bar - from);
        from = last ? signValue.size() : bar + 1;
        port::Markup entry;
        LoadMultiFileEntry(entry, fileText);
        entry.AddChildElement("signdata", signature);  // the last child of "HashParams"
        // An entry is a document stored as Base64 text inside the list, so the changed document
        // has to be encoded again before it replaces the old text.
        doc.SetText(Base64EncodeString(entry.Doc()));
        ++signedEntries;
    }
    signedList = doc.Doc();
    licenceEntity = licence;
    // The two numbers differ when the reply held fewer signatures than hashes were sent; the
    // entries left over then carry no new "signdata".
    log("QRCodeSign...5:%u: %d of %d entries signed", port::TickCount(), signedEntries, hashes);
    return 0;
}

}  // namespace ql
