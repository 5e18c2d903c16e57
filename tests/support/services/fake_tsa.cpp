/*
 * Serves time-stamp replies over HTTP or HTTPS from a thread of its own. The POST handler notes
 * the request, checks the credentials if some are required, and lets the selected answer decide
 * between a stall, a fixed body and Reply. Reply has OpenSSL sign a token, with faults put in
 * either before signing, by changing the request, or afterwards, by changing the encoded reply.
 * Respond gives the same granted reply without the network. Atomics and a mutex carry the selected
 * answer, the counter and the last request between the threads.
 */
#include "support/services/fake_tsa.h"

#include <httplib.h>
#include <openssl/bio.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/ts.h>

#include <chrono>
#include <stdexcept>

#include "support/services/test_pki.h"

namespace qltest {
namespace {

std::string Base64(const std::string& s) {
    static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < s.size(); i += 3) {
        // Three bytes make a 24-bit number that is read off as four 6-bit indexes.
        unsigned v = (unsigned char)s[i] << 16 | (unsigned char)s[i + 1] << 8 | (unsigned char)s[i + 2];
        out += {k[v >> 18], k[(v >> 12) & 63], k[(v >> 6) & 63], k[v & 63]};
    }
    // One byte left over gives two characters and two pad signs, so "M" becomes "TQ=="; two bytes
    // left over give three characters and one.
    if (i + 1 == s.size()) {
        unsigned v = (unsigned char)s[i] << 16;
        out += {k[v >> 18], k[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == s.size()) {
        unsigned v = (unsigned char)s[i] << 16 | (unsigned char)s[i + 1] << 8;
        out += {k[v >> 18], k[(v >> 12) & 63], k[(v >> 6) & 63], '='};
    }
    return out;
}

template <typename T, typename F>
std::string ToDer(T* object, F encode) {
    // With a null pointer the i2d functions allocate the buffer themselves, so it has to be given
    // back with OPENSSL_free.
    unsigned char* der = nullptr;
    int len = encode(object, &der);
    if (len <= 0) throw std::runtime_error("DER encoding failed");
    std::string out(reinterpret_cast<char*>(der), static_cast<size_t>(len));
    OPENSSL_free(der);
    return out;
}

X509* LoadCert(const std::string& path) {
    BIO* bio = BIO_new_file(path.c_str(), "r");
    X509* cert = bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    if (!cert) throw std::runtime_error("cannot read " + path);
    return cert;
}

EVP_PKEY* LoadKey(const std::string& path) {
    BIO* bio = BIO_new_file(path.c_str(), "r");
    EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    if (!key) throw std::runtime_error("cannot read " + path);
    return key;
}

// The request with its imprint or nonce changed, for the faulty answers.
std::string AlterRequest(const std::string& der, TsaAnswer answer) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    TS_REQ* req = d2i_TS_REQ(nullptr, &p, static_cast<long>(der.size()));
    // A request that does not parse is passed on unchanged, for OpenSSL to deal with.
    if (!req) return der;
    if (answer == TsaAnswer::WrongImprint) {
        ASN1_OCTET_STRING* msg = TS_MSG_IMPRINT_get_msg(TS_REQ_get_msg_imprint(req));
        std::string bytes(reinterpret_cast<const char*>(ASN1_STRING_get0_data(msg)), ASN1_STRING_length(msg));
        // XOR with a value other than zero is sure to change the byte, and the length stays right
        // for the hash algorithm.
        bytes[0] = static_cast<char>(bytes[0] ^ 0x55);
        ASN1_OCTET_STRING_set(msg, reinterpret_cast<const unsigned char*>(bytes.data()),
                              static_cast<int>(bytes.size()));
    } else if (answer == TsaAnswer::WrongNonce) {
        ASN1_INTEGER* nonce = ASN1_INTEGER_new();
        ASN1_INTEGER_set(nonce, 101);
        // The request keeps a copy of the nonce, so the local one is freed here. A request that
        // had no nonce gets one this way.
        TS_REQ_set_nonce(req, nonce);
        ASN1_INTEGER_free(nonce);
    } else if (answer == TsaAnswer::NoNonce && der.size() == 46) {
        // The library's fixed request without its nonce: version, imprint, certReq.
        TS_REQ_free(req);
        // Of the 46 bytes, 2 are the outer header, 38 the version and SHA-1 imprint, 3 the nonce
        // and 3 the certReq flag. Leaving out the nonce makes 41 bytes of content, and DerTlv
        // writes the new length. A request of another size keeps its nonce.
        return DerTlv(0x30, der.substr(2, 38) + std::string("\x01\x01\xFF", 3));
    }
    std::string out = ToDer(req, i2d_TS_REQ);
    TS_REQ_free(req);
    return out;
}

}  // namespace

// Lengths below 128 take one byte, larger ones a count byte first: 5 is written 05, 200 is 81 C8
// and 300 is 82 01 2C. Two length bytes are the most it writes, so content must stay below 65536
// bytes.
std::string DerTlv(unsigned char tag, const std::string& content) {
    std::string out(1, static_cast<char>(tag));
    size_t n = content.size();
    if (n < 0x80) {
        out += static_cast<char>(n);
    } else if (n < 0x100) {
        out += {static_cast<char>(0x81), static_cast<char>(n)};
    } else {
        out += {static_cast<char>(0x82), static_cast<char>(n >> 8), static_cast<char>(n & 0xFF)};
    }
    return out + content;
}

FakeTsa::FakeTsa(const TestPki& pki, bool https, const std::string& serverCert, const std::string& serverKey)
    : pki_(pki), https_(https) {
    if (https) {
        // An empty path selects the test PKI's own server certificate, and the key falls back in
        // the same way.
        const std::string& cert = serverCert.empty() ? pki.serverCert : serverCert;
        const std::string& key = serverKey.empty() ? pki.serverKey : serverKey;
        server_ = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    server_->Post("/tsa", [this](const httplib::Request& req, httplib::Response& res) {
        // Counted and noted before the credentials are checked, so a request answered with 401
        // shows up in Requests() and LastBody() too.
        ++requests_;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            lastBody_ = req.body;
            lastContentType_ = req.get_header_value("Content-Type");
        }
        if (!authorization_.empty() && req.get_header_value("Authorization") != authorization_) {
            res.status = 401;
            res.set_header("WWW-Authenticate", "Basic realm=\"tsa\"");
            res.set_content("credentials, please", "text/plain");
            return;
        }
        TsaAnswer answer = answer_.load();
        if (answer == TsaAnswer::Stall) {
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            // The stall sleeps in short steps and watches stopping_, so the destructor need not
            // sit out the 20 seconds.
            while (!stopping_ && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            res.status = 200;
            return;
        }
        res.status = answer == TsaAnswer::ServerError ? 500 : 200;
        if (answer == TsaAnswer::Empty) {
            res.set_content("", "application/timestamp-reply");
        } else if (answer == TsaAnswer::Garbage) {
            // The text starts like DER: "0" is the SEQUENCE tag and 82 announces two length bytes,
            // here the blank and the "t". They claim 8308 bytes, far more than follow.
            res.set_content("0\x82 this is not a time-stamp reply", "application/timestamp-reply");
        } else {
            res.set_content(Reply(req.body, answer), "application/timestamp-reply");
        }
    });
    // Binding comes before the thread, so port_ is fixed when the constructor returns;
    // listen_after_bind then blocks in the thread until stop().
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("the fake TSA cannot listen");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() does nothing before the server runs, so wait for it to run.
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeTsa::~FakeTsa() {
    // Set before stop(), so that a stalled handler returns and the join can finish.
    stopping_ = true;
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

void FakeTsa::RequireBasicAuth(const std::string& user, const std::string& password) {
    // The handler reads this text without the mutex, so call this before the first request is
    // sent; the same goes for StatusText.
    authorization_ = "Basic " + Base64(user + ":" + password);
}

std::string FakeTsa::Url(const std::string& path) const {
    return std::string(https_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

std::string FakeTsa::LastBody() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastBody_;
}

std::string FakeTsa::LastContentType() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastContentType_;
}

// Ignores the answer selected for the server, so a test can get a good reply while the server is
// set to a fault.
std::string FakeTsa::Respond(const std::string& request) const { return Reply(request, TsaAnswer::Granted); }

std::string FakeTsa::Reply(const std::string& request, TsaAnswer answer) const {
    if (answer == TsaAnswer::Rejected) {
        // Built by hand as 30 05 30 03 02 01 02: a reply that holds only a status with the integer
        // 2.
        return DerTlv(0x30, DerTlv(0x30, DerTlv(0x02, std::string(1, '\x02'))));
    }
    X509* cert = LoadCert(pki_.tsaCert);
    EVP_PKEY* key = LoadKey(pki_.tsaKey);
    TS_RESP_CTX* ctx = TS_RESP_CTX_new();
    ASN1_OBJECT* policy = OBJ_txt2obj("1.3.6.1.4.1.55555.1", 1);
    TS_RESP_CTX_set_signer_cert(ctx, cert);
    TS_RESP_CTX_set_signer_key(ctx, key);
    TS_RESP_CTX_set_def_policy(ctx, policy);
    // Imprints made with SHA-1 or SHA-256 are accepted; for another algorithm OpenSSL makes a
    // rejection without a token.
    TS_RESP_CTX_add_md(ctx, EVP_sha1());
    TS_RESP_CTX_add_md(ctx, EVP_sha256());
    TS_RESP_CTX_set_signer_digest(ctx, EVP_sha256());
    // The change is made before signing, so the token for a wrong imprint or nonce still carries a
    // valid signature, and only a comparison with the request shows the fault.
    const std::string der = AlterRequest(request, answer);
    BIO* in = BIO_new_mem_buf(der.data(), static_cast<int>(der.size()));
    TS_RESP* resp = TS_RESP_create_response(ctx, in);
    BIO_free(in);
    std::string out;
    if (resp) {
        // The token still belongs to resp, so it is encoded before resp is freed.
        PKCS7* token = TS_RESP_get_token(resp);
        if (answer == TsaAnswer::GrantedWithText || answer == TsaAnswer::GrantedWithMods) {
            std::string status =
                DerTlv(0x02, std::string(1, answer == TsaAnswer::GrantedWithMods ? '\x01' : '\x00'));
            if (answer == TsaAnswer::GrantedWithText) status += DerTlv(0x30, DerTlv(0x0C, statusText_));
            // OpenSSL's token is kept as it is and wrapped with the status built above. With
            // modifications that status is 30 03 02 01 01; with text, a sequence holding one
            // UTF8String follows the integer 0.
            out = DerTlv(0x30, DerTlv(0x30, status) + (token ? ToDer(token, i2d_PKCS7) : std::string()));
        } else {
            // For BadSignature one bit of the next-to-last byte is flipped afterwards; no DER
            // length changes, so the reply still parses and fails only when the signature is
            // verified.
            out = ToDer(resp, i2d_TS_RESP);
            // The token's signature value ends the reply.
            if (answer == TsaAnswer::BadSignature)
                out[out.size() - 2] = static_cast<char>(out[out.size() - 2] ^ 0x01);
        }
        TS_RESP_free(resp);
    }
    ASN1_OBJECT_free(policy);
    TS_RESP_CTX_free(ctx);
    EVP_PKEY_free(key);
    X509_free(cert);
    return out;
}

}  // namespace qltest
