// A software USB key standing in for the deployment's driver "OrdvaneDriver.dll": the key and
// its certificate are OpenSSL files, the PIN has a retry counter, and a control file written by
// the test decides the rest. The control file is named by $ORDVANE_DRIVER_CONTROL and holds
// "name=value" lines, read again at every call:
//
//   key=PATH          PEM private key (RSA or SM2)
//   cert=PATH         the key's certificate (PEM or DER)
//   type=N            key type to report (default: 2 for an SM2 key, 1 otherwise)
//   pin=TEXT          the user PIN (no line: every PIN is accepted)
//   retries=N         wrong PINs allowed before the key locks (default 3)
//   retryfile=PATH    where the remaining tries are kept between loads (default: none kept)
//   csp=NAME          the CSP name VNKeyReadCspName answers (default: empty)
//   exist=N           the answer of VNIsExistCertAndSetPin (default 1010)
//   readcert=N        a forced answer of VNKeyReadCert
//   readcertandtype=N a forced answer of VNKeyReadCertAndType (2016 and the like)
//   sign=N            a forced answer of VNSignMessage
//   signflag=N        the flag VNSignMessage hands back
//   combine=N         a forced answer of VNCombinSignature
//   hide=A,B          entries dlsym() does not find (the called entries only)
//   calls=PATH        each call appends one line "<entry> <outcome>" there (never the PIN)
//   data=PATH         each VNSignMessage appends one line: the upper-case hex of the data given
//
// Answers of its own: 0 done; 2010 no certificate or key; 2011 buffer too small; 2012 key
// locked; 2013 wrong PIN; 2019 bad argument; 2020 signing failed.
//
// The SM2 signature VNSignMessage makes is the DER SEQUENCE of r and s; VNParseSignautre(1)
// turns it into the 128-byte record with r at bytes 32..63 and s at 96..127, and
// VNCombinSignature builds the detached SignedData the library's DER builder builds (GM/T
// identifiers for an SM2 certificate, SHA-1 and rsaEncryption for an RSA one).
#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using Bytes = std::vector<unsigned char>;
using Control = std::map<std::string, std::string>;

constexpr int kOk = 0, kNoCert = 2010, kSmall = 2011, kLocked = 2012, kBadPin = 2013, kBadArg = 2019,
              kSignFailed = 2020;

Control ReadControl() {
    Control c;
    const char* path = std::getenv("ORDVANE_DRIVER_CONTROL");
    if (!path) return c;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        c[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return c;
}

bool Has(const Control& c, const char* name) { return c.count(name) != 0; }
int IntOf(const Control& c, const char* name, int def) {
    auto it = c.find(name);
    return it == c.end() ? def : std::atoi(it->second.c_str());
}
std::string TextOf(const Control& c, const char* name) {
    auto it = c.find(name);
    return it == c.end() ? std::string() : it->second;
}

void Record(const Control& c, const char* entry, const std::string& outcome) {
    std::string path = TextOf(c, "calls");
    if (path.empty()) return;
    std::ofstream out(path, std::ios::app);
    out << entry << ' ' << outcome << '\n';
}

bool IsHidden(const char* entry) {
    Control c = ReadControl();
    std::string list = "," + TextOf(c, "hide") + ",";
    return list.find(std::string(",") + entry + ",") != std::string::npos;
}

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

X509* LoadCert(const Control& c) {
    std::string bytes = FileBytes(TextOf(c, "cert"));
    if (bytes.empty()) return nullptr;
    BIO* bio = BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size()));
    X509* cert = bytes.find("-----BEGIN") != std::string::npos ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)
                                                               : d2i_X509_bio(bio, nullptr);
    BIO_free(bio);
    return cert;
}

Bytes CertDer(const Control& c) {
    X509* cert = LoadCert(c);
    if (!cert) return {};
    unsigned char* der = nullptr;
    int len = i2d_X509(cert, &der);
    X509_free(cert);
    if (len <= 0) return {};
    Bytes out(der, der + len);
    OPENSSL_free(der);
    return out;
}

EVP_PKEY* LoadKey(const Control& c) {
    std::string bytes = FileBytes(TextOf(c, "key"));
    if (bytes.empty()) return nullptr;
    BIO* bio = BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return key;
}

bool IsSm2Key(EVP_PKEY* key) {
    if (!key) return false;
    if (EVP_PKEY_is_a(key, "SM2")) return true;
    char group[64] = {};
    size_t len = 0;
    return EVP_PKEY_is_a(key, "EC") &&
           EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group, &len) == 1 &&
           std::strcmp(group, "SM2") == 0;
}

int KeyType(const Control& c) {
    if (Has(c, "type")) return IntOf(c, "type", 1);
    EVP_PKEY* key = LoadKey(c);
    int type = IsSm2Key(key) ? 2 : 1;
    EVP_PKEY_free(key);
    return type;
}

// The PIN check with its retry counter; answers 0, kBadPin or kLocked.
int CheckPin(const Control& c, const char* pin) {
    int allowed = IntOf(c, "retries", 3);
    std::string retryFile = TextOf(c, "retryfile");
    int left = allowed;
    if (!retryFile.empty()) {
        std::ifstream in(retryFile);
        if (in) in >> left;
    }
    if (left <= 0) return kLocked;
    bool good = !Has(c, "pin") || (pin && TextOf(c, "pin") == pin);
    left = good ? allowed : left - 1;
    if (!retryFile.empty()) std::ofstream(retryFile, std::ios::trunc) << left << '\n';
    if (good) return kOk;
    return left <= 0 ? kLocked : kBadPin;
}

std::string Outcome(int answer) { return std::to_string(answer); }

int CopyOut(const Bytes& bytes, unsigned char* out, int* outLen) {
    if (!outLen) return kBadArg;
    if (!out) {
        *outLen = static_cast<int>(bytes.size());
        return kOk;
    }
    if (*outLen < static_cast<int>(bytes.size())) return kSmall;
    std::memcpy(out, bytes.data(), bytes.size());
    *outLen = static_cast<int>(bytes.size());
    return kOk;
}

// --- signing ---------------------------------------------------------------------------------

Bytes SignRsa(EVP_PKEY* key, const unsigned char* data, size_t len, bool digestGiven) {
    Bytes sig(static_cast<size_t>(EVP_PKEY_get_size(key)));
    size_t sigLen = sig.size();
    bool ok = false;
    if (!digestGiven) {
        EVP_MD_CTX* md = EVP_MD_CTX_new();
        ok = EVP_DigestSignInit(md, nullptr, EVP_sha1(), nullptr, key) == 1 &&
             EVP_DigestSign(md, sig.data(), &sigLen, data, len) == 1;
        EVP_MD_CTX_free(md);
    } else {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
        ok = ctx && EVP_PKEY_sign_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
             (len != 20 || EVP_PKEY_CTX_set_signature_md(ctx, EVP_sha1()) == 1) &&
             EVP_PKEY_sign(ctx, sig.data(), &sigLen, data, len) == 1;
        EVP_PKEY_CTX_free(ctx);
    }
    if (!ok) return {};
    sig.resize(sigLen);
    return sig;
}

Bytes SignSm2(EVP_PKEY* key, const unsigned char* data, size_t len, bool digestGiven) {
    Bytes sig(static_cast<size_t>(EVP_PKEY_get_size(key)) + 16);
    size_t sigLen = sig.size();
    bool ok = false;
    if (!digestGiven) {
        EVP_MD_CTX* md = EVP_MD_CTX_new();
        EVP_PKEY_CTX* pctx = EVP_PKEY_CTX_new(key, nullptr);
        static const char kId[] = "1234567812345678";
        ok = md && pctx && EVP_PKEY_CTX_set1_id(pctx, kId, 16) == 1;
        if (ok) EVP_MD_CTX_set_pkey_ctx(md, pctx);
        ok = ok && EVP_DigestSignInit(md, nullptr, EVP_sm3(), nullptr, key) == 1 &&
             EVP_DigestSign(md, sig.data(), &sigLen, data, len) == 1;
        EVP_MD_CTX_free(md);
        EVP_PKEY_CTX_free(pctx);
    } else {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
        ok = ctx && EVP_PKEY_sign_init(ctx) == 1 && EVP_PKEY_sign(ctx, sig.data(), &sigLen, data, len) == 1;
        EVP_PKEY_CTX_free(ctx);
    }
    if (!ok) return {};
    sig.resize(sigLen);
    return sig;
}

// --- the DER of the combined container ------------------------------------------------------

Bytes Tlv(unsigned char tag, const Bytes& value) {
    Bytes out{tag};
    size_t n = value.size();
    if (n < 128) {
        out.push_back(static_cast<unsigned char>(n));
    } else if (n < 256) {
        out.insert(out.end(), {0x81, static_cast<unsigned char>(n)});
    } else if (n <= 0xFFFF) {
        out.insert(out.end(), {0x82, static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)});
    } else {
        out.insert(out.end(), {0x83, static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 8),
                               static_cast<unsigned char>(n)});
    }
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes Oid(const Bytes& contents) { return Tlv(0x06, contents); }
Bytes AlgId(const Bytes& contents) { return Tlv(0x30, Cat({Oid(contents), Bytes{0x05, 0x00}})); }

const Bytes kSha1{0x2B, 0x0E, 0x03, 0x02, 0x1A};
const Bytes kRsaEnc{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01};
const Bytes kData{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x01};
const Bytes kSignedData{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02};
const Bytes kSm2Sign{0x2A, 0x81, 0x1C, 0xCF, 0x55, 0x01, 0x82, 0x2D, 0x01};
const Bytes kSm3{0x2A, 0x81, 0x1C, 0xCF, 0x55, 0x01, 0x83, 0x11};
const Bytes kGmData{0x2A, 0x81, 0x1C, 0xCF, 0x55, 0x06, 0x01, 0x04, 0x02, 0x01};
const Bytes kGmSignedData{0x2A, 0x81, 0x1C, 0xCF, 0x55, 0x06, 0x01, 0x04, 0x02, 0x02};

Bytes CombinedContainer(const Bytes& certDer, const Bytes& signature) {
    const unsigned char* p = certDer.data();
    X509* cert = d2i_X509(nullptr, &p, static_cast<long>(certDer.size()));
    if (!cert) return {};
    EVP_PKEY* pub = X509_get0_pubkey(cert);
    bool sm2 = IsSm2Key(pub);
    unsigned char* issuer = nullptr;
    int issuerLen = i2d_X509_NAME(X509_get_issuer_name(cert), &issuer);
    unsigned char* serial = nullptr;
    int serialLen = i2d_ASN1_INTEGER(X509_get_serialNumber(cert), &serial);
    X509_free(cert);
    if (issuerLen <= 0 || serialLen <= 0) {
        OPENSSL_free(issuer);
        OPENSSL_free(serial);
        return {};
    }
    Bytes issuerAndSerial = Tlv(0x30, Cat({Bytes(issuer, issuer + issuerLen), Bytes(serial, serial + serialLen)}));
    OPENSSL_free(issuer);
    OPENSSL_free(serial);
    const Bytes& digestAlg = sm2 ? kSm3 : kSha1;
    const Bytes& sigAlg = sm2 ? kSm2Sign : kRsaEnc;
    Bytes one = Tlv(0x02, Bytes{0x01});
    Bytes signerInfo = Tlv(0x30, Cat({one, issuerAndSerial, AlgId(digestAlg), AlgId(sigAlg), Tlv(0x04, signature)}));
    Bytes signedData = Tlv(0x30, Cat({one, Tlv(0x31, AlgId(digestAlg)), Tlv(0x30, Oid(sm2 ? kGmData : kData)),
                                      Tlv(0xA0, certDer), Tlv(0x31, signerInfo)}));
    return Tlv(0x30, Cat({Oid(sm2 ? kGmSignedData : kSignedData), Tlv(0xA0, signedData)}));
}

// --- the entries ----------------------------------------------------------------------------

int IsExistCertAndSetPin(const char* pin, const char*) {
    Control c = ReadControl();
    int answer = IntOf(c, "exist", 1010);
    if (answer == 0) answer = CheckPin(c, pin);
    Record(c, "VNIsExistCertAndSetPin", Outcome(answer));
    return answer;
}

const char* KeyReadCspName() {
    // The text must outlive the call and stay put while other threads ask too: every name given
    // out is kept for the life of the process (a test names only a few). No thread_local here:
    // LeakSanitizer's thread walk trips over the thread storage of a library unloaded before exit.
    static std::mutex lock;
    static std::set<std::string> names;
    Control c = ReadControl();
    std::string name = TextOf(c, "csp");
    Record(c, "VNKeyReadCspName", name.empty() ? "-" : name);
    std::lock_guard<std::mutex> hold(lock);
    return names.insert(name).first->c_str();
}

int KeyReadCert(unsigned char* cert, int* len) {
    Control c = ReadControl();
    int answer = Has(c, "readcert") ? IntOf(c, "readcert", 0) : kOk;
    if (answer == kOk) {
        Bytes der = CertDer(c);
        answer = der.empty() ? kNoCert : CopyOut(der, cert, len);
    }
    Record(c, "VNKeyReadCert", Outcome(answer));
    return answer;
}

int KeyVerifyUserPin(const char* pin) {
    Control c = ReadControl();
    int answer = CheckPin(c, pin);
    Record(c, "VNKeyVerifyUserPin", Outcome(answer));
    return answer;
}

int KeyReadCertAndType(unsigned char* cert, int* len, int* type) {
    Control c = ReadControl();
    int answer = Has(c, "readcertandtype") ? IntOf(c, "readcertandtype", 0) : kOk;
    if (answer == kOk) {
        Bytes der = CertDer(c);
        answer = der.empty() ? kNoCert : CopyOut(der, cert, len);
        if (answer == kOk && type) *type = KeyType(c);
    }
    Record(c, "VNKeyReadCertAndType", Outcome(answer));
    return answer;
}

int SignMessage(const unsigned char* data, int dataLen, const char* pin, unsigned char* sig, int* sigLen, int* flag) {
    Control c = ReadControl();
    if (!data || dataLen < 0 || !sigLen || !flag) return kBadArg;
    if (Has(c, "data")) {
        static const char kHex[] = "0123456789ABCDEF";
        std::string hex;
        for (int i = 0; i < dataLen; ++i) {
            hex += kHex[data[i] >> 4];
            hex += kHex[data[i] & 15];
        }
        std::ofstream(TextOf(c, "data"), std::ios::app) << hex << '\n';
    }
    bool digestGiven = *flag != 0;
    if (Has(c, "signflag")) *flag = IntOf(c, "signflag", 1);
    int answer = Has(c, "sign") ? IntOf(c, "sign", 0) : kOk;
    EVP_PKEY* key = answer == kOk ? LoadKey(c) : nullptr;
    if (answer == kOk && !key) answer = kNoCert;
    if (answer == kOk && !sig) {
        *sigLen = EVP_PKEY_get_size(key) + (IsSm2Key(key) ? 16 : 0);
    } else if (answer == kOk) {
        answer = CheckPin(c, pin);
        if (answer == kOk) {
            Bytes made = IsSm2Key(key) ? SignSm2(key, data, static_cast<size_t>(dataLen), digestGiven)
                                       : SignRsa(key, data, static_cast<size_t>(dataLen), digestGiven);
            answer = made.empty() ? kSignFailed : CopyOut(made, sig, sigLen);
        }
    }
    EVP_PKEY_free(key);
    Record(c, "VNSignMessage", Outcome(answer));
    return answer;
}

int ParseSignautre(int selector, const unsigned char* sig, int sigLen, unsigned char* out, int* outLen) {
    Control c = ReadControl();
    int answer = kBadArg;
    if (out && outLen && selector == 2) {
        Bytes der = CertDer(c);
        answer = der.empty() ? kNoCert : CopyOut(der, out, outLen);
    } else if (out && outLen && selector == 1 && sig && sigLen > 0) {
        const unsigned char* p = sig;
        ECDSA_SIG* value = d2i_ECDSA_SIG(nullptr, &p, sigLen);
        if (value) {
            Bytes record(128, 0);
            bool ok = BN_bn2binpad(ECDSA_SIG_get0_r(value), record.data() + 32, 32) == 32 &&
                      BN_bn2binpad(ECDSA_SIG_get0_s(value), record.data() + 96, 32) == 32;
            ECDSA_SIG_free(value);
            answer = ok ? CopyOut(record, out, outLen) : kBadArg;
        } else {
            answer = CopyOut(Bytes(sig, sig + sigLen), out, outLen);  // an RSA signature as it is
        }
    }
    Record(c, "VNParseSignautre", Outcome(answer));
    return answer;
}

int CombinSignature(int kind, const unsigned char* cert, int certLen, const unsigned char* sig, int sigLen,
                    unsigned char* out, int* outLen) {
    Control c = ReadControl();
    int answer = kBadArg;
    if (Has(c, "combine")) {
        answer = IntOf(c, "combine", 0);
    } else if (kind == 2 && cert && certLen > 0 && sig && sigLen > 0 && outLen) {
        Bytes container = CombinedContainer(Bytes(cert, cert + certLen), Bytes(sig, sig + sigLen));
        answer = container.empty() ? kBadArg : CopyOut(container, out, outLen);
    }
    Record(c, "VNCombinSignature", Outcome(answer));
    return answer;
}

}  // namespace

// The called entries are resolved at lookup time, so a control file can hide them from dlsym().
typedef void (*AnyEntry)();
#define FAKE_RESOLVED_ENTRY(name, impl)                                                              \
    extern "C" AnyEntry resolve_##name() {                                                           \
        return IsHidden(#name) ? nullptr : reinterpret_cast<AnyEntry>(&impl);                        \
    }                                                                                                \
    FAKE_EXPORT void name() __attribute__((ifunc("resolve_" #name)));

FAKE_RESOLVED_ENTRY(VNIsExistCertAndSetPin, IsExistCertAndSetPin)
FAKE_RESOLVED_ENTRY(VNKeyReadCspName, KeyReadCspName)
FAKE_RESOLVED_ENTRY(VNKeyReadCert, KeyReadCert)
FAKE_RESOLVED_ENTRY(VNKeyVerifyUserPin, KeyVerifyUserPin)
FAKE_RESOLVED_ENTRY(VNKeyReadCertAndType, KeyReadCertAndType)
FAKE_RESOLVED_ENTRY(VNSignMessage, SignMessage)
FAKE_RESOLVED_ENTRY(VNParseSignautre, ParseSignautre)
FAKE_RESOLVED_ENTRY(VNCombinSignature, CombinSignature)

// The entries the library looks up but never calls.
#define FAKE_UNUSED_ENTRY(name) \
    FAKE_EXPORT int name() { return 0; }
FAKE_UNUSED_ENTRY(VNShowDlg)
FAKE_UNUSED_ENTRY(VNKeyIsExist)
FAKE_UNUSED_ENTRY(VNKeyInit)
FAKE_UNUSED_ENTRY(VNKeyLowFormat)
FAKE_UNUSED_ENTRY(VNKeyReadSerial)
FAKE_UNUSED_ENTRY(VNKeyGetPublicKey)
FAKE_UNUSED_ENTRY(VNVerifySign)
FAKE_UNUSED_ENTRY(VNReadAllData)
FAKE_UNUSED_ENTRY(SetProjectName)
FAKE_UNUSED_ENTRY(IsSanFangKey)
