/*
 * Plays a QR signing service in three steps: a batch request creates an event and its picture,
 * polling the event yields an access token once the test has confirmed it, and the token buys the
 * signature over the event's data. Scripted replies come before everything else, and each other
 * request must pass the key and sign check first. Event states live in the shared session store,
 * while the token map is guarded by the mutex inherited from the base class.
 */
#include "support/services/fake_cloud_qr.h"

namespace qltest {

FakeCloudQrService::FakeCloudQrService(Config config) : config_(std::move(config)) {
    http_ = std::make_unique<FakeService>([this](const std::string& raw) { return Answer(raw); });
}

std::string FakeCloudQrService::BaseUrl() const { return http_->Url("/shield-web-2.3/"); }

// Notes the problem for the test and sends it to the client with HTTP status 200; the failure
// shows only in errCode. It locks `mutex_` through NoteProblem, so it must not be called with that
// mutex held.
ServiceReply FakeCloudQrService::Refusal(const std::string& code, const std::string& problem) {
    NoteProblem(problem);
    Json::Value v;
    v["errCode"] = code;
    v["errMsg"] = problem;
    return JsonReply(v);
}

ServiceReply FakeCloudQrService::Answer(const std::string& raw) {
    // A scripted reply is used up before the request is parsed, so even a badly signed request
    // receives it.
    ServiceReply scripted;
    if (TakeOverride(scripted)) return scripted;
    ParsedRequest r = ParseRequest(raw);
    // The sign: the values of every parameter but "sign" and of the secret, in key order.
    std::map<std::string, std::string> values = r.query;
    const std::string sign = values["sign"];
    values.erase("sign");
    if (values["appKey"] != config_.appKey) return Refusal("401", "appKey");
    // Putting the secret into the map gives it its sorted place among the parameters. With
    // account, appKey and originalDataList, the values are joined in that order and the secret's
    // comes last.
    values["secret"] = config_.secret;
    std::string joined;
    for (const auto& [key, value] : values) joined += value;
    if (sign != Md5HexUpper(joined)) return Refusal("402", "sign");

    Json::Value v;
    v["errCode"] = "200";
    const std::string base = "/shield-web-2.3/";
    if (r.path == base + "biz/web/event/batch/p1") {
        Json::Value list = Json::Value();
        Json::CharReaderBuilder builder;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        const std::string text = r.query["originalDataList"];
        std::string errors;
        if (!reader->parse(text.data(), text.data() + text.size(), &list, &errors) || !list.isArray() ||
            list.size() != 1 || r.query["account"].empty())
            return Refusal("403", "originalDataList or account");
        const std::string id = IssueWithPicture("CEV", list[0].asString());
        v["data"]["eventId"] = id;
        v["data"]["eventData"] = Base64Of(PictureOf(id));
        return JsonReply(v);
    }
    if (r.path == base + "biz/result/long_connection") {
        const std::string id = r.query["eventId"];
        switch (sessions_.StateOf(id)) {
            case QrSessions::State::Pending: {
                Json::Value w;
                w["errCode"] = "202";
                return JsonReply(w);
            }
            case QrSessions::State::Confirmed: {
                // Derived from the event id alone, so polling a confirmed event again returns the
                // same token.
                const std::string token = "acc" + Md5HexUpper(id).substr(0, 20);
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    tokens_[token] = id;
                }
                v["data"]["accToken"] = token;
                return JsonReply(v);
            }
            case QrSessions::State::Refused: return HttpReply(403, "refused");
            case QrSessions::State::Unknown: return Refusal("404", "unknown event " + id);
        }
    }
    if (r.path == base + "biz/result/sign_value") {
        // The lookup has its own block so that the lock is released before Refusal takes the same
        // mutex, which would otherwise deadlock. Testing count first keeps an unknown token from
        // being added to the map.
        std::string id;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (tokens_.count(r.query["accToken"])) id = tokens_[r.query["accToken"]];
        }
        if (id.empty()) return Refusal("405", "unknown token");
        Json::Value stamp;
        stamp["keyInfo"]["cert"] = TestSignerCertBase64();
        // Signs the data given when the event was created, not anything sent with this request.
        stamp["signValues"][0]["signValue"] = SignWithTestKey(sessions_.DataOf(id));
        Json::StreamWriterBuilder builder;
        v["data"]["stampResult"] = Base64Of(Json::writeString(builder, stamp));
        return JsonReply(v);
    }
    return Refusal("404", "path " + r.path);
}

}  // namespace qltest
