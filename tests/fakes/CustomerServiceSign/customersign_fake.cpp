// Fake of a customer signing library: VN_GetSignatureInfo records the request XML it is given
// and answers a test certificate and an RSA signature over the digest that the request carries
// (the Base64 of the hex digest in "hash" or "datavalue"), signed as a SHA-1 hash.
//
// Control folder (QL_FAKE_<NAME>_DIR): "cert.b64" the Base64 DER certificate answered, "key.pem"
// its RSA key, "VN_GetSignatureInfo.rc" a forced answer, "cert.out"/"sig.out" texts answered as
// they stand instead (to fill a buffer to its end); every call appends its request to
// "VN_GetSignatureInfo.calls". QL_FAKE_<NAME>_HIDE=VN_GetSignatureInfo hides the entry.
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstring>
#include <string>

#include "fake_control.h"

namespace {

std::string Between(const std::string& text, const std::string& name) {
    const std::string open = "<" + name + ">", close = "</" + name + ">";
    size_t a = text.find(open);
    if (a == std::string::npos) return {};
    a += open.size();
    size_t b = text.find(close, a);
    return b == std::string::npos ? std::string() : text.substr(a, b - a);
}

std::string Base64Decode(const std::string& text) {
    std::string out(text.size(), '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return {};
    size_t pad = 0;
    for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) ++pad;
    out.resize(static_cast<size_t>(n) - pad);
    return out;
}

std::string Base64Encode(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string Unhex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// PKCS#1 v1.5 over the 20 bytes as a SHA-1 hash.
std::string SignDigest(const std::string& keyPem, const std::string& digest) {
    BIO* bio = BIO_new_mem_buf(keyPem.data(), static_cast<int>(keyPem.size()));
    EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    if (!key) return {};
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    std::string sig(512, '\0');
    size_t len = sig.size();
    bool ok = ctx && EVP_PKEY_sign_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
              EVP_PKEY_CTX_set_signature_md(ctx, EVP_sha1()) == 1 &&
              EVP_PKEY_sign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                            reinterpret_cast<const unsigned char*>(digest.data()), digest.size()) == 1;
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(key);
    sig.resize(ok ? len : 0);
    return sig;
}

int GetSignatureInfo(const char* request, char* cert, char* sig) {
    const std::string dir = fakectl::Folder(QL_FAKE_ENV_DIR);
    const std::string text = request ? request : "";
    fakectl::Record(dir, "VN_GetSignatureInfo", text);
    int forced = fakectl::Answer(dir, "VN_GetSignatureInfo", 0);
    if (forced) return forced;
    std::string certText, sigText;
    if (fakectl::ReadFile(dir + "cert.out", certText) && fakectl::ReadFile(dir + "sig.out", sigText)) {
        std::memcpy(cert, certText.data(), certText.size());
        std::memcpy(sig, sigText.data(), sigText.size());
        return 0;
    }
    std::string hash = Between(text, "hash");
    if (hash.empty()) hash = Between(text, "datavalue");
    std::string keyPem;
    if (!fakectl::ReadFile(dir + "cert.b64", certText) || !fakectl::ReadFile(dir + "key.pem", keyPem)) return 7;
    const std::string signature = SignDigest(keyPem, Unhex(Base64Decode(hash)));
    if (signature.empty()) return 8;
    sigText = Base64Encode(signature);
    if (certText.size() >= 5120 || sigText.size() >= 1024) return 9;
    std::memcpy(cert, certText.data(), certText.size());
    std::memcpy(sig, sigText.data(), sigText.size());
    return 0;
}

}  // namespace

QL_FAKE_ENTRY(QL_FAKE_ENV_HIDE, int, VN_GetSignatureInfo, (const char* request, char* cert, char* sig)) {
    return GetSignatureInfo(request, cert, sig);
}
