/*
 * Plays a signing flow in three steps, each feeding the next. A create request stores the data
 * under a new event id, the user check trades a confirmed id for a token, and scanResult follows
 * the token back to the id and signs the stored data. The token map is guarded by mutex_. A
 * scripted reply is taken before the request is even parsed.
 */
#include "support/services/fake_mobile_sign.h"

namespace qltest {

FakeMobileSignService::FakeMobileSignService(Config config) : config_(std::move(config)) {
    http_ = std::make_unique<FakeService>([this](const std::string& raw) { return Answer(raw); });
}

std::string FakeMobileSignService::BaseUrl() const { return http_->Url(""); }

ServiceReply FakeMobileSignService::Refusal(const std::string& code, const std::string& problem) {
    NoteProblem(problem);
    Json::Value v;
    v["code"] = code;
    v["msg"] = problem;
    return JsonReply(v);
}

ServiceReply FakeMobileSignService::Answer(const std::string& raw) {
    ServiceReply scripted;
    if (TakeOverride(scripted)) return scripted;
    ParsedRequest r = ParseRequest(raw);
    // Looks the key up without inserting it, so a missing parameter reads as an empty text.
    auto q = [&r](const char* key) { return r.query.count(key) ? r.query.at(key) : std::string(); };
    Json::Value v;
    if (r.path == "/v2.0/biz/company/qrcode/createsign" || r.path == "/v2.0/biz/createSign") {
        if (q("appKey") != config_.appKey) return Refusal("401001", "appKey");
        const std::string data = GbkToUtf8(q("originalData"));
        // The three texts arrive in GBK and are converted first, so the digest covers UTF-8 bytes.
        // The order is account, key, data, showInfo, secret; swapping any two changes the sign.
        const std::string text = GbkToUtf8(q("account")) + q("appKey") + data + GbkToUtf8(q("showInfo")) + config_.appSecret;
        if (q("sign") != Md5HexUpper(text)) return Refusal("401002", "createsign sign");
        // The UTF-8 form of the data is what the session keeps, and so what scanResult later
        // signs.
        const std::string id = IssueWithPicture(r.path == "/v2.0/biz/createSign" ? "EV2-" : "EV1-", data);
        v["code"] = config_.successCode;
        v["data"]["eventId"] = id;
        v["data"]["eventData"] = Base64Of(PictureOf(id));
        return JsonReply(v);
    }
    if (r.path == "/v2/biz/longUserCheck") {
        const std::string id = q("eventId");
        switch (sessions_.StateOf(id)) {
            case QrSessions::State::Pending: {
                ServiceReply held = HttpReply(504, "still waiting");
                held.delayMs = config_.pendingHoldMs;
                return held;
            }
            case QrSessions::State::Confirmed: {
                // The token is derived from the id: "tok" plus 16 hexadecimal digits, 19
                // characters in all. Repeated checks of one confirmed id give the same token and
                // just rewrite its entry.
                const std::string token = "tok" + Md5HexUpper(id).substr(0, 16);
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    tokens_[token] = id;
                }
                v["code"] = config_.successCode;
                v["accToken"] = token;
                return JsonReply(v);
            }
            case QrSessions::State::Refused: {
                v["code"] = "500301";  // the user refused: an answer, not a fault of the request
                return JsonReply(v);
            }
            case QrSessions::State::Unknown: return Refusal("404001", "unknown event " + id);
        }
    }
    if (r.path == "/v2/biz/scanResult") {
        if (q("appKey") != config_.appKey) return Refusal("401001", "appKey");
        const std::string token = q("accToken");
        if (q("sign") != Md5HexUpper(token + q("appKey") + config_.appSecret)) return Refusal("401002", "scanResult sign");
        std::string id;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The count test keeps an unknown token from being added to the map; the id then stays
            // empty and the request is refused.
            if (tokens_.count(token)) id = tokens_[token];
        }
        if (id.empty()) return Refusal("404002", "unknown token");
        Json::Value stamp;
        stamp["signValues"][0]["cert"] = TestSignerCertBase64();
        stamp["signValues"][0]["signValue"] = SignWithTestKey(sessions_.DataOf(id));
        Json::StreamWriterBuilder builder;
        v["code"] = config_.successCode;
        // The certificate and signature travel as JSON text inside a Base64 string, so a client
        // has to decode and parse a second time.
        v["stampResult"] = Base64Of(Json::writeString(builder, stamp));
        return JsonReply(v);
    }
    return Refusal("404000", "path " + r.path);
}

}  // namespace qltest
