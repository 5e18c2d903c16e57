// SignatureProvider_StandardEx from a host: the SM3 signature service faked on 127.0.0.1, the
// SM2/SM3 library's fake beside the library. The raw signature (mode 1003) verifies with
// OpenSSL's SM2 and the identity "1234567812345678" over the data; the container of mode 1004 is
// read by openssl asn1parse and its signature verifies over the data's SHA-1 hexadecimal.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>

#include <cstring>
#include <string>
#include <vector>

#include "certs/keyfixtures.h"
#include "quillora/Quillora.h"
#include "support/services/fake_common.h"
#include "support/services/fake_sm3_sign.h"
#include "support/sm2check.h"
#include "support/testenv.h"

namespace {

// Sets up one service, one SM2 key and one control folder per test. The members build on each
// other in the order they are declared: the folder first, then the key pair written into it, then
// the certificate text and the service that signs with that key. Moving one ahead of what it reads
// would use an object not yet constructed.
struct Sm3World {
    qltest::TestFolder folder;
    qltest::TestFolder tmp;
    qltest::ScopedSettings settings{folder.Path(),
                                    {{"SiblingFolder", qltest::OutDir()},
                                     {"LogFile", folder / "quillora.log"},
                                     {"DebugOutput", folder / "debug.log"}}};
    qltest::ScopedEnv tmpdir{"TMPDIR", tmp.Path()};
    qltest::ScopedEnv noProxy{"no_proxy", "*"};
    std::string gm = folder / "gm/";
    qltest::ScopedEnv gmDir{"QL_FAKE_GM_INTERFACE_DIR", gm};
    certtest::KeyPair key = certtest::MakeSm2KeyPair(folder.Path(), "sm2", "SM2 Signer");
    std::string certBase64 = qltest::Base64Of(qltest::ReadFile(key.derPath));
    qltest::FakeSm3SignService service{{key.keyPath, key.derPath, "cert-0001"}};

    Sm3World() { qltest::RunCommand("mkdir -p '" + gm + "'"); }

    // The buffer starts out zeroed and is read back as a C string, so a call that writes nothing
    // yields "". "out" is overwritten on success and on failure alike. Without a base the URL ends
    // in "/sm3/"; the certificate id is the one the fake service was given.
    int Call(int mode, const std::string& data, std::string& out, const std::string& base = {}) {
        std::vector<unsigned char> buffer(8192, 0);
        const std::string url = base.empty() ? service.Url("/sm3/") : base;
        int rc = SignatureProvider_StandardEx(mode, url.c_str(), "cert-0001", certBase64.c_str(),
                                              reinterpret_cast<const unsigned char*>(data.data()),
                                              static_cast<int>(data.size()), buffer.data());
        out.assign(reinterpret_cast<char*>(buffer.data()));
        return rc;
    }
    std::string Logs() const {
        std::string text;
        for (const char* name : {"quillora.log", "debug.log"}) {
            if (qltest::Exists(folder / name)) text += qltest::ReadFile(folder / name);
        }
        return text;
    }
};

// OpenSSL's SM2 verification of a DER signature over `data` with the identity of the standard.
bool VerifySm2(const std::string& certDerPath, const std::string& data, const std::string& sig) {
    const std::string der = qltest::ReadFile(certDerPath);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    X509* cert = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    // The public key is borrowed from the certificate, which therefore may be freed only after the
    // check. A certificate that does not parse gives false.
    const bool ok = cert && qltest::Sm2SignatureVerifies(X509_get0_pubkey(cert), data, sig);
    X509_free(cert);
    return ok;
}

// The loop variable is unsigned because a negative char would index outside the digit table. The
// byte 0xAB becomes "AB".
std::string HexOf(const std::string& bytes) {
    static const char* d = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char c : bytes) hex += {d[c >> 4], d[c & 15]};
    return hex;
}

// Takes everything behind the 10 characters of "&fileHash=", so the hash has to be the last field
// of the body. Nothing is unescaped, which is what lets the caller see a "+" as it was sent.
std::string FileHashOf(const std::string& request) {
    const std::string body = qltest::Body(request);
    return body.substr(body.find("&fileHash=") + 10);
}

TEST(Sm3Service, RawSignatureVerifiesOverTheDataAndTheHashGoesRaw) {
    Sm3World w;
    bool sawPlus = false;
    // A form decoder would read a raw "+" as a space, so the test needs a hash that holds one. The
    // Base64 of 32 bytes does so for roughly every second document, and 40 attempts make a miss
    // practically impossible.
    for (int i = 0; i < 40 && !sawPlus; ++i) {
        const std::string data = "document body " + std::to_string(i);
        std::string out;
        ASSERT_EQ(w.Call(1003, data, out), 0);
        EXPECT_TRUE(VerifySm2(w.key.derPath, data, qltest::FromBase64(out))) << data;
        const std::string request = w.service.Requests().back();
        EXPECT_EQ(qltest::RequestLine(request), "POST /sm3/signature.shtml HTTP/1.1");
        EXPECT_EQ(qltest::FromBase64(FileHashOf(request)).size(), 32u);
        sawPlus = FileHashOf(request).find('+') != std::string::npos;
    }
    // Without this check the test could pass without having met the character it is about.
    EXPECT_TRUE(sawPlus) << "no file hash held a \"+\"";
    // The message is built only when the check fails, and then the list has a first element.
    EXPECT_TRUE(w.service.Problems().empty()) << w.service.Problems().front();
    EXPECT_TRUE(qltest::ListFolder(w.tmp.Path()).empty());
    // The base URL as it stands: its last segment runs into the object name.
    std::string out;
    ASSERT_EQ(w.Call(1003, "x", out, w.service.Url("/svc/api")), 0);
    EXPECT_EQ(qltest::RequestLine(w.service.Requests().back()), "POST /svc/apisignature.shtml HTTP/1.1");
    // The first 40 characters are enough to find the certificate even where a log line cuts it
    // short.
    EXPECT_EQ(w.Logs().find(w.certBase64.substr(0, 40)), std::string::npos);
}

TEST(Sm3Service, ContainerModeSignsTheSha1Hexadecimal) {
    Sm3World w;
    // Empty data is a valid input here: its SHA-1 still gives 40 hexadecimal characters to sign.
    for (const std::string& data : {std::string("the data of mode 1004"), std::string()}) {
        SCOPED_TRACE(data.size());
        std::string out;
        ASSERT_EQ(w.Call(1004, data, out), 0);
        const std::string der = qltest::FromBase64(out);
        qltest::WriteFile(w.folder / "p7.der", der);
        std::string parsed;
        ASSERT_EQ(qltest::RunCommand("openssl asn1parse -inform DER -in '" + (w.folder / "p7.der") + "'", &parsed), 0);
        EXPECT_NE(parsed.find(":pkcs7-signedData"), std::string::npos) << parsed;
        EXPECT_NE(parsed.find(":rsaEncryption"), std::string::npos);  // the RSA layout, as the service's callers get it
        const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
        PKCS7* p7 = d2i_PKCS7(nullptr, &p, static_cast<long>(der.size()));
        ASSERT_NE(p7, nullptr);
        PKCS7_SIGNER_INFO* si = sk_PKCS7_SIGNER_INFO_value(PKCS7_get_signer_info(p7), 0);
        ASSERT_NE(si, nullptr);
        // The signature is copied out first, since the signer info belongs to the PKCS7 object and
        // goes with it when that is freed.
        const std::string sig(reinterpret_cast<const char*>(si->enc_digest->data), si->enc_digest->length);
        PKCS7_free(p7);
        const std::string hex = qltest::Sha1HexUpper(data);
        ASSERT_EQ(hex.size(), 40u);
        // The signed message is the upper-case text of the hash, not its 20 bytes; lower-case
        // digits would not verify.
        EXPECT_TRUE(VerifySm2(w.key.derPath, hex, sig));
        // What the SM2/SM3 library was given: the 40 characters, not the data.
        const std::string calls = qltest::ReadFile(w.gm + "SM3Hash_WithXY.calls");
        // Picks the last recorded call: the search starts before the final line end, and with a
        // single line the "not found" value plus one wraps to 0, the start of the text. The fake
        // writes its input in hexadecimal, so the 40 characters take 80, an "A" for instance
        // appearing as "41".
        EXPECT_EQ(calls.substr(calls.rfind('\n', calls.size() - 2) + 1, 80), HexOf(hex)) << calls;
    }
}

TEST(Sm3Service, CodeTable) {
    // "gm" maps control file names to their content, "hide" names the library function to be
    // absent, and "requested" tells whether the service may have been contacted at all.
    struct Row {
        const char* what;
        int mode;
        std::vector<std::pair<std::string, std::string>> gm;  // control files of the fake
        const char* hide;
        std::vector<qltest::ServiceReply> replies;
        int rc;
        bool requested;
    };
    Json::Value empty;
    empty["code"] = "0", empty["signValue"] = "", empty["signCert"] = "QUJD";
    Json::Value refused;
    refused["code"] = "7", refused["signValue"] = "QUJD", refused["signCert"] = "QUJD";
    Json::Value noCert;
    // "QUJD" is valid Base64, for "ABC", so the 113 comes from content that is no certificate and
    // not from the decoding.
    noCert["code"] = "0", noCert["signValue"] = "QUJD", noCert["signCert"] = "QUJD";
    // An unknown mode is answered with its own number, except 0, which would look like success and
    // gives 1. Codes 14 and 15 each have a local cause and one in the service's reply; the last
    // column tells them apart, as local failures end the call before a request is sent.
    const std::vector<Row> rows = {
        {"mode 1005", 1005, {}, "", {}, 1005, false},
        {"mode 0", 0, {}, "", {}, 1, false},
        {"mode -3", -3, {}, "", {}, -3, false},
        {"no GetCerXY", 1003, {}, "GetCerXY", {}, 13, false},
        {"no SM3Hash_WithXY", 1004, {}, "SM3Hash_WithXY", {}, 13, false},
        {"GetCerXY fails", 1003, {{"GetCerXY.rc", "3"}}, "", {}, 14, false},
        {"SM3Hash_WithXY fails", 1003, {{"SM3Hash_WithXY.rc", "3"}}, "", {}, 15, false},
        {"digest length 65", 1003, {{"SM3Hash_WithXY.len", "65"}}, "", {}, 15, false},
        {"digest length 0", 1003, {{"SM3Hash_WithXY.len", "0"}}, "", {}, 15, false},
        {"status 500", 1003, {}, "", {qltest::HttpReply(500, "{}")}, 12, true},
        {"reply not JSON", 1003, {}, "", {qltest::HttpReply(200, "<html/>")}, 4, true},
        {"code not 0", 1003, {}, "", {qltest::JsonReply(refused)}, 14, true},
        {"empty signValue", 1003, {}, "", {qltest::JsonReply(empty)}, 15, true},
        {"signCert no certificate", 1004, {}, "", {qltest::JsonReply(noCert)}, 113, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // A new world for each row keeps control files, recorded calls and the request count of
        // one row out of the next.
        Sm3World w;
        for (const auto& [name, text] : r.gm) qltest::WriteFile(w.gm + name, text);
        qltest::ScopedEnv hide("QL_FAKE_GM_INTERFACE_HIDE", r.hide);
        if (!r.replies.empty()) w.service.Override(r.replies);
        std::string out = "unchanged";
        EXPECT_EQ(w.Call(r.mode, "data", out), r.rc);
        EXPECT_EQ(out, "");  // the buffer is written only on success
        EXPECT_EQ(w.service.Requests().size(), r.requested ? 1u : 0u);
        EXPECT_TRUE(qltest::ListFolder(w.tmp.Path()).empty());
        // A mode other than 1003 and 1004 is refused before the SM2/SM3 library is asked for
        // anything, so no call record may exist.
        if (r.mode != 1003 && r.mode != 1004) {
            EXPECT_FALSE(qltest::Exists(w.gm + "GetCerXY.calls"));
        }
    }
}

}  // namespace
