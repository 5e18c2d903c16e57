/*
 * Answers signing requests with an SM2 signature made by OpenSSL. A request on the server's thread
 * goes to Answer, which first uses up any replies queued by Override, then checks the form, signs
 * the decoded digest and returns signature and certificate as JSON. Failed checks are answered
 * with a code "1" and kept for Problems. The mutex guards the queue and that list, which the
 * test's thread also touches.
 */
#include "support/services/fake_sm3_sign.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>

#include "support/services/fake_common.h"

namespace qltest {

namespace {

std::string ReadAll(const std::string& path) {
    std::string out;
    FILE* f = std::fopen(path.c_str(), "rb");
    // A file that cannot be opened reads as empty, which for the key ends in an empty signature.
    if (!f) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
}

// The raw SM2 signature (DER) of a digest with the key of a PEM file; empty on failure.
std::string SignDigest(const std::string& keyPath, const std::string& digest) {
    const std::string pem = ReadAll(keyPath);
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    // An unreadable key gives null, and the steps below then fall through to the empty result; the
    // OpenSSL free functions accept null.
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    std::string sig;
    EVP_PKEY_CTX* ctx = key ? EVP_PKEY_CTX_new(key, nullptr) : nullptr;
    size_t len = 0;
    if (ctx && EVP_PKEY_sign_init(ctx) == 1 &&
        EVP_PKEY_sign(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(digest.data()), digest.size()) == 1) {
        sig.resize(len);
        if (EVP_PKEY_sign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                          reinterpret_cast<const unsigned char*>(digest.data()), digest.size()) == 1) {
            sig.resize(len);
        } else {
            sig.clear();
        }
    }
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(key);
    return sig;
}

}  // namespace

FakeSm3SignService::FakeSm3SignService(Config config) : config_(std::move(config)) {
    // http_ is the last member, so it is destroyed first and its thread is joined while the
    // configuration and lists still exist.
    http_ = std::make_unique<FakeService>([this](const std::string& raw) { return Answer(raw); });
}

void FakeSm3SignService::Override(std::vector<ServiceReply> replies) {
    std::lock_guard<std::mutex> lock(mutex_);
    overrides_ = std::move(replies);
}

std::vector<std::string> FakeSm3SignService::Problems() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return problems_;
}

ServiceReply FakeSm3SignService::Answer(const std::string& raw) {
    {
        // The lock ends with this block because refuse takes the same mutex, which is not
        // recursive.
        std::lock_guard<std::mutex> lock(mutex_);
        if (!overrides_.empty()) {
            // An override goes out before the request is parsed, so a faulty request answered this
            // way adds no problem.
            ServiceReply r = overrides_.front();
            overrides_.erase(overrides_.begin());
            return r;
        }
    }
    const ParsedRequest r = ParseRequest(raw);
    Json::Value v;
    auto refuse = [&](const std::string& problem) {
        std::lock_guard<std::mutex> lock(mutex_);
        problems_.push_back(problem);
        v["code"] = "1";
        v["msg"] = problem;
        return JsonReply(v);
    };
    if (!r.HasHeader("Content-Type: application/x-www-form-urlencoded")) return refuse("content type");
    const std::string prefix = "certId=" + config_.certId + "&fileHash=";
    // The body must begin with exactly this text, so the order of the fields counts too. With the
    // default certId the prefix is 26 characters long and the Base64 digest starts at offset 26.
    if (r.body.compare(0, prefix.size(), prefix) != 0) return refuse("body: " + r.body);
    const std::string digest = FromBase64(r.body.substr(prefix.size()));
    // An SM3 digest has 32 bytes; a digest of another length is refused before the key is used.
    if (digest.size() != 32) return refuse("fileHash is no SM3 digest");
    const std::string sig = SignDigest(config_.keyPem, digest);
    if (sig.empty()) return refuse("signing failed");
    v["code"] = "0";
    v["signValue"] = Base64Of(sig);
    v["signCert"] = Base64Of(ReadAll(config_.certDer));
    return JsonReply(v);
}

}  // namespace qltest
