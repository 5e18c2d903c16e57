// VN_SignPDF_New_MutiSignature as a host calls it, signed through the remote service cases: the
// JSON-RPC service (103), the cloud issue-and-sign service (104) and a customer signing library
// (1001), each faked with a test RSA key that signs the digest it is sent. The outputs are judged
// by qpdf, pdfsig, mutool and openssl cms.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <json/json.h>

#include <cstdio>
#include <string>

#include "certs/keyfixtures.h"
#include "host/host_signing.h"
#include "quillora/Quillora.h"
#include "support/services/fake_common.h"
#include "support/services/fake_service.h"
#include "support/testenv.h"

namespace {

// The service's key: signs a SHA-1 digest it is handed (PKCS#1 v1.5).
struct ServiceKey {
    certtest::KeyPair pair;
    std::string certB64;
    explicit ServiceKey(const std::string& folder) : pair(certtest::MakeRsaKeyPair(folder, "service", "Service Signer")) {
        certB64 = qltest::Base64Of(qltest::ReadFile(pair.derPath));
    }
    // Returns the signature in Base64, ready to paste into a reply. The digest is signed as it
    // stands, with no further hashing, and because SHA-1 is set as its algorithm it has to be 20
    // bytes long. A missing key file, an unreadable key or a digest of another length ends in an
    // empty signature, so the fault shows up later as a failed signing call.
    std::string SignDigest(const std::string& digest) const {
        FILE* f = std::fopen(pair.keyPath.c_str(), "rb");
        EVP_PKEY* key = f ? PEM_read_PrivateKey(f, nullptr, nullptr, nullptr) : nullptr;
        if (f) std::fclose(f);
        EVP_PKEY_CTX* ctx = key ? EVP_PKEY_CTX_new(key, nullptr) : nullptr;
        // The length goes in as the buffer's capacity and comes out as the bytes used. 512 bytes
        // hold the signature of an RSA key of up to 4096 bits.
        std::string sig(512, '\0');
        size_t len = sig.size();
        bool ok = ctx && EVP_PKEY_sign_init(ctx) == 1 && EVP_PKEY_CTX_set_signature_md(ctx, EVP_sha1()) == 1 &&
                  EVP_PKEY_sign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                                reinterpret_cast<const unsigned char*>(digest.data()), digest.size()) == 1;
        // Both release calls accept null, so a failure at an earlier step needs no branch of its
        // own.
        EVP_PKEY_CTX_free(ctx);
        EVP_PKEY_free(key);
        sig.resize(ok ? len : 0);
        return qltest::Base64Of(sig);
    }
};

std::string BodyOf(const std::string& request) {
    size_t at = request.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : request.substr(at + 4);
}

// Reads only the request line and ends the value at "&" or at the space before the protocol. For
// "GET /?a=1&data=QUJD HTTP/1.1" the key "data" gives "QUJD". Percent escapes are not decoded, and
// "=" padding stays part of the value.
std::string QueryField(const std::string& request, const std::string& key) {
    const std::string line = request.substr(0, request.find("\r\n"));
    size_t at = line.find(key + "=");
    if (at == std::string::npos) return {};
    at += key.size() + 1;
    size_t end = line.find_first_of("& ", at);
    return line.substr(at, end - at);
}

hosttest::Request ServiceRequest(const hosttest::SignEnv& env, const std::string& out, int outMode,
                                 const std::string& options) {
    hosttest::Request rq = env.SampleRequest(out);
    rq.nIsDemo = 0;
    rq.nOutMode = outMode;
    rq.options = options;
    return rq;
}

TEST(HostServiceCases, JsonRpcIssueAndSignAndCustomerLibrarySignValidPdfs) {
    hosttest::SignEnv env;
    ServiceKey key(env.folder.Path());

    // The digest arrives as hexadecimal in "src" of the first parameter. The handler borrows "key"
    // by reference, so the key has to be declared before the service and thus outlive it.
    qltest::FakeService jsonRpc([&](const std::string& raw) {
        Json::Value body;
        Json::CharReaderBuilder b;
        std::string text = BodyOf(raw), errors;
        std::unique_ptr<Json::CharReader> reader(b.newCharReader());
        reader->parse(text.data(), text.data() + text.size(), &body, &errors);
        const std::string sig = key.SignDigest(qltest::HexToBytes(body["params"][0]["src"].asString()));
        return qltest::HttpReply(200, "{\"resultCode\":\"1001\",\"result\":{\"cert\":\"" + key.certB64 +
                                          "\",\"sig\":\"" + sig + "\"}}");
    });
    qltest::FakeService cloud([&](const std::string& raw) {
        // Here the digest is wrapped twice, as hexadecimal text and then in Base64, so the two
        // layers come off in the opposite order.
        const std::string sig = key.SignDigest(qltest::HexToBytes(qltest::FromBase64(QueryField(raw, "data"))));
        return qltest::HttpReply(200, "{\"ret\":\"0\",\"response\":{\"certificate\":\"" + key.certB64 +
                                          "\",\"signature\":\"" + sig + "\"}}");
    });
    // The customer library's fake has no server: it takes its certificate and key from this
    // folder, which must be filled before the first signing call.
    qltest::TestFolder library;
    qltest::WriteFile(library / "cert.b64", key.certB64);
    qltest::WriteFile(library / "key.pem", qltest::ReadFile(key.pair.keyPath));
    qltest::ScopedEnv libraryDir("QL_FAKE_JWSERVICESIGNATURE_DIR", library.Path());
    env.settings.Set("JsonRpcSignUrl", jsonRpc.Url("/"));
    env.settings.Set("CloudSignPublicAddress", cloud.Url(""));

    const std::string person = qltest::Base64Of("<appparams><username>Wang</username><userid>1101</userid></appparams>");
    struct Case {
        int outMode;
        std::string options;
    };
    // The person data travels differently in two of the cases: Base64 of the XML for 104,
    // entity-escaped XML for 1001.
    const Case cases[] = {
        {QL_OUT_JSONRPC, "<Params/>"},
        {QL_OUT_CLOUD_104, "<Params><appparams>" + person + "</appparams></Params>"},
        {QL_OUT_CUSTOMER_1001, "<Params><appparams>&lt;appinfo/&gt;</appparams></Params>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outMode);
        hosttest::Request rq = ServiceRequest(env, "service-" + std::to_string(c.outMode) + ".pdf",
                                              c.outMode, c.options);
        hosttest::Result r = hosttest::Sign(rq);
        ASSERT_EQ(r.rc, 0) << env.Logs();
        hosttest::ExpectSignedAndValid(rq.des, env.folder.Path(), 1);
    }
    // One request each over all three cases shows that every mode reached its own service once,
    // with no repeat, and that the customer library's case used neither.
    EXPECT_EQ(jsonRpc.Requests().size(), 1u);
    EXPECT_EQ(cloud.Requests().size(), 1u);
}

}  // namespace
