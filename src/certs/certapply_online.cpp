// The exchange with the certificate service: request, reply, the issued PFX, the options.
#include <cstring>

#include "foundation/base64.h"
#include "foundation/encodings.h"
#include "foundation/log.h"
#include "foundation/options.h"
#include "certs/certapply.h"
#include "crypto/secrets.h"
#include "certs/signername.h"
#include "port/files.h"
#include "port/settings.h"
#include "port/tempdir.h"
#include "remote/posthelpers.h"

namespace ql {
namespace {

constexpr size_t kMaxReplyBytes = 16u << 20;

// An element that is not found leaves its string as it was passed in, which is empty for the
// caller below.
void ReadUser(port::Markup& options, std::string& userName, std::string& userId) {
    options.ResetPos();
    if (!options.FindElement("Params") || !options.IntoElement()) return;
    if (options.FindElement("username")) userName = options.Text();
    if (options.FindElement("userid")) userId = options.Text();
}

// "pfxfilepath" and "pwd" right after "userid" inside "Params"; at the end of the root when the
// document does not have that shape.
void AddIssuedPfx(port::Markup& options, const std::string& pfxPath, const std::string& password) {
    // The chain runs left to right: the finds move the position step by step to "userid", and the
    // additions rely on that position. The first step that fails stops the rest.
    options.ResetPos();
    bool placed = options.FindElement("Params") && options.IntoElement() && options.FindElement("username") &&
                  options.FindElement("userid") && options.AddElement("pfxfilepath", pfxPath) &&
                  options.AddElement("pwd", password);
    if (!placed) {
        AppendOption(options, "pfxfilepath", pfxPath);
        AppendOption(options, "pwd", password);
    }
}

// The first open only tests that the reply can be opened; the whole file is read afterwards.
// Deletion comes before the result is checked, so the file goes on the failure path as well.
int ReadReply(const std::string& replyFile, port::Markup& reply) {
    std::string body;
    port::File file;
    bool opened = file.Open(replyFile, port::File::Mode::Read);
    file.Close();
    bool read = opened && port::ReadWholeFile(replyFile, body, kMaxReplyBytes);
    port::DeleteFile(replyFile);
    if (!read) return 1;
    std::string xml = Base64DecodeString(body);
    return reply.SetDoc(xml) ? 0 : 2;
}

}  // namespace

// Runs the exchange from the user's data to the stored PFX and returns at the first step that
// fails. The options gain their two elements only after the PFX has been written completely. The
// name buffer is filled earlier, so with code 9 it already holds the subject.
int ApplyCertOnline(int keySource, port::Markup& options, char* pszName) {
    std::string userName, userId;
    ReadUser(options, userName, userId);
    std::string nameUtf8;
    // The limit applies to the UTF-8 form, not to the ANSI text: 200 characters of three UTF-8
    // bytes each make 600 bytes and are refused.
    if (!AnsiToUtf8String(userName, nameUtf8) || nameUtf8.size() > kCertApplyMaxNameBytes) {
        GetLogHook()("ApplyCertOnline...1:user name not sent (%d bytes)", static_cast<int>(nameUtf8.size()));
        return 1;
    }
    std::string request = Base64EncodeString(CertApplyRequestDocument(nameUtf8, userId));

    std::string appKeyId = port::Setting("CertApplyAppKeyId");
    std::string secret = port::Setting("CertApplyAppSecret");
    // Taken once and used for both signature and query; a second clock reading could be a second
    // later, and the two would disagree.
    std::string timestamp = CertApplyTimestamp(port::UtcTime());
    std::string sign = CertApplySignature(secret, appKeyId, request, timestamp);
    // Nothing after the signature needs the secret, so it is wiped before the early return and
    // before any network step.
    WipeSecret(secret);
    std::string host = port::Setting("CertApplyHost");
    // An empty sign means the digest could not be made; it shares the code of a missing host.
    if (host.empty() || sign.empty()) {
        GetLogHook()("ApplyCertOnline...2:no certificate service configured");
        return 1;
    }
    std::string address = "http://" + host + ":" + std::to_string(port::SettingInt("CertApplyPort", 8085)) +
                          CertApplyPath(keySource);
    GetLogHook()("ApplyCertOnline...3:%s", address.c_str());

    std::string replyFile = port::CreateUniqueTempFile();
    if (replyFile.empty()) return 1;
    bool posted = PostDataByUrl(address + CertApplyQuery(appKeyId, request, timestamp, sign), "", "", nullptr, 0,
                                replyFile);
    // The result of the post is only logged; what ReadReply finds in the reply file decides how
    // the call goes on.
    GetLogHook()("ApplyCertOnline...4:%d", posted ? 1 : 0);

    port::Markup reply;
    if (int code = ReadReply(replyFile, reply); code != 0) return code;
    if (!reply.FindElement("response")) return 3;
    reply.IntoElement();
    if (!reply.FindElement("status")) return 4;
    if (reply.Text() != "1000") {
        std::string msg = reply.FindElement("msg") ? reply.Text() : std::string();
        GetLogHook()("ApplyCertOnline...5:%s", msg.c_str());
        return 5;
    }
    if (!reply.FindElement("data")) return 6;
    reply.IntoElement();
    if (!reply.FindElement("signaturecert")) return 7;
    std::string pfx = Base64DecodeString(reply.Text());
    // Goes back to the start of the children of "data", so "subjectdn" is found whether it stands
    // before or after "signaturecert".
    reply.ResetMainPos();
    if (!reply.FindElement("subjectdn")) return 8;
    std::string subject = reply.Text();
    // Cut on a character boundary first: WriteSignerName alone cuts at a byte and could split a
    // two-byte character.
    TruncateAnsi(subject, kSignerNameSize - 1);
    WriteSignerName(pszName, kSignerNameSize, subject);

    std::string pfxPath = replyFile + ".pfx";
    port::File out;
    // Exclusive creation fails when the name is already taken, so an existing file is not
    // overwritten. The bytes are wiped after this whether or not the write succeeded.
    bool written = out.Open(pfxPath, port::File::Mode::CreateExclusive) && out.WriteAll(pfx);
    out.Close();
    WipeSecret(pfx);
    if (!written) {
        port::DeleteFile(pfxPath);
        return 9;
    }
    // The application key id is what goes in as "pwd".
    AddIssuedPfx(options, pfxPath, appKeyId);
    return 0;
}

}  // namespace ql
