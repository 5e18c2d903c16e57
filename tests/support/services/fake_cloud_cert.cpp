/*
 * Answers two form-encoded POST targets over a local HTTP fake, one handing out a certificate and
 * one signing a digest with the configured SM2 key. Each request is first matched against the app
 * key, then against a SHA-256 recomputed from its fields, and only then served. Refusals travel as
 * "ret" "401" inside an HTTP 200 reply, so a client has to read the body. Sign data and signatures
 * are recorded under a mutex, because requests are answered through a callback while the test may
 * be reading the lists.
 */
#include "support/services/fake_cloud_cert.h"

#include "support/services/fake_common.h"

#include <json/json.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cstdio>

namespace qltest {
namespace {

// Returns the value still form-encoded; callers decode what they need. The key has to stand at the
// start of a pair, so "Id" does not match "certId=7". The first match wins, and a missing key
// looks the same as an empty value.
std::string Field(const std::string& form, const std::string& key) {
    size_t at = 0;
    while (at <= form.size()) {
        size_t end = form.find('&', at);
        if (end == std::string::npos) end = form.size();
        std::string pair = form.substr(at, end - at);
        if (pair.rfind(key + "=", 0) == 0) return pair.substr(key.size() + 1);
        at = end + 1;
    }
    return {};
}

std::string Sha256Hex(const std::string& text) {
    unsigned char d[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), d);
    std::string hex;
    char b[3];
    for (unsigned char c : d) {
        std::snprintf(b, sizeof b, "%02x", c);
        hex += b;
    }
    return hex;
}

std::string Json(const Json::Value& v) {
    Json::StreamWriterBuilder b;
    b["indentation"] = "";
    return Json::writeString(b, v);
}

}  // namespace

FakeCloudCertService::FakeCloudCertService(Config config) : config_(std::move(config)) {
    // The callback keeps `this`, so the object has to stay in place while the service runs.
    // `http_` is the last member and is therefore destroyed first, before the lists and the mutex
    // that Answer uses.
    http_ = std::make_unique<FakeService>([this](const std::string& raw) { return Answer(raw); });
}

std::vector<std::string> FakeCloudCertService::SignData() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return signData_;
}

std::vector<std::string> FakeCloudCertService::Signatures() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return signatures_;
}

ServiceReply FakeCloudCertService::Answer(const std::string& raw) {
    const size_t bodyAt = raw.find("\r\n\r\n");
    const std::string body = bodyAt == std::string::npos ? std::string() : raw.substr(bodyAt + 4);
    // The target is what lies between the first and second space of the request line: "POST /x
    // HTTP/1.1" gives "/x".
    const std::string target = raw.substr(raw.find(' ') + 1, raw.find(' ', raw.find(' ') + 1) - raw.find(' ') - 1);
    const std::string certText = Base64Of(config_.certDer);
    Json::Value reply;
    if (Field(body, "app_key") != config_.appKey) {
        reply["ret"] = "401";
        return HttpReply(200, Json(reply));
    }
    if (target == "/api/v3/cert/issue") {
        // The name travels form-encoded ("+" a space, %XX a byte); the base text carries it decoded.
        std::string name = Field(body, "name");
        // Plus signs become spaces before the %XX decoding. The other way round, a real plus sent
        // as %2B would turn into a space too.
        for (char& c : name)
            if (c == '+') c = ' ';
        name = PercentDecode(name);
        // Key names and values are run together without separators, in alphabetical order of the
        // keys, with the secret in front. A client must build the same text byte for byte.
        const std::string base = "idNumber" + Field(body, "idNumber") + "idType" + Field(body, "idType") + "name" + name +
                                 "nonce" + Field(body, "nonce") + "time" + Field(body, "time");
        if (Sha256Hex(config_.secret + base) != Field(body, "signature")) {
            reply["ret"] = "401";
            return HttpReply(200, Json(reply));
        }
        reply["ret"] = "0";
        reply["response"]["certificate"] = certText;
        reply["response"]["certId"] = "CERT-109";
        return HttpReply(200, Json(reply));
    }
    if (target == "/api/v3/cert/sign") {
        std::string signData = Field(body, "signData");
        // Only the escaped plus is decoded here; any other escape stays in the text that is hashed
        // and parsed.
        for (size_t at; (at = signData.find("%2B")) != std::string::npos;) signData.replace(at, 3, "+");
        const std::string base = "certId" + Field(body, "certId") + "nonce" + Field(body, "nonce") + "signData" +
                                 signData + "time" + Field(body, "time");
        if (Sha256Hex(config_.secret + base) != Field(body, "signature")) {
            reply["ret"] = "401";
            return HttpReply(200, Json(reply));
        }
        Json::Value items;
        Json::CharReaderBuilder rb;
        std::string errors;
        std::unique_ptr<Json::CharReader> reader(rb.newCharReader());
        reader->parse(signData.data(), signData.data() + signData.size(), &items, &errors);
        const std::string digest = FromBase64(items[0]["signData"].asString());
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(config_.key, nullptr);
        std::string sig(160, '\0');
        // `len` goes in as the room available and comes back as the length of the DER signature,
        // which varies from one signing to the next. The resize below cuts the buffer to it, or to
        // nothing if signing failed.
        size_t len = sig.size();
        bool ok = ctx && EVP_PKEY_sign_init(ctx) == 1 &&
                  EVP_PKEY_sign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                                reinterpret_cast<const unsigned char*>(digest.data()), digest.size()) == 1;
        EVP_PKEY_CTX_free(ctx);
        sig.resize(ok ? len : 0);
        {
            // Both lists grow under one lock, so entry n of one belongs to entry n of the other.
            std::lock_guard<std::mutex> lock(mutex_);
            signData_.push_back(signData);
            signatures_.push_back(sig);
        }
        reply["ret"] = "0";
        reply["response"]["signedData"][0]["signedData"] = Base64Of(sig);
        reply["response"]["cert"] = config_.certInSignReply.empty() ? certText : config_.certInSignReply;
        return HttpReply(200, Json(reply));
    }
    return HttpReply(404, "");
}

}  // namespace qltest
