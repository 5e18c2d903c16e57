// The older verification and seal counts as a host calls them: files signed by the older writer
// and by VN_SignPDF_New_MutiSignature at test time, each verdict held against openssl cms and
// pdfsig; files laid out by the test around containers OpenSSL signs, for the arrays and windows
// the exports must judge without reading outside the file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include "older_host.h"
#include "host_signing.h"
#include "pdfgen/basepdf.h"
#include "quillora/Quillora.h"
#include "support/pdfcheck.h"
#include "support/testenv.h"

namespace {

using qltest::TestFolder;

// The host's side of a verification: its array, its counter, its flag; every certificate and the
// array's storage released by the host when done.
struct Verification {
    QlHostArray results{};
    int counter = 0;
    unsigned char flag = 1;
    int rc = -1;
    ~Verification() {
        auto* r = static_cast<SignatureVerifyResult*>(results.pData);
        for (int32_t i = 0; i < results.nSize; ++i) VN_SignPDF_FreeCertContext(r[i].pSignerCert);
        std::free(results.pData);
    }
    const SignatureVerifyResult& operator[](int i) const { return static_cast<SignatureVerifyResult*>(results.pData)[i]; }
    int Size() const { return results.nSize; }
    std::string CertDer(int i) const {
        const QlCertContext* c = (*this)[i].pSignerCert;
        return c ? std::string(reinterpret_cast<const char*>(c->pbCertEncoded), c->cbCertEncoded) : std::string();
    }
};

Verification Verify(const std::string& pdf, bool ex = false, int counter = 0) {
    Verification v;
    v.counter = counter;
    v.rc = ex ? VN_SignPDF_VerifyPDFMessageEx(pdf.c_str(), &v.results, &v.counter, &v.flag)
              : VN_SignPDF_VerifyPDFMessage(pdf.c_str(), &v.results, &v.counter);
    return v;
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// DER of a PEM certificate file.
std::string CertFileDer(const std::string& pem) {
    std::string out;
    qltest::RunCommand("openssl x509 -in " + Quote(pem) + " -outform DER | base64 -w0", &out);
    std::string der;
    BIO* b64 = BIO_new(BIO_f_base64());
    BIO* mem = BIO_new_mem_buf(out.data(), static_cast<int>(out.size()));
    BIO_set_flags(b64, BIO_FLAGS_BASE64_NO_NL);
    BIO_push(b64, mem);
    char buf[4096];
    int n;
    while ((n = BIO_read(b64, buf, sizeof buf)) > 0) der.append(buf, static_cast<size_t>(n));
    BIO_free_all(b64);
    return der;
}

// Every "/ByteRange[a b c d]" of a file with its window's container, as an outside tool reads
// them, and `openssl cms -verify` of each over its two ranges.
struct Range {
    long long a, b, c, d;
};
std::vector<Range> Ranges(const std::string& bytes) {
    std::vector<Range> out;
    for (size_t at = 0; (at = bytes.find("/ByteRange", at)) != std::string::npos; ++at) {
        Range r{};
        const char* p = bytes.c_str() + at + 10;
        while (*p == ' ' || *p == '\r' || *p == '\n' || *p == '[') ++p;
        char* e = nullptr;
        r.a = std::strtoll(p, &e, 10);
        r.b = std::strtoll(e, &e, 10);
        r.c = std::strtoll(e, &e, 10);
        r.d = std::strtoll(e, &e, 10);
        out.push_back(r);
    }
    return out;
}

bool OpensslVerifies(const std::string& bytes, const Range& r, const std::string& work) {
    if (r.b < 2 || r.c + r.d > static_cast<long long>(bytes.size()) || r.c <= r.b) return false;
    std::string hex = bytes.substr(static_cast<size_t>(r.b + 1), static_cast<size_t>(r.c - r.b - 2));
    while (hex.size() >= 2 && hex.compare(hex.size() - 2, 2, "00") == 0) hex.resize(hex.size() - 2);
    qltest::WriteFile(work + "window.hex", hex);
    qltest::WriteFile(work + "data.bin", bytes.substr(0, static_cast<size_t>(r.b)) +
                                              bytes.substr(static_cast<size_t>(r.c), static_cast<size_t>(r.d)));
    // The "0" fill may have eaten trailing zero bytes of the container: put some back (openssl
    // ignores bytes after the container's end).
    std::string cmd = "{ cat " + Quote(work + "window.hex") + "; printf %0128d 0; } | xxd -r -p > " +
                      Quote(work + "sig.der") + " && openssl cms -verify -binary -inform DER -in " +
                      Quote(work + "sig.der") + " -content " + Quote(work + "data.bin") +
                      " -noverify -purpose any -out /dev/null 2>&1";
    std::string out;
    return qltest::RunCommand(cmd, &out) == 0 && out.find("Verification successful") != std::string::npos;
}

// The older writer: a three-page file signed twice on every page (two signatures, six fields).
TEST(Verify, OlderWriterFilesGiveOneResultPerSignatureInFileOrder) {
    hosttest::OlderEnv env;
    pdfgentest::PdfShape shape;
    shape.pages = 3;
    std::string src = env.folder / "src.pdf";
    pdfgentest::WriteShapedPdf(src, shape);
    const std::string once = env.folder / "once.pdf", twice = env.folder / "twice.pdf";
    ASSERT_TRUE(hosttest::PrepareOlderCall(env, src, once, env.seal, {1, 2, 3}));
    ASSERT_EQ(VN_SignPDF_MutiSignature(300, 400, 1, 3, 0), 1);
    ASSERT_TRUE(hosttest::PrepareOlderCall(env, once, twice, env.seal, {1, 2, 3}, true, 4));
    ASSERT_EQ(VN_SignPDF_MutiSignature(100, 400, 1, 3, 0), 1);

    const std::string signerDer = CertFileDer(env.signer.certPath);
    ASSERT_FALSE(signerDer.empty());
    Verification v = Verify(twice, false, 10);
    ASSERT_EQ(v.rc, 1);
    ASSERT_EQ(v.Size(), 2);
    EXPECT_EQ(v.counter, 16);  // added to, never reset
    const std::string bytes = qltest::ReadFile(twice);
    std::vector<Range> ranges = Ranges(bytes);
    ASSERT_EQ(ranges.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(v[i].nVerified, 1);
        ASSERT_NE(v[i].pSignerCert, nullptr);
        EXPECT_EQ(v[i].pSignerCert->dwCertEncodingType, static_cast<uint32_t>(QL_X509_ASN_ENCODING));
        EXPECT_EQ(v.CertDer(i), signerDer);
        EXPECT_TRUE(OpensslVerifies(bytes, ranges[static_cast<size_t>(i)], env.folder.Path()));
    }
    EXPECT_LT(ranges[0].c + ranges[0].d, ranges[1].c + ranges[1].d);  // file order
    std::string raw;
    auto sigs = qltest::Pdfsig(twice, &raw);
    ASSERT_EQ(sigs.size(), 6u) << raw;
    for (const auto& s : sigs) EXPECT_TRUE(s.valid) << raw;
    EXPECT_EQ(VN_SignPDF_GetSealCounts(twice.c_str()), 6);

    // The Ex form: the second signature reaches the end of the file.
    Verification ex = Verify(twice, true);
    EXPECT_EQ(ex.rc, 1);
    EXPECT_EQ(ex.flag, 0);
    ASSERT_EQ(ex.Size(), 2);
    EXPECT_EQ(ex[0].nVerified + ex[1].nVerified, 2);
    EXPECT_EQ(qltest::ListFolder(env.tmp.Path()).size(), 0u) << "the Ex form's copy is removed";

    // A byte changed inside the first signature's first range: that one fails, the other holds,
    // and openssl and pdfsig agree.
    std::string changed = bytes;
    size_t at = changed.find("/Type", 20);
    ASSERT_LT(at, static_cast<size_t>(ranges[0].b));
    changed[at + 1] = 'X';
    std::string bad = env.folder / "changed.pdf";
    qltest::WriteFile(bad, changed);
    Verification b = Verify(bad);
    ASSERT_EQ(b.Size(), 2);
    EXPECT_EQ(b[0].nVerified, 0);
    EXPECT_EQ(b[0].pSignerCert, nullptr);
    EXPECT_FALSE(OpensslVerifies(changed, ranges[0], env.folder.Path()));
    EXPECT_EQ(b[1].nVerified, 0);  // the second range covers the first's bytes too
    EXPECT_FALSE(OpensslVerifies(changed, ranges[1], env.folder.Path()));
    sigs = qltest::Pdfsig(bad, &raw);
    for (const auto& s : sigs) EXPECT_FALSE(s.valid) << raw;
}

// Appends an incremental update that is no signature (the trailer's /Root rewritten as is).
void AppendPlainUpdate(const std::string& pdf) {
    std::string bytes = qltest::ReadFile(pdf);
    size_t t = bytes.rfind("trailer");
    ASSERT_NE(t, std::string::npos);
    size_t root = bytes.find("/Root", t);
    size_t size = bytes.find("/Size", t);
    long long startxref = std::atoll(bytes.c_str() + bytes.rfind("startxref") + 9);
    std::string rootRef = bytes.substr(root + 5, bytes.find('R', root + 5) - root - 4);
    long long n = std::atoll(bytes.c_str() + size + 5);
    std::string update = "\n" + std::to_string(n) + " 0 obj\n<< /Producer (later) >>\nendobj\n";
    long long objAt = static_cast<long long>(bytes.size()) + 1;
    long long xref = static_cast<long long>(bytes.size() + update.size());
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", objAt);
    update += "xref\n" + std::to_string(n) + " 1\n" + entry + "trailer\n<< /Size " + std::to_string(n + 1) +
              " /Root " + rootRef + " /Info " + std::to_string(n) + " 0 R /Prev " + std::to_string(startxref) +
              " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    qltest::WriteFile(pdf, bytes + update);
}

TEST(Verify, NewerSignaturesAndTheEndFlag) {
    hosttest::SignEnv env;
    hosttest::Request r = env.SampleRequest("signed.pdf");
    r.options = hosttest::PfxOptions(env.pfx);
    ASSERT_EQ(hosttest::Sign(r).rc, 0);
    const std::string bytes = qltest::ReadFile(r.des);
    Verification v = Verify(r.des);
    ASSERT_EQ(v.rc, 1);
    ASSERT_EQ(v.Size(), 1);
    EXPECT_EQ(v[0].nVerified, 1);
    EXPECT_TRUE(OpensslVerifies(bytes, Ranges(bytes)[0], env.folder.Path()));
    EXPECT_EQ(v.counter, VN_SignPDF_GetSealCounts(r.des.c_str()));
    EXPECT_GE(v.counter, 1);
    EXPECT_EQ(Verify(r.des, true).flag, 0);

    // A later update that is no signature leaves the flag as the host set it; the signature
    // before it still verifies (pdfsig agrees: valid, not the whole document).
    std::string later = env.folder / "later.pdf";
    qltest::WriteFile(later, bytes);
    AppendPlainUpdate(later);
    std::string report;
    EXPECT_TRUE(qltest::QpdfCheck(later, &report)) << report;
    Verification l = Verify(later, true);
    EXPECT_EQ(l.rc, 1);
    EXPECT_EQ(l.flag, 1);
    ASSERT_EQ(l.Size(), 1);
    EXPECT_EQ(l[0].nVerified, 1);
    auto sigs = qltest::Pdfsig(later, &report);
    ASSERT_EQ(sigs.size(), 1u) << report;
    EXPECT_TRUE(sigs[0].valid && !sigs[0].wholeDocument) << report;

    // A second signature reaches the end again.
    hosttest::Request again = r;
    again.src = r.des;
    again.des = env.folder / "twice.pdf";
    again.x = 100;
    ASSERT_EQ(hosttest::Sign(again).rc, 0);
    Verification t = Verify(again.des, true);
    EXPECT_EQ(t.flag, 0);
    ASSERT_EQ(t.Size(), 2);
    EXPECT_EQ(t[0].nVerified + t[1].nVerified, 2);
}

// --- files laid out by the test ----------------------------------------------------------------

struct Signer {
    X509* cert = nullptr;
    EVP_PKEY* key = nullptr;
    explicit Signer(const certtest::KeyPair& kp) {
        FILE* f = std::fopen(kp.certPath.c_str(), "r");
        cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
        std::fclose(f);
        f = std::fopen(kp.keyPath.c_str(), "r");
        key = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
        std::fclose(f);
    }
    ~Signer() {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
};

enum class Form {
    Upper,        // the library's own: "<", upper-case hex, "0" fill, ">"
    Lower,        // lower-case hexadecimal
    Long83,       // the outer length written in the 83 form
    Ber,          // BER with indefinite lengths (30 80)
    OldDigestOid, // sha1WithRSAEncryption named as the digest algorithm
    LengthPast,   // a length that claims more than the window holds
    Length84,     // a length form the reader does not take
    NonHex,       // a character that is no hexadecimal digit inside the container
};

std::string Hex(const std::string& der, bool lower) {
    std::string s;
    char pair[3];
    for (unsigned char c : der) {
        std::snprintf(pair, sizeof pair, lower ? "%02x" : "%02X", static_cast<unsigned>(c));
        s += pair;
    }
    return s;
}

std::string Container(const Signer& s, const std::string& data, Form form) {
    BIO* in = BIO_new_mem_buf(data.data(), static_cast<int>(data.size()));
    BIO* out = BIO_new(BIO_s_mem());
    if (form == Form::Ber) {
        CMS_ContentInfo* cms = CMS_sign(s.cert, s.key, nullptr, in,
                                        CMS_DETACHED | CMS_BINARY | CMS_STREAM | CMS_NOSMIMECAP);
        i2d_CMS_bio_stream(out, cms, in, CMS_DETACHED | CMS_BINARY | CMS_STREAM);
        CMS_ContentInfo_free(cms);
    } else {
        const int flags = PKCS7_DETACHED | PKCS7_BINARY | PKCS7_NOATTR | PKCS7_NOSMIMECAP | PKCS7_PARTIAL;
        PKCS7* p7 = PKCS7_sign(nullptr, nullptr, nullptr, nullptr, flags);
        PKCS7_SIGNER_INFO* si = PKCS7_sign_add_signer(p7, s.cert, s.key, EVP_sha1(), flags);
        PKCS7_final(p7, in, flags);
        if (form == Form::OldDigestOid) {
            X509_ALGOR_set0(si->digest_alg, OBJ_nid2obj(NID_sha1WithRSAEncryption), V_ASN1_NULL, nullptr);
            for (int i = 0; i < sk_X509_ALGOR_num(p7->d.sign->md_algs); ++i)
                X509_ALGOR_set0(sk_X509_ALGOR_value(p7->d.sign->md_algs, i), OBJ_nid2obj(NID_sha1WithRSAEncryption),
                                V_ASN1_NULL, nullptr);
        }
        i2d_PKCS7_bio(out, p7);
        PKCS7_free(p7);
    }
    char* p = nullptr;
    long n = BIO_get_mem_data(out, &p);
    std::string der(p, static_cast<size_t>(n));
    BIO_free(out);
    BIO_free(in);
    return der;
}

// A file: head (with NUL bytes), the array text (A, B and C stand for ten-digit numbers filled
// in), a window of `window` characters between "<" and ">", a tail. Signed over the ranges.
std::string LayOut(const Signer& s, std::string array, Form form, size_t window = 8192) {
    std::string head = std::string("%PDF-1.7\n%\0\1\2 head\n", 20) + "1 0 obj\n<< /Type /Sig ";
    const std::string tail = " >>\nendobj\ntrailer\n<< >>\n%%EOF\n";
    auto pos = [&](const std::string& text, char k) { return text.find(std::string("%") + k); };
    // Positions: the array's numbers are ten digits each, so the file's layout is known first.
    std::string arrayText = array;
    for (char k : {'A', 'B', 'C'})
        for (size_t p; (p = pos(arrayText, k)) != std::string::npos;) arrayText.replace(p, 2, "0000000000");
    const std::string before = head + arrayText + "/Contents";
    const long long a = static_cast<long long>(before.size());
    const long long b = a + 2 + static_cast<long long>(window);
    const long long c = static_cast<long long>(tail.size());
    char num[16];
    arrayText = array;
    for (auto [k, v] : {std::pair{'A', a}, std::pair{'B', b}, std::pair{'C', c}}) {
        std::snprintf(num, sizeof num, "%010lld", v);
        for (size_t p; (p = pos(arrayText, k)) != std::string::npos;) arrayText.replace(p, 2, num);
    }
    std::string file = head + arrayText + "/Contents<" + std::string(window, '0') + ">" + tail;
    const std::string data = file.substr(0, static_cast<size_t>(a)) + file.substr(static_cast<size_t>(b));
    std::string der = Container(s, data, form);
    std::string hex = Hex(der, form == Form::Lower);
    if (form == Form::Long83) {
        // 30 82 LL LL -> 30 83 00 LL LL
        hex = "308300" + hex.substr(4);
    } else if (form == Form::LengthPast) {
        hex = "3082FFFF" + hex.substr(8);
    } else if (form == Form::Length84) {
        hex = "30840000" + hex.substr(4);
    } else if (form == Form::NonHex) {
        // In the signature value at the end, on a digit that is not F already (G reads as F).
        size_t at = hex.size() - 10;
        while (hex[at] == 'F') --at;
        hex[at] = 'G';
    }
    if (hex.size() > window) hex.resize(window);
    file.replace(static_cast<size_t>(a) + 1, hex.size(), hex);
    return file;
}

TEST(Verify, ArraysAndWindowsAreJudgedWithinTheFile) {
    TestFolder folder;
    certtest::KeyPair kp = certtest::MakeRsaKeyPair(folder.Path(), "laid", "Laid Out Signer");
    Signer signer(kp);
    const std::string signerDer = CertFileDer(kp.certPath);
    struct Case {
        const char* what;
        std::string array;
        Form form;
        int expected;
        size_t window = 8192;
    } cases[] = {
        {"the library's own form", "/ByteRange[0 %A %B %C]", Form::Upper, 1},
        {"the writers' padded last field", "/ByteRange[0 %A %B      %C]", Form::Upper, 1},
        {"a blank before [", "/ByteRange [0 %A %B %C]", Form::Upper, 1},
        {"line ends before [", "/ByteRange\r\n [0 %A %B %C]", Form::Upper, 1},
        {"a first number that is not 0", "/ByteRange[7 %A %B %C]", Form::Upper, 1},
        {"lower-case hexadecimal", "/ByteRange[0 %A %B %C]", Form::Lower, 1},
        {"the 83 length form", "/ByteRange[0 %A %B %C]", Form::Long83, 1},
        {"BER with indefinite lengths", "/ByteRange[0 %A %B %C]", Form::Ber, 1},
        {"sha1WithRSAEncryption as the digest", "/ByteRange[0 %A %B %C]", Form::OldDigestOid, 1},
        {"a line break between numbers shifts the fields", "/ByteRange[0\n%A %B %C]", Form::Upper, 0},
        {"a blank after [ shifts the fields", "/ByteRange[ 0 %A %B %C]", Form::Upper, 0},
        {"a second range past the end", "/ByteRange[0 %A %B 9999999999]", Form::Upper, 0},
        {"a first range past the end", "/ByteRange[0 9999999999 %B %C]", Form::Upper, 0},
        {"numbers beyond 64 bits", "/ByteRange[0 %A 99999999999999999999999 %C]", Form::Upper, 0},
        {"B below A + 2", "/ByteRange[0 %A %A %C]", Form::Upper, 0},
        {"a short window", "/ByteRange[0 %A %B %C]", Form::Upper, 0, 6},
        {"a length past the window", "/ByteRange[0 %A %B %C]", Form::LengthPast, 0},
        {"a length form of four bytes", "/ByteRange[0 %A %B %C]", Form::Length84, 0},
        {"a character that is no digit", "/ByteRange[0 %A %B %C]", Form::NonHex, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = LayOut(signer, c.array, c.form, c.window);
        std::string path = folder / "laid.pdf";
        qltest::WriteFile(path, bytes);
        Verification v = Verify(path, false, 0);
        ASSERT_EQ(v.rc, 1);
        ASSERT_EQ(v.Size(), 1);
        EXPECT_EQ(v[0].nVerified, c.expected);
        EXPECT_EQ(v.CertDer(0), c.expected ? signerDer : std::string());
        EXPECT_EQ(v.counter, 0);
        // Where the export reads the array as written, openssl agrees over the same ranges.
        if (c.expected == 1) {
            EXPECT_TRUE(OpensslVerifies(bytes, Ranges(bytes).at(0), folder.Path()));
        }
    }
}

TEST(Verify, CountsProtectedPositionsAndRefusals) {
    TestFolder folder;
    struct Case {
        const char* what;
        std::string bytes;
        int seals;
        int protectPos;
    } cases[] = {
        {"nothing", "%PDF-1.4\n", 0, 0},
        {"names with and without digits, also replaced ones",
         std::string("/T(Digital_Signature_1)\0/T(Digital_Signature_)/T(Digital_Signature_22)", 71), 3, 0},
        {"4096 then 0: the last wins", "/VNSpecialInfo(4096)/VNSpecialInfo(0)", 0, 0},
        {"0 then 4096", "/VNSpecialInfo(0)/VNSpecialInfo(4096)", 0, 4096},
        {"no digits", "/VNSpecialInfo()", 0, 0},
        {"beyond the int range", "/VNSpecialInfo(99999999999999)", 0, 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = folder / "counts.pdf";
        qltest::WriteFile(path, c.bytes);
        EXPECT_EQ(VN_SignPDF_GetSealCounts(path.c_str()), c.seals);
        EXPECT_EQ(VN_SignPDF_GetProtectPos(path.c_str()), c.protectPos);
        Verification v = Verify(path, false, 5);
        EXPECT_EQ(v.rc, 1);
        EXPECT_EQ(v.Size(), 0);
        EXPECT_EQ(v.counter, 5 + c.seals);
    }
    // Refusals: null arguments, a missing file, a folder, a file of 2 GiB (sparse).
    std::string big = folder / "big.pdf";
    int fd = ::open(big.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 1LL << 31), 0);
    ::close(fd);
    for (const std::string& p : {std::string(), folder / "missing.pdf", folder.Path(), big}) {
        const char* path = p.empty() ? nullptr : p.c_str();
        SCOPED_TRACE(p);
        QlHostArray a{};
        int n = 3;
        unsigned char flag = 1;
        EXPECT_EQ(VN_SignPDF_VerifyPDFMessage(path, &a, &n), 0);
        EXPECT_EQ(VN_SignPDF_VerifyPDFMessageEx(path, &a, &n, &flag), 0);
        EXPECT_EQ(VN_SignPDF_GetSealCounts(path), 0);
        EXPECT_EQ(VN_SignPDF_GetProtectPos(path), 0);
        EXPECT_EQ(n, 3);
        EXPECT_EQ(flag, 1);
        EXPECT_EQ(a.nSize, 0);
    }
    std::string small = folder / "small.pdf";
    qltest::WriteFile(small, "/ByteRange[0 1 2 3]");
    QlHostArray a{};
    int n = 0;
    EXPECT_EQ(VN_SignPDF_VerifyPDFMessage(small.c_str(), nullptr, &n), 0);
    EXPECT_EQ(VN_SignPDF_VerifyPDFMessage(small.c_str(), &a, nullptr), 0);
    EXPECT_EQ(VN_SignPDF_VerifyPDFMessageEx(small.c_str(), &a, &n, nullptr), 0);
    QlHostArray broken{nullptr, 2, 2, 0, 0};
    EXPECT_EQ(VN_SignPDF_VerifyPDFMessage(small.c_str(), &broken, &n), 0);
    EXPECT_EQ(VN_SignPDF_FreeCertContext(nullptr), 1);
}

// The array's repeated group is atomic: a run of digits and blanks that never closes is judged
// at once, and one that runs for megabytes is given up (no match), never a crash.
TEST(Verify, LongRunsOfDigitsEndAtOnce) {
    TestFolder folder;
    for (size_t kb : {100, 4096}) {
        SCOPED_TRACE(kb);
        std::string bytes = "/ByteRange[";
        while (bytes.size() < kb * 1024) bytes += "12 3 ";
        bytes += "/T(Digital_Signature_1)";
        std::string path = folder / "digits.pdf";
        qltest::WriteFile(path, bytes);
        auto t0 = std::chrono::steady_clock::now();
        Verification v = Verify(path);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_EQ(v.rc, 1);
        EXPECT_EQ(v.Size(), 0);
        EXPECT_EQ(v.counter, 1);
        EXPECT_LT(seconds, 5.0) << "well under a second unloaded";
    }
}

}  // namespace
