// Fake of the SM2 signing tool: CreateCryptoTool hands out an object whose operations sit in the
// tool's slots (declared here on their own, as the tool's vendor would, so a slot out of place in
// the library's declaration shows), computing the SM2 message digest with OpenSSL: SM3 over ZA
// (from the public key X, Y and the user identity) followed by the data.
//
// Driven by QL_FAKE_CRYPTOTOOL_DIR (see fake_control.h): "<Operation>.rc" forces an answer;
// "CreateCryptoTool.null" makes the creation answer null; "GetCertPublicKeyXY.pad" holds a count
// of zero bytes put before X (a coordinate longer than 32 bytes); every operation appends a line
// to "<Operation>.calls". QL_FAKE_CRYPTOTOOL_HIDE hides CreateCryptoTool or DestroyCryptoTool.
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fake_control.h"

namespace {

const char kEnvDir[] = "QL_FAKE_CRYPTOTOOL_DIR";
const char kEnvHide[] = "QL_FAKE_CRYPTOTOOL_HIDE";

std::string Dir() { return fakectl::Folder(kEnvDir); }

class Tool final {
public:
    virtual int Reserved() { return 0; }
    virtual int Init(int reserved);
    virtual int Update(const unsigned char* data, int length);
    virtual int Final(unsigned char* digest, int* digestLength);
    virtual int SetPublicKeyAndUserId(const unsigned char* x, int xLength, const unsigned char* y, int yLength,
                                      const char* userId, int userIdLength);
    virtual int GetCertPublicKeyXY(const unsigned char* cert, int certLength, unsigned char* x, int* xLength,
                                   unsigned char* y, int* yLength);

    ~Tool() {
        if (md_) EVP_MD_CTX_free(md_);
    }

private:
    EVP_MD_CTX* md_ = nullptr;
    bool keyed_ = false;
};

// Big-endian bytes of a number in a field of `n` bytes.
std::vector<unsigned char> Field(const BIGNUM* v, int n) {
    std::vector<unsigned char> out(static_cast<size_t>(n));
    BN_bn2binpad(v, out.data(), n);
    return out;
}

int Tool::Init(int reserved) {
    std::string d = Dir();
    fakectl::Record(d, "Init", std::to_string(reserved));
    int forced = fakectl::Answer(d, "Init", 0);
    if (forced) return forced;
    if (md_) EVP_MD_CTX_free(md_);
    md_ = EVP_MD_CTX_new();
    keyed_ = false;
    return md_ ? 0 : 1;
}

int Tool::SetPublicKeyAndUserId(const unsigned char* x, int xLength, const unsigned char* y, int yLength,
                                const char* userId, int userIdLength) {
    std::string d = Dir();
    fakectl::Record(d, "SetPublicKeyAndUserId",
                    std::to_string(xLength) + " " + std::to_string(yLength) + " " + fakectl::Hex(x, xLength > 0 ? xLength : 0) +
                        " " + fakectl::Hex(y, yLength > 0 ? yLength : 0) + " " +
                        std::string(userId ? userId : "", userId && userIdLength > 0 ? userIdLength : 0));
    int forced = fakectl::Answer(d, "SetPublicKeyAndUserId", 0);
    if (forced) return forced;
    if (!md_ || xLength != 32 || yLength != 32 || !userId || userIdLength <= 0 || userIdLength > 8191) return 2;
    // ZA = SM3(ENTL || ID || a || b || xG || yG || xA || yA).
    EC_GROUP* group = EC_GROUP_new_by_curve_name(NID_sm2);
    BIGNUM *p = BN_new(), *a = BN_new(), *b = BN_new(), *gx = BN_new(), *gy = BN_new();
    bool ok = group && p && a && b && gx && gy && EC_GROUP_get_curve(group, p, a, b, nullptr) == 1 &&
              EC_POINT_get_affine_coordinates(group, EC_GROUP_get0_generator(group), gx, gy, nullptr) == 1;
    std::vector<unsigned char> za;
    if (ok) {
        unsigned bits = static_cast<unsigned>(userIdLength) * 8;
        za.push_back(static_cast<unsigned char>(bits >> 8));
        za.push_back(static_cast<unsigned char>(bits));
        za.insert(za.end(), userId, userId + userIdLength);
        for (const BIGNUM* v : {a, b, gx, gy}) {
            std::vector<unsigned char> f = Field(v, 32);
            za.insert(za.end(), f.begin(), f.end());
        }
        za.insert(za.end(), x, x + 32);
        za.insert(za.end(), y, y + 32);
    }
    unsigned char digest[32];
    unsigned int n = 0;
    ok = ok && EVP_Digest(za.data(), za.size(), digest, &n, EVP_sm3(), nullptr) == 1 && n == 32 &&
         EVP_DigestInit_ex(md_, EVP_sm3(), nullptr) == 1 && EVP_DigestUpdate(md_, digest, 32) == 1;
    BN_free(p);
    BN_free(a);
    BN_free(b);
    BN_free(gx);
    BN_free(gy);
    EC_GROUP_free(group);
    keyed_ = ok;
    return ok ? 0 : 3;
}

int Tool::Update(const unsigned char* data, int length) {
    std::string d = Dir();
    fakectl::Record(d, "Update", std::to_string(length));
    int forced = fakectl::Answer(d, "Update", 0);
    if (forced) return forced;
    if (!keyed_ || !data || length <= 0) return 4;
    return EVP_DigestUpdate(md_, data, static_cast<size_t>(length)) == 1 ? 0 : 5;
}

int Tool::Final(unsigned char* digest, int* digestLength) {
    std::string d = Dir();
    fakectl::Record(d, "Final", "");
    int forced = fakectl::Answer(d, "Final", 0);
    if (forced) return forced;
    if (!keyed_ || !digest || !digestLength) return 6;
    unsigned int n = 0;
    if (EVP_DigestFinal_ex(md_, digest, &n) != 1) return 7;
    *digestLength = static_cast<int>(n);
    keyed_ = false;
    return 0;
}

int Tool::GetCertPublicKeyXY(const unsigned char* cert, int certLength, unsigned char* x, int* xLength,
                             unsigned char* y, int* yLength) {
    std::string d = Dir();
    int forced = fakectl::Answer(d, "GetCertPublicKeyXY", 0);
    if (forced) {
        fakectl::Record(d, "GetCertPublicKeyXY", std::to_string(certLength) + " -> " + std::to_string(forced));
        return forced;
    }
    if (!cert || certLength <= 0 || !x || !xLength || !y || !yLength) return 8;
    const unsigned char* p = cert;
    X509* c = d2i_X509(nullptr, &p, certLength);
    EVP_PKEY* key = c ? X509_get0_pubkey(c) : nullptr;
    BIGNUM *bx = nullptr, *by = nullptr;
    bool ok = key && EVP_PKEY_get_bn_param(key, "qx", &bx) == 1 && EVP_PKEY_get_bn_param(key, "qy", &by) == 1;
    int answer = 9;
    if (ok) {
        // The coordinates as the smallest big-endian numbers: one below 2^248 has 31 bytes.
        std::string pad;
        int zeros = fakectl::ReadFile(d + "GetCertPublicKeyXY.pad", pad) ? std::atoi(pad.c_str()) : 0;
        int nx = BN_num_bytes(bx), ny = BN_num_bytes(by);
        if (zeros < 0) zeros = 0;
        if (zeros + nx <= 100 && ny <= 100) {
            std::memset(x, 0, static_cast<size_t>(zeros));
            BN_bn2bin(bx, x + zeros);
            BN_bn2bin(by, y);
            *xLength = zeros + nx;
            *yLength = ny;
            answer = 0;
        }
    }
    fakectl::Record(d, "GetCertPublicKeyXY",
                    std::to_string(certLength) + " -> " + (answer == 0 ? std::to_string(*xLength) + " " + std::to_string(*yLength)
                                                                        : std::to_string(answer)));
    BN_free(bx);
    BN_free(by);
    X509_free(c);
    return answer;
}

Tool* CreateImpl() {
    std::string d = Dir();
    std::string ignored;
    fakectl::Record(d, "CreateCryptoTool", "");
    if (!d.empty() && fakectl::ReadFile(d + "CreateCryptoTool.null", ignored)) return nullptr;
    return new Tool();
}

void DestroyImpl(Tool* tool) {
    fakectl::Record(Dir(), "DestroyCryptoTool", "");
    delete tool;
}

}  // namespace

QL_FAKE_ENTRY(kEnvHide, void*, CreateCryptoTool, ()) { return CreateImpl(); }
QL_FAKE_ENTRY(kEnvHide, void, DestroyCryptoTool, (void* tool)) { DestroyImpl(static_cast<Tool*>(tool)); }
