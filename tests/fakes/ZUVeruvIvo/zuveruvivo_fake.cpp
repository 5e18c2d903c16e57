// Fake of the cipher library ZUVeruvIvo: SHA-1 of a file's first bytes, and detached PKCS#7
// (SHA-1, no attributes) over a file with the key of the caller's certificate context.
//
// Control folder ($QL_FAKE_ZUVERUVIVO_DIR): "key.pem" the private key that belongs to the
// certificates the test passes; "pin" the PIN the key wants (absent: any PIN); "<Entry>.rc" a
// forced answer; "CalcHash_SHA1_D.maxbuffer" the largest working buffer CalcHash_SHA1_D accepts
// (larger ones answer 3, as a machine short of memory would). Calls are recorded in
// "<Entry>.calls" ("<buffer size> <data length>"). Hidden entries: $QL_FAKE_ZUVERUVIVO_HIDE.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fake_control.h"

#define HIDE_VAR "QL_FAKE_ZUVERUVIVO_HIDE"
#define DIR_VAR "QL_FAKE_ZUVERUVIVO_DIR"

struct CipherCertContext {
    uint32_t dwCertEncodingType;
    const uint8_t* pbCertEncoded;
    uint32_t cbCertEncoded;
};

namespace {

bool ReadPrefix(const char* path, int dataLen, std::string& data) {
    if (!path || !fakectl::ReadFile(path, data)) return false;
    if (dataLen > 0) {
        if (static_cast<size_t>(dataLen) > data.size()) return false;
        data.resize(static_cast<size_t>(dataLen));
    }
    return true;
}

int Sign(const char* entry, const char* path, int dataLen, const CipherCertContext* ctx, unsigned char* sig,
         int* sigLen, int bufferSize, const char* pin) {
    std::string dir = fakectl::Folder(DIR_VAR);
    fakectl::Record(dir, entry, std::to_string(bufferSize) + " " + std::to_string(dataLen) + (pin && *pin ? " pin" : " nopin"));
    int forced = fakectl::Answer(dir, entry, 0);
    if (forced) return forced;
    if (!ctx || !ctx->pbCertEncoded || !sig || !sigLen) return 1;
    std::string data;
    if (!ReadPrefix(path, dataLen, data)) return 2;
    std::string wantPin, keyPem;
    if (fakectl::ReadFile(dir + "pin", wantPin) && (!pin || wantPin != pin)) return 6;
    if (!fakectl::ReadFile(dir + "key.pem", keyPem)) return 5;
    const unsigned char* p = ctx->pbCertEncoded;
    X509* cert = d2i_X509(nullptr, &p, ctx->cbCertEncoded);
    BIO* kb = BIO_new_mem_buf(keyPem.data(), static_cast<int>(keyPem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(kb, nullptr, nullptr, nullptr);
    BIO_free(kb);
    int rc = 0;
    if (!cert || !key || X509_check_private_key(cert, key) != 1) rc = 7;
    std::string out;
    if (!rc) {
        const int flags = PKCS7_DETACHED | PKCS7_BINARY | PKCS7_NOATTR | PKCS7_NOSMIMECAP | PKCS7_PARTIAL;
        BIO* in = BIO_new_mem_buf(data.data(), static_cast<int>(data.size()));
        PKCS7* p7 = PKCS7_sign(nullptr, nullptr, nullptr, nullptr, flags);
        if (p7 && PKCS7_sign_add_signer(p7, cert, key, EVP_sha1(), flags) && PKCS7_final(p7, in, flags) == 1) {
            unsigned char* der = nullptr;
            int len = i2d_PKCS7(p7, &der);
            if (len > 0) out.assign(reinterpret_cast<char*>(der), static_cast<size_t>(len));
            OPENSSL_free(der);
        }
        if (out.empty()) rc = 8;
        PKCS7_free(p7);
        BIO_free(in);
    }
    if (!rc && static_cast<int>(out.size()) > *sigLen) rc = 9;
    if (!rc) {
        std::memcpy(sig, out.data(), out.size());
        *sigLen = static_cast<int>(out.size());
    }
    EVP_PKEY_free(key);
    X509_free(cert);
    return rc;
}

}  // namespace

QL_FAKE_ENTRY(HIDE_VAR, int, CalcHash_SHA1_D,
              (const char* path, int dataLen, unsigned char* digest, int* digestLen, int bufferSize, char* errText)) {
    std::string dir = fakectl::Folder(DIR_VAR);
    fakectl::Record(dir, "CalcHash_SHA1_D", std::to_string(bufferSize) + " " + std::to_string(dataLen));
    int forced = fakectl::Answer(dir, "CalcHash_SHA1_D", 0);
    if (forced) return forced;
    std::string maxText;
    if (fakectl::ReadFile(dir + "CalcHash_SHA1_D.maxbuffer", maxText) && bufferSize > std::atoi(maxText.c_str())) {
        if (errText) std::strcpy(errText, "not enough memory");
        return 3;
    }
    // Read in chunks, as a library with a working buffer does: memory does not grow with the file.
    FILE* file = path ? std::fopen(path, "rb") : nullptr;
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    bool ok = file && digest && digestLen && md && EVP_DigestInit_ex(md, EVP_sha1(), nullptr) == 1;
    std::vector<unsigned char> chunk(1 << 20);
    long long left = dataLen > 0 ? dataLen : -1;
    while (ok && left != 0) {
        size_t want = left < 0 || left > static_cast<long long>(chunk.size()) ? chunk.size() : static_cast<size_t>(left);
        size_t got = std::fread(chunk.data(), 1, want, file);
        if (got == 0) {
            ok = left < 0;  // the whole file is read; a prefix longer than the file is not there
            break;
        }
        ok = EVP_DigestUpdate(md, chunk.data(), got) == 1;
        if (left > 0) left -= static_cast<long long>(got);
    }
    unsigned int len = 0;
    ok = ok && EVP_DigestFinal_ex(md, digest, &len) == 1;
    EVP_MD_CTX_free(md);
    if (file) std::fclose(file);
    if (!ok) {
        if (errText) std::strcpy(errText, "file not read");
        return 2;
    }
    *digestLen = static_cast<int>(len);
    return 0;
}

QL_FAKE_ENTRY(HIDE_VAR, int, SignMessage_SHA1_ALL,
              (const char* path, const CipherCertContext* cert, unsigned char* sig, int* sigLen, int bufferSize,
               const char* pin)) {
    return Sign("SignMessage_SHA1_ALL", path, 0, cert, sig, sigLen, bufferSize, pin);
}

QL_FAKE_ENTRY(HIDE_VAR, int, SignMessage_SHA1_D,
              (const char* path, int dataLen, const CipherCertContext* cert, unsigned char* sig, int* sigLen,
               int bufferSize, const char* pin)) {
    return Sign("SignMessage_SHA1_D", path, dataLen, cert, sig, sigLen, bufferSize, pin);
}

QL_FAKE_ENTRY(HIDE_VAR, int, VerifySignMessage_D, ()) { return 0; }
QL_FAKE_ENTRY(HIDE_VAR, int, VerifySignMessage_ALL, ()) { return 0; }
QL_FAKE_ENTRY(HIDE_VAR, int, VerifySignMessage_Hash, ()) { return 0; }
QL_FAKE_ENTRY(HIDE_VAR, int, GetSignedMsg, ()) { return 0; }
