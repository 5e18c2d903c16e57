// Fake of the customer service-signature library NQServiceSignature, scripted through its control
// folder ($QL_FAKE_NQSERVICESIGNATURE_DIR); entries hidden by $QL_FAKE_NQSERVICESIGNATURE_HIDE.
//
// VN_GetServiceSignatureEx(parameters, signature buffer, int* length): the DER of a detached
//   PKCS#7 SignedData over the text of the parameters' "signhash" element (the first one), made
//   with the test's key and certificate "signer.key" and "signer.pem" of the folder (PEM);
//   "VN_GetServiceSignatureEx.out" hands back its bytes instead. The buffer is taken to hold 20480
//   bytes; "VN_GetServiceSignatureEx.len" replaces the length it answers. Records
//   "<preset length>|<parameters>" with line ends written as "\n". "<Entry>.rc" forces an
//   answer (nothing is written).
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>

#include <cstring>
#include <string>

#include "fake_control.h"

#define HIDE_VAR "QL_FAKE_NQSERVICESIGNATURE_HIDE"
#define DIR_VAR "QL_FAKE_NQSERVICESIGNATURE_DIR"

namespace {

constexpr size_t kBufferSize = 20480;

std::string OneLine(const char* text) {
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == '\n') out += "\\n";
        else if (*p != '\r') out += *p;
    }
    return out;
}

std::string FirstElement(const std::string& doc, const std::string& name) {
    const std::string open = "<" + name + ">", close = "</" + name + ">";
    size_t a = doc.find(open);
    if (a == std::string::npos) return {};
    a += open.size();
    size_t b = doc.find(close, a);
    return b == std::string::npos ? std::string() : doc.substr(a, b - a);
}

bool SignText(const std::string& dir, const std::string& text, std::string& der) {
    std::string keyPem, certPem;
    if (!fakectl::ReadFile(dir + "signer.key", keyPem) || !fakectl::ReadFile(dir + "signer.pem", certPem)) return false;
    BIO* kb = BIO_new_mem_buf(keyPem.data(), static_cast<int>(keyPem.size()));
    BIO* cb = BIO_new_mem_buf(certPem.data(), static_cast<int>(certPem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(kb, nullptr, nullptr, nullptr);
    X509* cert = PEM_read_bio_X509(cb, nullptr, nullptr, nullptr);
    BIO* data = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
    PKCS7* p7 = key && cert ? PKCS7_sign(cert, key, nullptr, data, PKCS7_DETACHED | PKCS7_BINARY) : nullptr;
    bool ok = false;
    if (p7) {
        unsigned char* out = nullptr;
        int n = i2d_PKCS7(p7, &out);
        if (n > 0) {
            der.assign(reinterpret_cast<char*>(out), static_cast<size_t>(n));
            ok = true;
        }
        OPENSSL_free(out);
    }
    PKCS7_free(p7);
    BIO_free(data);
    X509_free(cert);
    EVP_PKEY_free(key);
    BIO_free(cb);
    BIO_free(kb);
    return ok;
}

}  // namespace

QL_FAKE_ENTRY(HIDE_VAR, int, VN_GetServiceSignatureEx, (const char* params, unsigned char* signature, int* length)) {
    std::string dir = fakectl::Folder(DIR_VAR);
    fakectl::Record(dir, "VN_GetServiceSignatureEx",
                    std::to_string(length ? *length : -1) + "|" + OneLine(params));
    int forced = fakectl::Answer(dir, "VN_GetServiceSignatureEx", 0);
    if (forced) return forced;
    if (!signature || !length) return 1;
    std::string der;
    if (!fakectl::Output(dir, "VN_GetServiceSignatureEx", der) &&
        !SignText(dir, FirstElement(params ? params : "", "signhash"), der)) {
        return 2;
    }
    std::memcpy(signature, der.data(), der.size() < kBufferSize ? der.size() : kBufferSize);
    *length = static_cast<int>(der.size() < kBufferSize ? der.size() : kBufferSize);
    std::string len;
    if (!dir.empty() && fakectl::ReadFile(dir + "VN_GetServiceSignatureEx.len", len)) *length = std::atoi(len.c_str());
    return 0;
}
