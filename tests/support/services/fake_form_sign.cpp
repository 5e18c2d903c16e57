/*
 * Answers each request in one pass: the form is split, its payload recorded, a scripted reply sent
 * if one waits, then key id, sign and payload are checked in that order before the path picks the
 * operation. A signdata request issues an id that later getresult requests look up in the shared
 * sessions, while sign needs no session and answers at once. Failed checks go through Refusal,
 * which notes the problem and replies with a status code.
 */
#include "support/services/fake_form_sign.h"

namespace qltest {
namespace {

Json::Value Status(const std::string& status, const std::string& msg = "") {
    Json::Value v;
    v["status"] = status;
    v["msg"] = msg;
    v["data"] = Json::Value(Json::objectValue);
    return v;
}

}  // namespace

FakeFormSignService::FakeFormSignService(Config config) : config_(std::move(config)) {
    ServerTls tls;
    if (config_.tls) tls = config_.serverTls.certFile.empty() ? TestCaTls() : config_.serverTls;
    // The handler uses the configuration and the payload list; http_ is the last member declared,
    // so it is destroyed before them.
    http_ = std::make_unique<FakeService>([this](const std::string& raw) { return Answer(raw); }, tls);
}

std::string FakeFormSignService::BaseUrl() const { return http_->Url("/shield/"); }

std::vector<Json::Value> FakeFormSignService::Payloads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return payloads_;
}

ServiceReply FakeFormSignService::Refusal(const std::string& status, const std::string& problem) {
    NoteProblem(problem);
    return JsonReply(Status(status, "\xE8\xAF\xB7\xE6\xB1\x82\xE8\xA2\xAB\xE6\x8B\x92\xE7\xBB\x9D: " + problem));
}

ServiceReply FakeFormSignService::Answer(const std::string& raw) {
    ParsedRequest r = ParseRequest(raw);
    // The form as sent: appkeyid, request and sign, in this order, nothing encoded.
    std::map<std::string, std::string> form;
    size_t from = 0;
    // Splits at "&" and then at the first "=" only, so Base64 padding survives: "request=QQ=="
    // gives the name "request" and the value "QQ==". A pair without "=" becomes a name with an
    // empty value, and a repeated name keeps its last value.
    while (from < r.body.size()) {
        size_t amp = r.body.find('&', from);
        const std::string pair = r.body.substr(from, amp == std::string::npos ? std::string::npos : amp - from);
        const size_t eq = pair.find('=');
        form[pair.substr(0, eq)] = eq == std::string::npos ? "" : pair.substr(eq + 1);
        if (amp == std::string::npos) break;
        from = amp + 1;
    }
    // A missing or undecodable request value ends as a null payload, which is still recorded, so
    // the list also covers scripted and refused requests.
    Json::Value payload = ParseJson(FromBase64(form["request"]));
    {
        std::lock_guard<std::mutex> lock(mutex_);
        payloads_.push_back(payload);
    }
    ServiceReply scripted;
    if (TakeOverride(scripted)) return scripted;
    if (form["appkeyid"] != config_.keyId) return Refusal("4001", "appkeyid");
    const time_t now = config_.clock();
    auto signAt = [this](time_t t) {
        return Sha1HexUpper(config_.keySecret + "appkeyid" + config_.keyId + "requesttimestamp" + std::to_string(t));
    };
    // With the clock at 1000, a sign made for any second from 990 to 1000 passes.
    if (!RequestTimeMatches(now, [&](time_t t) { return form["sign"] == signAt(t); })) return Refusal("4002", "sign");
    if (payload.isNull()) return Refusal("4003", "request is not Base64 JSON");

    Json::Value v = Status("2000");
    if (r.path == "/shield/business/signdata") {
        if (!payload.isMember("userid") || !payload.isMember("signdata")) return Refusal("4004", "signdata members");
        const std::string id = IssueWithPicture("SJD", payload["signdata"].asString());
        v["data"]["qrimage"] = Base64Of(PictureOf(id));
        v["data"]["qrid"] = id;
        return JsonReply(v);
    }
    if (r.path == "/shield/business/getresult") {
        const std::string id = payload["qrid"].asString();
        switch (sessions_.StateOf(id)) {
            case QrSessions::State::Pending:
                v["data"]["certinfo"] = "";
                v["data"]["signature"] = "";
                return JsonReply(v);
            case QrSessions::State::Confirmed:
                v["data"]["certinfo"] = TestSignerCertBase64();
                v["data"]["signature"] = SignWithTestKey(sessions_.DataOf(id));
                return JsonReply(v);
            // Sent without Refusal: the user's "no" is a regular outcome and must not appear among
            // the problems.
            case QrSessions::State::Refused: return JsonReply(Status("5001", "\xE7\x94\xA8\xE6\x88\xB7\xE6\x8B\x92\xE7\xBB\x9D"));
            case QrSessions::State::Unknown: return Refusal("4005", "unknown qrid " + id);
        }
    }
    if (r.path == "/shield/business/sign") {
        if (!payload.isMember("userid") || !payload.isMember("wxid") || !payload.isMember("sourcedata"))
            return Refusal("4004", "sign members");
        v["data"]["certinfo"] = TestSignerCertBase64();
        v["data"]["signature"] = SignWithTestKey(payload["sourcedata"].asString());
        return JsonReply(v);
    }
    return Refusal("4040", "path " + r.path);
}

}  // namespace qltest
