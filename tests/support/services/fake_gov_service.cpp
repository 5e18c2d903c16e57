/*
 * Reads a JSON envelope, records it, and checks header, codes and operation time before the
 * business type selects the work. Type "003" issues a QR id, "004" reports that id's state, and
 * "002" signs a list of hashes without any session. The QR type "1201" switches to the web
 * variant, which has its own codes and is accepted for "002" alone. Identities, envelopes and the
 * signature count are shared with the test's calls under mutex_, while the sessions hold their own
 * lock.
 */
#include "support/services/fake_gov_service.h"

namespace qltest {
namespace {

Json::Value Envelope(const std::string& errorCode, const Json::Value& content = Json::Value(Json::objectValue)) {
    Json::Value root;
    root["message_header"]["errorCode"] = errorCode;
    root["message_content"] = content;
    return root;
}

// Keeps empty parts: "a||b" gives "a", "" and "b", and an empty text gives one empty part. The
// result therefore has at least one element, which the modulo in the "002" branch relies on.
std::vector<std::string> Split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    size_t from = 0;
    while (true) {
        size_t at = text.find(sep, from);
        parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) return parts;
        from = at + 1;
    }
}

}  // namespace

FakeGovService::FakeGovService(Config config) : config_(std::move(config)) {
    http_ = std::make_unique<FakeService>([this](const std::string& raw) { return Answer(raw); },
                                          config_.tls ? TestCaTls() : ServerTls{});
}

std::string FakeGovService::Url() const { return http_->Url("/authenticationService/httpserver.do"); }
std::string FakeGovService::BaseUrl() const { return http_->Url("/"); }

// The identity is stored before the state changes, so a status request that sees the id confirmed
// also finds its identity. This two-argument form hides the base class's Confirm for calls made on
// this type.
void FakeGovService::Confirm(const std::string& qrId, const GovIdentity& identity) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        identities_[qrId] = identity;
    }
    sessions_.Confirm(qrId);
}

void FakeGovService::SetSignatureCount(int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    signatureCount_ = count;
}

std::vector<Json::Value> FakeGovService::Envelopes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return envelopes_;
}

ServiceReply FakeGovService::Error(const std::string& code, const std::string& problem) {
    NoteProblem(problem);
    return JsonReply(Envelope(code));
}

ServiceReply FakeGovService::Answer(const std::string& raw) {
    ParsedRequest request = ParseRequest(raw);
    std::string body = request.body;
    // The threaded road posts the JSON text as a form with every "+" written as "%2B".
    if (request.HasHeader("Content-Type: application/x-www-form-urlencoded")) {
        // Only "%2B" is turned back, so "a%2Bb" becomes "a+b" and other percent sequences stay as
        // sent. Each pass removes one occurrence and cannot create a new one, so the loop ends.
        for (size_t at; (at = body.find("%2B")) != std::string::npos;) body.replace(at, 3, "+");
    }
    Json::Value envelope = ParseJson(body);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Recorded ahead of the scripted reply and all checks; a body that is not JSON leaves a
        // null entry.
        envelopes_.push_back(envelope);
    }
    ServiceReply scripted;
    if (TakeOverride(scripted)) return scripted;
    if (request.path != "/authenticationService/httpserver.do") return Error("9404", "path " + request.path);
    if (envelope.isNull()) return Error("9000", "not JSON");
    // A member that is absent reads as null and its text as empty, so the comparisons below refuse
    // it without a separate presence test.
    const Json::Value& header = envelope["message_header"];
    const Json::Value& content = envelope["message_content"];
    const std::string business = header["businesstype"].asString();
    const bool web = content["qrtype"].asString() == "1201";
    if (header["sign"].asString() != "sign" || header["version"].asString() != "1")
        return Error("9001", "header sign or version");
    if (web) {
        // The web variant must not carry an authcode member at all; even an empty one is refused.
        if (header["syscode"].asString() != config_.webSysCode || header.isMember("authcode"))
            return Error("9002", "web system code");
    } else if (header["syscode"].asString() != config_.sysCode || header["authcode"].asString() != config_.authCode) {
        return Error("9002", "system or authorisation code");
    }
    const std::string opertime = content["opertime"].asString();
    const time_t now = config_.clock();
    // Both sides are compared as text in UTC+08:00, without a year: time 0 is "0101080000", the
    // first of January at 08:00:00.
    if (!RequestTimeMatches(now, [&](time_t t) { return opertime == OperTimeAt(t); }))
        return Error("9003", "opertime " + opertime + " at " + OperTimeAt(now));

    if (business == "003" && !web) {
        if (content["qrtype"].asString() != "1101" || content["rettype"].asString() != "1")
            return Error("9004", "qrtype or rettype");
        const std::string id = IssueWithPicture("QR");
        Json::Value c;
        c["qrimage"] = Base64Of(PictureOf(id));
        c["qrid"] = id;
        c["certtype"] = config_.certType;
        return JsonReply(Envelope("0", c));
    }
    if (business == "004" && !web) {
        const std::string id = content["qrid"].asString();
        Json::Value c;
        switch (sessions_.StateOf(id)) {
            case QrSessions::State::Pending:
                c["operflag"] = "1";
                return JsonReply(Envelope("0", c));
            case QrSessions::State::Confirmed: {
                // The lock is held while the reply is filled because `who` refers into the shared
                // map. An id confirmed without an identity gets an empty one here.
                std::lock_guard<std::mutex> lock(mutex_);
                const GovIdentity& who = identities_[id];
                c["operflag"] = "0";
                c["tragerSn"] = who.tragerSn;
                c["uniscid"] = who.uniscid;
                c["entname"] = who.entname;
                return JsonReply(Envelope("0", c));
            }
            case QrSessions::State::Refused: return JsonReply(Envelope("2001"));
            case QrSessions::State::Unknown: return Error("2002", "unknown qrid " + id);
        }
    }
    if (business == "002") {
        if (content["sigtype"].asString() != "0") return Error("9005", "sigtype");
        if (!web && content["bussInfo"].asString() != "\xE7\xAD\xBE\xE5\x90\x8D") return Error("9006", "bussInfo");
        // An absent tragetSn passes like an empty one, whereas usertype has to be present, with
        // any value.
        if (web && (content["tragetSn"].asString() != "" || !content.isMember("usertype")))
            return Error("9007", "web members");
        std::vector<std::string> hashes = Split(content["plainValue"].asString(), '|');
        int count;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The count is copied under the lock, so the signing below runs without it. Zero or
            // less means one signature per hash.
            count = signatureCount_ > 0 ? signatureCount_ : static_cast<int>(hashes.size());
        }
        std::string signValue;
        for (int i = 0; i < count; ++i) {
            if (i > 0) signValue += "|";
            // The index wraps around when more signatures are wanted than hashes came: hashes
            // "A|B" with a count of 3 yield signatures of A, B and A, joined by "|". A count of 1
            // signs A alone.
            signValue += SignWithTestKey(hashes[static_cast<size_t>(i) % hashes.size()]);
        }
        Json::Value c;
        c["signValue"] = signValue;
        c["licenceEntity"] = TestSignerCertBase64();
        return JsonReply(Envelope("0", c));
    }
    return Error("9008", "business type " + business);
}

}  // namespace qltest
