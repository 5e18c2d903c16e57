// The CryptoAPI layer: PFX import, detached signing, message decoding and re-encoding with an
// unsigned attribute, raw verification, certificate fields, the store's key references.
#include <gtest/gtest.h>

#include "support/keys/fixtures.h"
#include "port/crypto.h"
#include "support/testenv.h"

using namespace keystest;
using ql::port::CertContextPtr;
using ql::port::PfxImportResult;

namespace {

// A small DER value standing in for a time-stamp token: SEQUENCE { OID data, [0] { OCTET STRING } }.
const std::string kTokenLike = Unhex("3011" "06092A864886F70D010701" "A004" "0402ABCD");

}  // namespace

// A successful import leaves a certificate tied to its private key. The wrong password is tried
// with the same cert variable, still holding the good result, to show that a failed import clears
// it instead of leaving the earlier certificate in place.
TEST(CryptoPort, PfxImportTakesTheKeyOwnerAndChecksThePassword) {
    qltest::TestFolder dir;
    qltest::ScopedSettings settings(dir.Path());
    auto tc = MakeCert("Signer One");
    for (bool legacy : {false, true}) {
        std::string pfx = MakePfx(*tc, "123456", legacy);
        CertContextPtr cert;
        EXPECT_EQ(ql::port::ImportPfx(pfx.data(), pfx.size(), "123456", cert), PfxImportResult::Ok) << legacy;
        ASSERT_TRUE(cert);
        EXPECT_EQ(cert->SimpleDisplayName(), "Signer One");
        EXPECT_TRUE(cert->HasKeySpec());
        EXPECT_TRUE(cert->AcquirePrivateKey());
        EXPECT_EQ(ql::port::ImportPfx(pfx.data(), pfx.size(), "654321", cert), PfxImportResult::NotImported);
        EXPECT_FALSE(cert);
    }
    // A PFX without a key is still imported, so Ok alone does not mean that the certificate can
    // sign; HasKeySpec tells the two apart.
    std::string certOnly = MakePfx(*tc, "pw", false, false);
    CertContextPtr cert;
    ASSERT_EQ(ql::port::ImportPfx(certOnly.data(), certOnly.size(), "pw", cert), PfxImportResult::Ok);
    EXPECT_FALSE(cert->HasKeySpec());
    EXPECT_EQ(ql::port::ImportPfx("junk", 4, "pw", cert), PfxImportResult::NotImported);
}

// The PFX is made with the UTF-8 password, while ImportPfx receives the same two characters as GBK
// bytes. The import succeeds only if those bytes are converted through code page 936, so the
// setting has to be in place before the call.
TEST(CryptoPort, PfxPasswordIsTakenFromTheAnsiCodePage) {
    qltest::TestFolder dir;
    qltest::ScopedSettings settings(dir.Path(), {{"AnsiCodePage", "936"}});
    auto tc = MakeCert("GBK password");
    std::string pfx = MakePfx(*tc, "\xE5\xAF\x86\xE7\xA0\x81");  // "密码" in UTF-8
    CertContextPtr cert;
    EXPECT_EQ(ql::port::ImportPfx(pfx.data(), pfx.size(), "\xC3\xDC\xC2\xEB", cert), PfxImportResult::Ok);  // GBK
}

// The message is made without signed attributes, hence no signingTime and no messageDigest. The
// signature value therefore covers the data directly, and this is what allows the comparison with
// a plain RSA signature further down.
TEST(CryptoPort, DetachedMessageVerifiesAndHasTheSignersStructure) {
    qltest::TestFolder dir;
    auto tc = MakeCert("Signer Two");
    std::string pfx = MakePfx(*tc, "pw");
    CertContextPtr cert;
    ASSERT_EQ(ql::port::ImportPfx(pfx.data(), pfx.size(), "pw", cert), PfxImportResult::Ok);
    const std::string data = "%PDF-1.4 prepared bytes\r\n";
    std::vector<uint8_t> msg;
    ASSERT_TRUE(ql::port::SignMessageDetached(*cert, data.data(), data.size(), msg));
    EXPECT_TRUE(CmsVerifies(dir.Path(), Str(msg), data));
    // The data is not inside the message and has to be supplied for the check; one extra byte must
    // make it fail.
    EXPECT_FALSE(CmsVerifies(dir.Path(), Str(msg), data + "x"));
    std::string parsed = Asn1Parse(dir.Path(), Str(msg));
    EXPECT_NE(parsed.find("pkcs7-signedData"), std::string::npos);
    EXPECT_EQ(ContainerAlgorithms(Str(msg)), kRsaSha1ContainerAlgorithms);
    EXPECT_EQ(parsed.find("signingTime"), std::string::npos);
    EXPECT_EQ(parsed.find("messageDigest"), std::string::npos);

    // The signature value is the raw RSA signature over SHA-1 of the data.
    std::vector<uint8_t> sig;
    ASSERT_TRUE(ql::port::MessageSignerSignature(msg.data(), msg.size(), sig));
    EXPECT_EQ(Str(sig), SignSha1Rsa(*tc, data));
    EXPECT_EQ(ql::port::VerifyRsaSha1(*cert, data.data(), data.size(), sig.data(), sig.size()), 0);
    // The byte order of the signature matters: the value as stored in the message gives 0, the
    // same bytes reversed give 2.
    std::vector<uint8_t> reversed(sig.rbegin(), sig.rend());
    EXPECT_EQ(ql::port::VerifyRsaSha1(*cert, data.data(), data.size(), reversed.data(), reversed.size()), 2);
}

// The streamed forms read a file in chunks; what they make must be what the buffer forms make of
// the same bytes (a file of several chunks, a part ending inside a chunk, the empty part).
TEST(CryptoPort, StreamedSigningAndDigestMatchTheBufferForms) {
    qltest::TestFolder dir;
    auto tc = MakeCert("Signer Streamed");
    std::string pfx = MakePfx(*tc, "pw");
    CertContextPtr cert;
    ASSERT_EQ(ql::port::ImportPfx(pfx.data(), pfx.size(), "pw", cert), PfxImportResult::Ok);
    // 5 * 524288 + 123 = 2621563 bytes, so that the length is no multiple of a round block size.
    std::string bytes((5u << 19) + 123, '\0');
    // A xorshift generator with a fixed seed gives the same bytes on each run. The seed must not
    // be zero, since the generator would then stay at zero, and varied bytes let a chunk that is
    // skipped, repeated or swapped show up in the digest.
    uint32_t x = 2463534242u;
    for (char& c : bytes) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = static_cast<char>(x);
    }
    const std::string path = dir.Path() + "/prepared.pdf";
    qltest::WriteFile(path, bytes);
    // The whole file, then 3 * 524288 + 7 = 1572871 bytes, then nothing.
    for (long long length : {static_cast<long long>(bytes.size()), (3LL << 19) + 7, 0LL}) {
        const std::string part = bytes.substr(0, static_cast<size_t>(length));
        std::vector<uint8_t> streamed, buffered;
        ASSERT_TRUE(ql::port::SignFileDetached(*cert, path, length, streamed)) << length;
        ASSERT_TRUE(ql::port::SignMessageDetached(*cert, part.data(), part.size(), buffered));
        // Whole messages can be compared because this RSA signature has no random part and the
        // message holds no signing time: equal input gives equal bytes.
        EXPECT_EQ(streamed, buffered) << length;
        std::vector<uint8_t> d1, d2;
        ASSERT_TRUE(ql::port::DigestFile(ql::port::DigestAlg::Sha1, path, length, d1));
        ASSERT_TRUE(ql::port::Digest(ql::port::DigestAlg::Sha1, part.data(), part.size(), d2));
        EXPECT_EQ(d1, d2) << length;
    }
    std::vector<uint8_t> msg;
    // The length limits what is signed: the message must verify against the first 1000 bytes
    // alone, although the file goes on.
    ASSERT_TRUE(ql::port::SignFileDetached(*cert, path, 1000, msg));
    EXPECT_TRUE(CmsVerifies(dir.Path(), Str(msg), bytes.substr(0, 1000)));
    EXPECT_EQ(ContainerAlgorithms(Str(msg)), kRsaSha1ContainerAlgorithms);

    // A part beyond the file, a negative length or a missing file is refused, and the output kept.
    std::vector<uint8_t> kept{1, 2, 3}, digest{4};
    const long long beyond = static_cast<long long>(bytes.size()) + 1;
    // A missing file fails even with length 0, which is accepted above for a file that exists.
    for (auto [file, length] : {std::pair{path, beyond}, std::pair{path, -1LL}, std::pair{path + ".none", 0LL}}) {
        EXPECT_FALSE(ql::port::SignFileDetached(*cert, file, length, kept)) << file << " " << length;
        EXPECT_FALSE(ql::port::DigestFile(ql::port::DigestAlg::Sha1, file, length, digest));
    }
    // Both vectors were filled before the failing calls, so a function that cleared or resized its
    // output before finding the error would be caught here.
    EXPECT_EQ(kept, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(digest, std::vector<uint8_t>{4});
}

// An unsigned attribute sits in the signer's record outside the signed bytes. Adding it re-encodes
// the message and makes it longer, but the signature value must stay the same and the message must
// still verify against the data.
TEST(CryptoPort, UnsignedAttributeIsAddedAndTheMessageStillVerifies) {
    qltest::TestFolder dir;
    auto tc = MakeCert("Signer Three");
    std::string pfx = MakePfx(*tc, "pw");
    CertContextPtr cert;
    ASSERT_EQ(ql::port::ImportPfx(pfx.data(), pfx.size(), "pw", cert), PfxImportResult::Ok);
    const std::string data(5000, 'd');
    std::vector<uint8_t> msg, stamped;
    ASSERT_TRUE(ql::port::SignMessageDetached(*cert, data.data(), data.size(), msg));
    // The OID names the time-stamp token attribute, which the parse below prints as
    // id-smime-aa-timeStampToken.
    ASSERT_TRUE(ql::port::AddSignerUnsignedAttribute(msg.data(), msg.size(), "1.2.840.113549.1.9.16.2.14",
                                                     kTokenLike.data(), kTokenLike.size(), stamped));
    EXPECT_GT(stamped.size(), msg.size());
    EXPECT_TRUE(CmsVerifies(dir.Path(), Str(stamped), data));
    std::string parsed = Asn1Parse(dir.Path(), Str(stamped));
    EXPECT_NE(parsed.find("id-smime-aa-timeStampToken"), std::string::npos);
    EXPECT_EQ(ContainerAlgorithms(Str(stamped)), kRsaSha1ContainerAlgorithms);
    EXPECT_NE(Str(stamped).find(kTokenLike), std::string::npos);  // the value as given
    std::vector<uint8_t> sig1, sig2;
    ASSERT_TRUE(ql::port::MessageSignerSignature(msg.data(), msg.size(), sig1));
    ASSERT_TRUE(ql::port::MessageSignerSignature(stamped.data(), stamped.size(), sig2));
    EXPECT_EQ(sig1, sig2);

    // Not a whole DER SEQUENCE, or not a message: refused, output untouched.
    std::vector<uint8_t> out = {1, 2, 3};
    // Three ways to miss a whole SEQUENCE: an OCTET STRING tag (04) in front, the first 10 of the
    // 19 bytes, and one byte too many after a complete value.
    for (const std::string& bad : {std::string("\x04\x02\xAB\xCD", 4), kTokenLike.substr(0, 10), kTokenLike + "x"})
        EXPECT_FALSE(ql::port::AddSignerUnsignedAttribute(msg.data(), msg.size(), "1.2.840.113549.1.9.16.2.14",
                                                          bad.data(), bad.size(), out));
    // 30 00 is a well-formed but empty SEQUENCE, so it is refused for not being a signed message,
    // not for bad DER.
    EXPECT_FALSE(ql::port::AddSignerUnsignedAttribute("\x30\x00", 2, "1.2.840.113549.1.9.16.2.14",
                                                      kTokenLike.data(), kTokenLike.size(), out));
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(ql::port::MessageSignerSignature(data.data(), data.size(), sig1));
}

TEST(CryptoPort, CertificateFields) {
    // The serial starts with 00 because C3 has its top bit set and DER would otherwise read the
    // integer as negative. SerialBytes keeps that zero, so the bytes can be compared with the
    // encoded certificate.
    auto tc = MakeCert("Fields", keystest::KeyKind::Rsa2048, "00C345");
    auto cert = ql::port::CertContext::FromDer(tc->CertDer().data(), tc->CertDer().size());
    ASSERT_TRUE(cert);
    EXPECT_EQ(Str(cert->SerialBytes()), Unhex("00C345"));
    // This OID is SHA-256 with RSA: the certificate's own signature algorithm, separate from the
    // SHA-1 used for the messages signed above.
    EXPECT_EQ(cert->SignatureAlgorithmOid(), "1.2.840.113549.1.1.11");
    EXPECT_EQ(cert->PublicKeyAlg(), ql::port::KeyAlg::Rsa);
    EXPECT_LT(cert->NotBefore(), time(nullptr));
    EXPECT_GT(cert->NotAfter(), time(nullptr) + 300 * 86400L);
    // A certificate built from DER alone brings no key, so there is nothing to acquire.
    EXPECT_FALSE(cert->HasKeySpec());
    EXPECT_FALSE(cert->AcquirePrivateKey());
    std::string issuer = Str(cert->IssuerDer());
    // The issuer is returned in its encoded form, which must occur unchanged inside the
    // certificate.
    EXPECT_NE(tc->CertDer().find(issuer), std::string::npos);
    auto sm2 = MakeCert("SM2 signer", keystest::KeyKind::Sm2);
    auto sm2cert = ql::port::CertContext::FromDer(sm2->CertDer().data(), sm2->CertDer().size());
    EXPECT_EQ(sm2cert->PublicKeyAlg(), ql::port::KeyAlg::Sm2);
    // A second object from the same DER: SameCertificate has to compare what the certificates are,
    // not where they are held.
    auto other = ql::port::CertContext::FromDer(sm2->CertDer().data(), sm2->CertDer().size());
    EXPECT_TRUE(sm2cert->SameCertificate(*other));
    EXPECT_FALSE(sm2cert->SameCertificate(*cert));
}

// A key belongs to the certificate file with the same base name, so b.key goes with b.cer and
// c.key with c.pem, while a.pem stays without one. Certificates may be PEM or DER. The folder
// setting and the files must exist before OpenMy.
TEST(CryptoPort, StoreBindsKeyFilesBesideTheCertificates) {
    qltest::TestFolder dir;
    qltest::ScopedSettings settings(dir.Path(), {{"CertStoreFolder", dir / "MY"}});
    qltest::RunCommand("mkdir -p '" + dir / "MY" + "'");
    auto a = MakeCert("A no key");
    auto b = MakeCert("B plain key");
    auto c = MakeCert("C key under PIN");
    qltest::WriteFile(dir / "MY/a.pem", a->CertPem());
    qltest::WriteFile(dir / "MY/b.cer", b->CertDer());
    qltest::WriteFile(dir / "MY/b.key", b->KeyPem());
    qltest::WriteFile(dir / "MY/c.pem", c->CertPem());
    qltest::WriteFile(dir / "MY/c.key", c->KeyPem("4321"));
    ql::port::CertStore store;
    ASSERT_TRUE(store.OpenMy());
    // Five files give three certificates, as the .key files do not count. The indexes below rely
    // on the order a, b, c.
    ASSERT_EQ(store.Certificates().size(), 3u);
    EXPECT_FALSE(store.Certificates()[0]->HasKeySpec());
    auto& bc = store.Certificates()[1];
    ASSERT_TRUE(bc->AcquirePrivateKey());
    std::vector<uint8_t> msg;
    EXPECT_TRUE(ql::port::SignMessageDetached(*bc, "x", 1, msg));
    auto& cc = store.Certificates()[2];
    // Acquiring the key succeeds even while it is still locked; a missing or wrong PIN shows up as
    // a failure to sign. Code that needs to know whether the PIN is right must therefore try a
    // signature.
    ASSERT_TRUE(cc->AcquirePrivateKey());
    EXPECT_FALSE(ql::port::SignMessageDetached(*cc, "x", 1, msg));  // no PIN yet
    cc->SetPin("0000");
    EXPECT_FALSE(ql::port::SignMessageDetached(*cc, "x", 1, msg));
    // A wrong PIN does not spoil the certificate object: setting the right one afterwards is
    // enough to sign.
    cc->SetPin("4321");
    EXPECT_TRUE(ql::port::SignMessageDetached(*cc, "x", 1, msg));
    EXPECT_TRUE(CmsVerifies(dir.Path(), Str(msg), "x"));
}

// The result must be usable at once: the private key stays attached to the returned certificate,
// which signs here without a PFX or a store. Its start and end times must come back to the second.
TEST(CryptoPort, SelfSignedCertificateMadeOnTheFly) {
    qltest::TestFolder dir;
    const time_t from = 1830297600, to = 1861920000;  // 2028-01-01 to 2029-01-01 UTC
    auto cert = ql::port::CreateSelfSignedCertificate("CN=Zhang San;O=Example", from, to);
    ASSERT_TRUE(cert);
    EXPECT_EQ(cert->SimpleDisplayName(), "Zhang San");
    EXPECT_EQ(cert->NotBefore(), from);
    EXPECT_EQ(cert->NotAfter(), to);
    // SHA-1 with RSA, unlike the SHA-256 certificate in the field test above.
    EXPECT_EQ(cert->SignatureAlgorithmOid(), "1.2.840.113549.1.1.5");
    std::vector<uint8_t> msg;
    ASSERT_TRUE(ql::port::SignMessageDetached(*cert, "abc", 3, msg));
    EXPECT_TRUE(CmsVerifies(dir.Path(), Str(msg), "abc"));
    qltest::WriteFile(dir / "c.der", Str(cert->Der()));
    std::string text;
    qltest::RunCommand("openssl x509 -inform DER -in '" + dir / "c.der" + "' -noout -subject -nameopt RFC2253", &text);
    // RFC 2253 output prints the name parts in reverse, so O before CN here means that CN, given
    // first, was also encoded first. It also shows that the semicolon separates the attributes.
    EXPECT_NE(text.find("O=Example,CN=Zhang San"), std::string::npos) << text;
    // A name without any attribute=value pair gives no certificate.
    EXPECT_FALSE(ql::port::CreateSelfSignedCertificate("no attribute", from, to));
    EXPECT_FALSE(ql::port::CreateSelfSignedCertificate("", from, to));
}
