// Fake of the SM2/SM3 library GM_Interface over OpenSSL, scripted through its control folder
// ($QL_FAKE_GM_INTERFACE_DIR); entries hidden by $QL_FAKE_GM_INTERFACE_HIDE.
//
// GetCerXY(certificate DER, length, X, Y): the SM2 public key's coordinates as 64 upper-case
//   hexadecimal digits each; 1 when the bytes are no certificate with an EC key. Records
//   "<certificate length>".
// SM3Hash_WithXY(data, length, X, Y, digest, int* digest length): ZA = SM3(ENTL || ID || a || b ||
//   xG || yG || X || Y) with the identity "1234567812345678", then SM3(ZA || data), 32 bytes;
//   "SM3Hash_WithXY.len" replaces the length it answers (the digest bytes stay). Records
//   "<hex data> <X> <Y>".
// "<Entry>.rc" forces an answer (the entry then writes nothing).
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/x509.h>

#include <cstring>
#include <string>

#include "fake_control.h"

#define HIDE_VAR "QL_FAKE_GM_INTERFACE_HIDE"
#define DIR_VAR "QL_FAKE_GM_INTERFACE_DIR"

namespace {

constexpr char kIdentity[] = "1234567812345678";

std::string Coordinate(const BIGNUM* v) {
    unsigned char bytes[32] = {};
    if (BN_bn2binpad(v, bytes, 32) != 32) return {};
    return fakectl::Hex(bytes, 32);
}

bool Unhex(const char* text, unsigned char out[32]) {
    if (!text || std::strlen(text) != 64) return false;
    for (int i = 0; i < 32; ++i) {
        unsigned v = 0;
        for (int k = 0; k < 2; ++k) {
            char c = text[2 * i + k];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
            else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
            else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
            else return false;
        }
        out[i] = static_cast<unsigned char>(v);
    }
    return true;
}

// ENTL || ID || a || b || xG || yG of the SM2 curve.
bool CurvePrefix(std::string& out) {
    EC_GROUP* group = EC_GROUP_new_by_curve_name(NID_sm2);
    BN_CTX* ctx = BN_CTX_new();
    BIGNUM *p = BN_new(), *a = BN_new(), *b = BN_new(), *x = BN_new(), *y = BN_new();
    bool ok = group && ctx && p && a && b && x && y && EC_GROUP_get_curve(group, p, a, b, ctx) &&
              EC_POINT_get_affine_coordinates(group, EC_GROUP_get0_generator(group), x, y, ctx);
    if (ok) {
        const unsigned bits = 8 * (sizeof kIdentity - 1);
        out.assign(1, static_cast<char>(bits >> 8));
        out += static_cast<char>(bits & 0xFF);
        out += kIdentity;
        for (const BIGNUM* v : {a, b, x, y}) {
            unsigned char bytes[32];
            ok = ok && BN_bn2binpad(v, bytes, 32) == 32;
            out.append(reinterpret_cast<char*>(bytes), 32);
        }
    }
    BN_free(p), BN_free(a), BN_free(b), BN_free(x), BN_free(y);
    BN_CTX_free(ctx);
    EC_GROUP_free(group);
    return ok;
}

bool Sm3(const std::string& data, unsigned char out[32]) {
    unsigned len = 0;
    return EVP_Digest(data.data(), data.size(), out, &len, EVP_sm3(), nullptr) == 1 && len == 32;
}

}  // namespace

QL_FAKE_ENTRY(HIDE_VAR, int, GetCerXY, (const unsigned char* cert, int certLength, char* x, char* y)) {
    std::string dir = fakectl::Folder(DIR_VAR);
    fakectl::Record(dir, "GetCerXY", std::to_string(certLength));
    int forced = fakectl::Answer(dir, "GetCerXY", 0);
    if (forced) return forced;
    if (!cert || certLength <= 0 || !x || !y) return 1;
    const unsigned char* p = cert;
    X509* c = d2i_X509(nullptr, &p, certLength);
    if (!c) return 1;
    EVP_PKEY* key = X509_get0_pubkey(c);
    BIGNUM *bx = nullptr, *by = nullptr;
    int rc = 1;
    if (key && EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_EC_PUB_X, &bx) &&
        EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_EC_PUB_Y, &by)) {
        std::string hx = Coordinate(bx), hy = Coordinate(by);
        if (hx.size() == 64 && hy.size() == 64) {
            std::memcpy(x, hx.c_str(), 65);
            std::memcpy(y, hy.c_str(), 65);
            rc = 0;
        }
    }
    BN_free(bx);
    BN_free(by);
    X509_free(c);
    return rc;
}

QL_FAKE_ENTRY(HIDE_VAR, int, SM3Hash_WithXY,
              (const unsigned char* data, int dataLength, const char* x, const char* y, unsigned char* digest,
               int* digestLength)) {
    std::string dir = fakectl::Folder(DIR_VAR);
    fakectl::Record(dir, "SM3Hash_WithXY",
                    fakectl::Hex(data, data && dataLength > 0 ? static_cast<size_t>(dataLength) : 0) + " " +
                        (x ? x : "") + " " + (y ? y : ""));
    int forced = fakectl::Answer(dir, "SM3Hash_WithXY", 0);
    if (forced) return forced;
    unsigned char bx[32], by[32];
    std::string za;
    if (!digest || !digestLength || dataLength < 0 || !Unhex(x, bx) || !Unhex(y, by) || !CurvePrefix(za)) return 1;
    za.append(reinterpret_cast<char*>(bx), 32);
    za.append(reinterpret_cast<char*>(by), 32);
    unsigned char zaDigest[32];
    if (!Sm3(za, zaDigest)) return 1;
    std::string message(reinterpret_cast<char*>(zaDigest), 32);
    if (dataLength > 0) message.append(reinterpret_cast<const char*>(data), static_cast<size_t>(dataLength));
    if (!Sm3(message, digest)) return 1;
    *digestLength = 32;
    std::string len;
    if (!dir.empty() && fakectl::ReadFile(dir + "SM3Hash_WithXY.len", len)) *digestLength = std::atoi(len.c_str());
    return 0;
}
