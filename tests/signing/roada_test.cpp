// Road A as the export calls the signer: the cipher library, the outurl request (against the
// outurl fake), the driver's signature over the digest and its combination, key type 11, the
// multi-file list, the QR-code client's options and the service values the road does not offer.
// Containers are checked with `openssl cms -verify`, signature-information windows by their bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <functional>
#include <string>

#include "foundation/base64.h"
#include "foundation/signinfo.h"
#include "port/markup.h"
#include "signing/roada.h"
#include "signing/roads_env.h"
#include "signing/signer.h"
#include "support/services/fake_common.h"
#include "support/services/fake_outurl.h"

namespace {

using namespace roadstest;
using Variant = qltest::FakeOuturlService::Variant;

// In mode 0 both key types leave a signature-information document in the window: 201 the document
// text itself, 200 its Base64. In mode 1 the cipher library test treats 200 like any other key
// type.
constexpr int k200 = QL_KEYTYPE_DRIVER_RSA_INFO, k201 = QL_KEYTYPE_SM2;

// The wildcard keeps requests to the local fakes from being sent through a proxy configured on the
// machine that runs the tests.
struct RoadAEnv : RoadsEnv {
    qltest::ScopedEnv noProxy{"no_proxy", "*"};
    RoadAEnv() {
        // The cipher fake signs with the key of the caller's certificate.
        std::filesystem::copy_file(signer.keyPath, dir / "cipher/key.pem");
    }
    // Both fields are set on each call because a signature can change the block: a missing outurl,
    // for example, leaves nOutMode at 0.
    int SignA(int mode, int keyType, int outMode, int length = 3000, const char* pin = kPin) {
        param.nKeyType = keyType;
        param.nOutMode = outMode;
        return Sign(0, mode, length, pin);
    }
    // The text between "<" and the "0" fill of a text window.
    std::string WindowText() const {
        std::string w = Window();
        // A window is 12290 characters: two brackets around 12288, which is three times 4096.
        if (w.size() != 12290 || w.front() != '<' || w.back() != '>') return {};
        // The search starts just before the closing bracket. For "<AB00>" it begins at index 4 and
        // stops at 2, and substr(1, 2) gives "AB". A window of fill alone stops at the opening
        // bracket, index 0, and gives empty text. This suits texts that do not themselves end in
        // 0.
        size_t end = w.find_last_not_of('0', w.size() - 2);
        return w.substr(1, end);
    }
    // A text of the signature-information document in the window: "signdata" or "certdata".
    static std::string SignInfoPart(const std::string& document, const char* name) {
        ql::port::Markup doc;
        // The marker text keeps an absent element apart from an empty one, a difference the
        // empty-document test depends on.
        if (!doc.SetDoc(document) || !doc.FindElement("signinfo") || !doc.FindChildElement(name)) return "<missing>";
        return doc.ChildText();
    }
};

// The public key of a key pair's certificate, as a PEM file.
std::string PublicKey(const certtest::KeyPair& kp) {
    // openssl dgst -verify takes a public key and not a certificate, so the key is extracted into
    // a file beside the certificate. Repeated calls overwrite it.
    const std::string path = kp.certPath + ".pub";
    qltest::RunCommand("openssl x509 -in '" + kp.certPath + "' -pubkey -noout > '" + path + "'");
    return path;
}

TEST(RoadA, CipherLibrarySignsTheWholeFileOrTheSignedRange) {
    RoadAEnv env;
    // In the first case Range(0, 100) still returns the whole file, so the container verifies only
    // if the signer ignored the 100 as well. The third case uses 2500 to show that the range
    // follows the caller's length.
    struct Case {
        const char* what;
        int mode, keyType, length;
    } cases[] = {
        {"mode 0: the whole file, the caller's length ignored", 0, 0, 100},
        {"mode 1: the signed range", 1, 0, 3000},
        {"mode 1 treats key type 200 as any other", 1, k200, 2500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A failed signature ends the test here, since there would be no container to verify.
        ASSERT_EQ(env.SignA(c.mode, c.keyType, 0, c.length), 0);
        EXPECT_TRUE(env.Verifies(env.Range(c.mode, c.length)));
    }
    // Every working-buffer size failing answers 13; no content file is left.
    qltest::WriteFile(env.dir / "cipher/SignMessage_SHA1_ALL.rc", "5");
    // The failing result code stays in place from here on, so successful calls belong above it.
    EXPECT_EQ(env.SignA(0, 0, 0), ql::kSignCipherSigningFailed);
    EXPECT_EQ(qltest::ReadFile(env.dir / "cipher/SignMessage_SHA1_ALL.calls").size() > 0, true);
    EXPECT_FALSE(qltest::Exists(env.content));
}

TEST(RoadA, OuturlContainerRoadSearchesTheReply) {
    RoadAEnv env;
    qltest::FakeOuturlService outurl;
    env.Options("<Params><outurl>" + outurl.BaseUrl() + "</outurl></Params>");
    // This road searches the reply text in one direction, so the order of the elements decides.
    // The same certificate-first reply is accepted on the signature-information road, which parses
    // it. A reply that arrives but cannot be used differs in code from one that was not obtained.
    struct Case {
        const char* what;
        Variant variant;
        int code;
    } cases[] = {
        {"signature before certificate", Variant::SignatureFirst, 0},
        {"certificate before signature: not found by the search", Variant::CertificateFirst,
         ql::kSignDriverSizeFailed},
        {"no certificate", Variant::NoCertData, ql::kSignDriverSizeFailed},
        {"not XML", Variant::NotXml, ql::kSignDriverSizeFailed},
        {"404", Variant::NotFound, ql::kSignRequestNotOpened},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        outurl.SetVariant(c.variant);
        EXPECT_EQ(env.SignA(0, 0, QL_OUT_OUTURL), c.code);
        // A content file must exist exactly when the call succeeded. Sign removes the old one
        // first, so a leftover cannot satisfy this.
        EXPECT_EQ(qltest::Exists(env.content), c.code == 0);
        if (c.code == 0) {
            EXPECT_TRUE(env.Verifies(env.preparedBytes));
        }
    }
    // The digest goes upper-case for these key types, in both modes.
    outurl.SetVariant(Variant::SignatureFirst);
    ASSERT_EQ(env.SignA(1, 0, QL_OUT_OUTURL, 3000), 0);
    EXPECT_TRUE(env.Verifies(env.Range(1, 3000)));
    // The fake keeps the digests in order of arrival: the first is from the table, over the whole
    // file, and the last from the mode 1 call, over 3000 bytes. Hex writes capital letters, so the
    // comparison also fixes the case.
    const std::vector<std::string> digests = outurl.Digests();
    EXPECT_EQ(digests.front(), Hex(Sha1(env.preparedBytes)));
    EXPECT_EQ(digests.back(), Hex(Sha1(env.Range(1, 3000))));
    // A certificate that does not decode: 113 before any container.
    outurl.Answer(ql::Base64EncodeString("no certificate"), qltest::SignWithTestKey(Hex(Sha1(env.preparedBytes))));
    EXPECT_EQ(env.SignA(0, 0, QL_OUT_OUTURL), ql::kSignCertificateFailed);
}

TEST(RoadA, OuturlWithoutTheOptionSendsNothing) {
    RoadAEnv env;
    qltest::FakeOuturlService outurl;
    // The block is there but lacks the address, so the test covers a missing element and not
    // missing options.
    env.Options("<Params><usertype>1</usertype></Params>");
    EXPECT_EQ(env.SignA(0, 0, QL_OUT_OUTURL), ql::kSignRequestNotOpened);
    EXPECT_EQ(env.param.nOutMode, 0) << "the block is told";
    // SignA sets the out mode anew, so the 0 left by the previous call does not carry over. For
    // this key type the block stays as it was and the code is a different one.
    EXPECT_EQ(env.SignA(0, k200, QL_OUT_OUTURL), ql::kSignOuturlMissing);
    EXPECT_EQ(env.param.nOutMode, QL_OUT_OUTURL);
    // Counts over both calls above.
    EXPECT_EQ(outurl.Requests(), 0);
}

TEST(RoadA, OuturlSignatureInformationParsesTheReplyAndTheDriverCombines) {
    RoadAEnv env;
    qltest::FakeOuturlService outurl;
    env.Options("<Params><outurl>" + outurl.BaseUrl() + "</outurl></Params>");
    // Here the reply is parsed, so the order of its elements does not matter and each missing part
    // has its own code, where the container road answers the same code for all of them.
    struct Case {
        const char* what;
        int keyType;
        Variant variant;
        int code;
    } cases[] = {
        {"201, signature first", k201, Variant::SignatureFirst, 0},
        {"200, certificate first is parsed", k200, Variant::CertificateFirst, 0},
        {"not XML", k200, Variant::NotXml, ql::kSignOuturlNotXml},
        {"no certdata", k201, Variant::NoCertData, ql::kSignOuturlNoCertData},
        {"no signaturedata", k201, Variant::NoSignatureData, ql::kSignOuturlNoSignatureData},
        {"404", k200, Variant::NotFound, ql::kSignOuturlNotOpened},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        outurl.SetVariant(c.variant);
        EXPECT_EQ(env.SignA(0, c.keyType, QL_OUT_OUTURL), c.code);
        if (c.code != 0) {
            EXPECT_FALSE(qltest::Exists(env.content));
            // After a failure there is no window to take apart.
            continue;
        }
        // 201 writes the document, 200 its Base64; the certificate text is the reply's own, the
        // signature the driver's combination of the two.
        std::string document = c.keyType == k201 ? env.WindowText() : ql::Base64DecodeString(env.WindowText());
        // The certificate is the one the service sent, not env.signer's, which shows that the
        // caller's certificate did not replace it.
        EXPECT_EQ(RoadAEnv::SignInfoPart(document, "certdata"), qltest::TestSignerCertBase64());
        const std::string combined = ql::Base64DecodeString(RoadAEnv::SignInfoPart(document, "signdata"));
        // The driver returns a complete CMS container as "signdata", so it is verified over the
        // prepared file like one from a hexadecimal window.
        EXPECT_TRUE(keystest::CmsVerifies(env.dir.Path(), combined, env.preparedBytes));
    }
    // The digest goes lower-case for these key types.
    const std::string lower = Hex(Sha1(env.preparedBytes));
    std::string expected;
    for (char ch : lower) expected += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(outurl.Digests().front(), expected);
    // The driver's combination failing.
    outurl.SetVariant(Variant::SignatureFirst);
    env.driver.Set("combine", "2019");
    EXPECT_EQ(env.SignA(0, k201, QL_OUT_OUTURL), ql::kSignCombineSizeFailed);
}

TEST(RoadA, DriverSignsTheDigestIntoASignatureInformationWindow) {
    RoadAEnv env;
    for (int keyType : {k200, k201}) {
        SCOPED_TRACE(keyType);
        // The driver is used when the out mode is 0 and the key type is one of these two.
        ASSERT_EQ(env.SignA(0, keyType, 0), 0);
        std::string document = keyType == k201 ? env.WindowText() : ql::Base64DecodeString(env.WindowText());
        EXPECT_EQ(RoadAEnv::SignInfoPart(document, "certdata"), ql::Base64EncodeString(qltest::ReadFile(env.signer.derPath)));
        // The signature is the key's PKCS #1 signature of the digest as a SHA-1 hash.
        const std::string sig = ql::Base64DecodeString(RoadAEnv::SignInfoPart(document, "signdata"));
        qltest::WriteFile(env.dir / "sig.bin", sig);
        // openssl hashes the prepared file itself here. The check therefore succeeds only if the
        // driver signed the file's real SHA-1 and did not hash the digest a second time.
        EXPECT_EQ(qltest::RunCommand("openssl dgst -sha1 -verify '" + PublicKey(env.signer) + "' -signature '" +
                                     (env.dir / "sig.bin") + "' '" + env.prepared + "' >/dev/null"),
                  0);
        const std::string digestLine = Hex(Sha1(env.preparedBytes)) + "\n";
        // Sign deletes the driver's record before each call, so exactly two lines are expected,
        // each the 40 hexadecimal digits of the digest: one for the size query and one for the
        // signature.
        EXPECT_EQ(env.DriverData(), digestLine + digestLine) << "the digest, for the length and the signature";
    }
    // The size query failing answers 20, the signature itself (a wrong PIN) 21.
    env.driver.Set("sign", "2013");
    EXPECT_EQ(env.SignA(0, k200, 0), ql::kSignDriverSizeFailed);
    // The first failure has to be lifted, or the size query would stop the next call before the
    // PIN matters. The code 21 then shows that the query itself passes with a wrong PIN.
    env.driver.Erase("sign");
    env.driver.Set("pin", "9999");
    EXPECT_EQ(env.SignA(0, k201, 0), ql::kSignDriverSigningFailed);
    EXPECT_FALSE(qltest::Exists(env.content));
}

TEST(RoadA, KeyType11WrapsTheDriversSm2SignatureOfTheWholeFile) {
    RoadAEnv env;
    // Only the driver switches to the SM2 pair. Sign still passes the RSA certificate of the
    // environment to the signer.
    certtest::KeyPair sm2 = certtest::MakeSm2KeyPair(env.dir.Path(), "sm2", "GM Signer");
    env.driver.Set("key", sm2.keyPath);
    env.driver.Set("cert", sm2.certPath);
    ASSERT_EQ(env.SignA(0, QL_KEYTYPE_DRIVER_GM, 0), 0);
    const std::string container = env.Container();
    ASSERT_FALSE(container.empty());
    // The last OCTET STRING of the GM SignedData is the SM2 value; OpenSSL checks it over the file.
    const std::string parsed = keystest::Asn1Parse(env.dir.Path(), container);
    // The signature is the last OCTET STRING of the structure, so the search runs from the end,
    // and the dump is then looked for after that place. Any later OCTET STRING added to the
    // container would break this.
    size_t at = parsed.rfind("OCTET STRING");
    ASSERT_NE(at, std::string::npos) << parsed;
    size_t hex = parsed.find("[HEX DUMP]:", at);
    ASSERT_NE(hex, std::string::npos);
    // The 11 skips the characters of "[HEX DUMP]:", and the value runs to the end of that line.
    std::string value = Unhex(parsed.substr(hex + 11, parsed.find('\n', hex) - hex - 11));
    qltest::WriteFile(env.dir / "sm2.sig", value);
    // SM2 hashes the signer's identifier and public key in front of the message, so openssl needs
    // the same identifier the driver used or the signature does not match.
    EXPECT_EQ(qltest::RunCommand("openssl dgst -sm3 -verify '" + PublicKey(sm2) +
                                 "' -sigopt distid:1234567812345678 -signature '" + (env.dir / "sm2.sig") + "' '" +
                                 env.prepared + "' >/dev/null"),
              0);
    EXPECT_NE(Hex(container).find("2A811CCF55018311"), std::string::npos) << "SM3";
    EXPECT_NE(Hex(container).find("2A811CCF5506010402"), std::string::npos) << "GM content types";
    env.driver.Set("sign", "2013");
    // A failing driver signature has another code here than on the digest road, which tells the
    // size query and the signature apart.
    EXPECT_EQ(env.SignA(0, QL_KEYTYPE_DRIVER_GM, 0), ql::kSignClientFailed);
}

TEST(RoadA, Sm2ValueDropsLeadingZerosAndGuardsTheSignBit) {
    // Filling the arrays with bytes below 0x80 gives plain 32-byte numbers, so each case has to
    // change only the leading bytes.
    uint8_t r[32], s[32];
    std::memset(r, 0x11, 32);
    std::memset(s, 0x22, 32);
    // The value is a DER SEQUENCE of two INTEGERs: 2 header bytes, then 2 + 32 for each number,
    // which makes 70. A set high bit would read as negative and takes a 00 in front, so 71. A
    // dropped zero leaves 31 bytes (1F) and 69 in total. With 00 91 the zero has to stay, so the
    // length is 70 again.
    struct Case {
        const char* what;
        uint8_t r0, r1, s0;
        size_t length;
        const char* head;
    } cases[] = {
        {"both below 0x80: 70 bytes", 0x11, 0x11, 0x22, 70, "304402201111"},
        {"r with its high bit set: 71 bytes", 0x91, 0x11, 0x22, 71, "3045022100911111"},
        {"a leading zero byte of r dropped", 0x00, 0x11, 0x22, 69, "3043021F1111"},
        {"a leading zero of r before a high bit: 00 kept", 0x00, 0x91, 0x22, 70, "304402200091"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        r[0] = c.r0;
        r[1] = c.r1;
        s[0] = c.s0;
        const std::string value = ql::Sm2SignatureValue(r, s);
        EXPECT_EQ(value.size(), c.length);
        EXPECT_EQ(Hex(value).substr(0, std::strlen(c.head)), c.head);
    }
    // r returns to a plain 32-byte value after the last case, so that the offset below is
    // determined by known bytes.
    r[0] = 0x11;
    r[1] = 0x11;
    s[0] = 0x00;
    // s begins after 2 bytes of SEQUENCE header and 34 bytes of r, at byte 36 or hexadecimal digit
    // 72. The six digits are its tag, the length 31 and the first byte left after the zero.
    EXPECT_EQ(Hex(ql::Sm2SignatureValue(r, s)).substr(2 * 36, 6), "021F22") << "s likewise";
}

TEST(RoadA, MultiFileListEntries) {
    RoadAEnv env;
    const std::string d1 = Sha1(env.preparedBytes);
    const std::string document = ql::BuildSignInfoDocument("c2ln", "Y2VydA==");
    // A null check means that the code alone is tested. The functions refer to env and document,
    // which are declared earlier and outlive the table.
    struct Case {
        const char* what;
        int mode, keyType;
        std::string options;
        int code;
        std::function<void()> check;
    };
    // The signer key's signature of D1, the way a service answers the list.
    std::string rawSignature;
    {
        // The 20 digest bytes are signed as they are, with the digest name supplied, so the result
        // matches what signing the file would give.
        qltest::WriteFile(env.dir / "d1.bin", d1);
        std::string out;
        qltest::RunCommand("openssl pkeyutl -sign -inkey '" + env.signer.keyPath + "' -pkeyopt digest:sha1 -in '" +
                           (env.dir / "d1.bin") + "' -out '" + (env.dir / "d1.sig") + "'");
        rawSignature = qltest::ReadFile(env.dir / "d1.sig");
    }
    // It has the length of a SHA-1 value, so the list is well formed and only the lookup fails.
    const std::string otherHash(20, 'x');
    auto list = [](const std::string& hash, const std::string& entry) {
        return "<Params><multifileinfo>" + OneEntryList(hash, entry) + "</multifileinfo></Params>";
    };
    // The list is searched by the digest of the signed bytes, so the mode 1 case files its entry
    // under the 3000-byte range and not under d1. The entry "c2ln" is refused in mode 0, where a
    // document is required, but accepted in mode 1, where it is taken as the signature.
    const Case cases[] = {
        {"mode 0, key type 0: the entry's signature, the caller's certificate", 0, 0,
         list(d1, ql::Base64EncodeString(rawSignature)), 0, [&] { EXPECT_TRUE(env.Verifies(env.preparedBytes)); }},
        {"no list", 0, 0, "<Params/>", ql::kSignOptionMissing, nullptr},
        {"no entry for the digest", 0, 0, list(otherHash, "c2ln"), ql::kSignCipherSigningFailed, nullptr},
        {"201: an upper-case hexadecimal document (the combination's form)", 0, k201, list(d1, Hex(document)), 0,
         [&] { EXPECT_EQ(env.WindowText(), document); }},
        {"201: a Base64 document", 0, k201, list(d1, ql::Base64EncodeString(document)), 0,
         [&] { EXPECT_EQ(env.WindowText(), document); }},
        {"201: an entry that holds no document", 0, k201, list(d1, "c2ln"), ql::kSignCipherSigningFailed, nullptr},
        {"201 in mode 1: the entry and the caller's certificate", 1, k201, list(Sha1(env.Range(1, 3000)), "c2ln"), 0,
         [&] {
             EXPECT_EQ(RoadAEnv::SignInfoPart(env.WindowText(), "signdata"), "c2ln");
             EXPECT_EQ(RoadAEnv::SignInfoPart(env.WindowText(), "certdata"),
                       ql::Base64EncodeString(qltest::ReadFile(env.signer.derPath)));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        env.Options(c.options);
        EXPECT_EQ(env.SignA(c.mode, c.keyType, QL_OUT_MULTIFILE), c.code);
        EXPECT_EQ(qltest::Exists(env.content), c.code == 0);
        // The check reads the window, so it runs only after a successful call.
        if (c.code == 0 && c.check) c.check();
    }
}

TEST(RoadA, KeyType201InMode1WithoutAListWritesAnEmptyDocument) {
    RoadAEnv env;
    // The environment's options are the empty Params block, so neither usertype nor a list is
    // present, and the call still succeeds.
    ASSERT_EQ(env.SignA(1, k201, QL_OUT_QRCODE), 0);
    // Empty text, and not the "<missing>" marker, shows that the element was written without a
    // value.
    EXPECT_EQ(RoadAEnv::SignInfoPart(env.WindowText(), "signdata"), "");
    EXPECT_EQ(RoadAEnv::SignInfoPart(env.WindowText(), "certdata"), "");
}

TEST(RoadA, QrClientOptionsAndServiceValuesTheRoadDoesNotOffer) {
    RoadAEnv env;
    // The first two cases both lack a usertype after appaccount is read in the accepted order, but
    // one has it too early, and that has a code of its own. Services 102 and 104 are tried in mode
    // 1 here, while 103 fails in mode 0 for want of an address.
    struct Case {
        const char* what;
        int mode, outMode;
        std::string options;
        int code;
    } cases[] = {
        {"QR client without usertype", 0, QL_OUT_QRCODE, "<Params><appaccount>a</appaccount></Params>",
         ql::kSignRequestNotOpened},
        {"appaccount before usertype", 0, QL_OUT_QRCODE,
         "<Params><appaccount>a</appaccount><usertype>1</usertype></Params>", ql::kSignOptionMissing},
        {"102 in mode 1", 1, 102, "<Params/>", ql::kSignServiceNotOffered},
        {"111", 0, 111, "<Params/>", ql::kSignServiceNotOffered},
        {"104 in mode 1", 1, 104, "<Params/>", ql::kSignServiceNotOffered},
        {"103 with no service address: not posted", 0, 103, "<Params/>", ql::kSignRequestNotOpened},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        env.Options(c.options);
        EXPECT_EQ(env.SignA(c.mode, 0, c.outMode), c.code);
        // A refusal must leave no window, so a caller cannot mistake an empty one for a signature.
        EXPECT_FALSE(qltest::Exists(env.content));
    }
}

}  // namespace
