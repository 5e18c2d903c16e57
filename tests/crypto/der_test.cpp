// The DER builder and the two SignedData builders, checked with openssl asn1parse and verified
// with OpenSSL (cms -verify for RSA, SM2 over SM3 for the GM container).
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include "crypto/der.h"
#include "support/keys/fixtures.h"
#include "crypto/signaturecontents.h"
#include "support/testenv.h"

using namespace keystest;
using namespace ql;

namespace {

// Copies by length, so zero bytes inside the DER survive, and then releases the record. The copy
// has to come first, as the bytes are gone after FreeDerBuffer.
std::string Take(DerBuffer& b) {
    std::string s(reinterpret_cast<char*>(b.bytes), b.length);
    FreeDerBuffer(b);
    return s;
}

// Gives the builders a record whose bytes are its own heap array, which they may replace or
// release; a pointer into s could not be handed over that way.
DerBuffer Own(const std::string& s) {
    DerBuffer b;
    EXPECT_EQ(EncodeDerTLV(kDerOctetString, b, static_cast<uint32_t>(s.size()),
                           reinterpret_cast<const uint8_t*>(s.data())),
              0);
    // Strip the tag and length again: a record owning exactly the bytes of s.
    DerBuffer raw;
    raw.length = static_cast<uint32_t>(s.size());
    // At least one byte is allocated, so an empty s gives a non-null pointer with length 0.
    raw.bytes = new uint8_t[s.size() ? s.size() : 1];
    std::copy(s.begin(), s.end(), raw.bytes);
    FreeDerBuffer(b);
    return raw;
}

}  // namespace

// The cases sit on both sides of each change in the length form: 127 fits one octet (7F), 128
// needs 81 80, 256 needs 82 01 00 and 65536 needs 83 01 00 00. The last case shows that code 3 is
// written with tag 00.
TEST(DerBuilder, LengthOctetsAndTags) {
    struct Case {
        int code;
        size_t len;
        std::string head;
    } cases[] = {
        {kDerOctetString, 127, "047F"},       {kDerOctetString, 128, "048180"},
        {kDerOctetString, 255, "0481FF"},     {kDerOctetString, 256, "04820100"},
        {kDerOctetString, 65535, "0482FFFF"}, {kDerOctetString, 65536, "0483010000"},
        {kDerInteger, 1, "0201"},             {kDerObjectId, 3, "0603"},
        {kDerPrintable, 2, "1302"},           {kDerSequence, 0, "3000"},
        {kDerSet, 1, "3101"},                 {kDerContext0, 1, "A001"},
        {3, 1, "0001"},
    };
    for (const Case& c : cases) {
        std::string value(c.len, '\x5A');
        DerBuffer b;
        ASSERT_EQ(EncodeDerTLV(c.code, b, static_cast<uint32_t>(c.len), reinterpret_cast<const uint8_t*>(value.data())), 0);
        std::string out = Take(b);
        // The head is written as two hex digits per byte, so half its size is the number of header
        // bytes: "048180" stands for 3, and with 128 value bytes the output must be 131 long.
        EXPECT_EQ(Hex(out.substr(0, c.head.size() / 2)), c.head) << c.code << " " << c.len;
        EXPECT_EQ(out.size(), c.head.size() / 2 + c.len);
    }
    DerBuffer big;
    // 0x1000000 is one more than three length octets can hold. The call must refuse it and leave
    // the record empty, though the value pointer is null.
    EXPECT_EQ(EncodeDerTLV(kDerOctetString, big, 0x1000000, nullptr), kDerTooLong);
    EXPECT_EQ(big.length, 0u);

    // Wrapping the record's own bytes, reversing, NULL.
    DerBuffer w = Own("\x01\x02\x03");
    ASSERT_EQ(ReverseDerBytes(w), 0);
    // A null value makes the call wrap what the record already holds: 03 02 01 after the reversal
    // becomes 30 03 03 02 01. AppendDerNull then puts 05 00 behind the sequence, not inside it, so
    // the inner length stays 3.
    ASSERT_EQ(EncodeDerTLV(kDerSequence, w, w.length, nullptr), 0);
    ASSERT_EQ(AppendDerNull(w), 0);
    EXPECT_EQ(Hex(Take(w)), "30030302010500");
}

TEST(DerBuilder, AlgorithmIdentifierAndIssuerSerial) {
    DerBuffer alg;
    // The 5 is the byte count of the OID. With its two header bytes and the two bytes of NULL the
    // body is 9 long, hence 30 09.
    ASSERT_EQ(EncodeAlgorithmIdentifier(alg, 5, kOidSha1), 0);
    EXPECT_EQ(Hex(Take(alg)), "300906052B0E03021A0500");

    // C3 has its top bit set, so the serial needs the leading 00 to stay a positive INTEGER, and
    // the encoding must keep it: 02 03 00 C3 45.
    auto tc = MakeCert("Serial", KeyKind::Rsa2048, "00C345");
    auto cert = port::CertContext::FromDer(tc->CertDer().data(), tc->CertDer().size());
    DerBuffer ias;
    ASSERT_EQ(EncodeIssuerAndSerialNumber(ias, *cert), 0);
    std::string out = Take(ias);
    std::string issuer = Str(cert->IssuerDer());
    // Skipping 2 bytes assumes a one-octet length, which holds while issuer and serial together
    // stay below 128 bytes. The issuer must appear exactly as the certificate encodes it.
    EXPECT_EQ(out.substr(2, issuer.size()), issuer);
    EXPECT_EQ(Hex(out.substr(2 + issuer.size())), "020300C345");
}

TEST(DerBuilder, Pkcs7SignedDataVerifiesAndFitsTheWindow) {
    qltest::TestFolder dir;
    auto tc = MakeCert("Remote signer");
    auto cert = port::CertContext::FromDer(tc->CertDer().data(), tc->CertDer().size());
    const std::string data = "the prepared file's bytes";
    DerBuffer sig = Own(SignSha1Rsa(*tc, data));
    DerBuffer out;
    ASSERT_EQ(BuildPKCS7SignedData(out, *cert, sig), 0);
    EXPECT_EQ(sig.bytes, nullptr);  // taken and released
    std::string msg = Take(out);
    EXPECT_TRUE(CmsVerifies(dir.Path(), msg, data));
    // The same message must fail over changed data, which shows that the check above depends on
    // the content.
    EXPECT_FALSE(CmsVerifies(dir.Path(), msg, data + "!"));
    std::string parsed = Asn1Parse(dir.Path(), msg);
    for (const char* want : {"pkcs7-signedData", ":pkcs7-data"})
        EXPECT_NE(parsed.find(want), std::string::npos) << want << "\n" << parsed;
    EXPECT_EQ(ContainerAlgorithms(msg), kRsaSha1ContainerAlgorithms);
    // The finished DER must fit the fixed signature window, and BuildSignatureContents must accept
    // it with a non-empty result.
    EXPECT_LE(msg.size(), kSignatureContentsMaxDer);
    EXPECT_FALSE(BuildSignatureContents(reinterpret_cast<const uint8_t*>(msg.data()), msg.size()).empty());
}

TEST(DerBuilder, GmSignedDataCarriesAnSm2SignatureOverSm3) {
    qltest::TestFolder dir;
    auto tc = MakeCert("SM2 signer", KeyKind::Sm2);
    auto cert = port::CertContext::FromDer(tc->CertDer().data(), tc->CertDer().size());
    const std::string data = "SM2 signed bytes";
    // The signature is kept as a string of its own because the record made from it is handed to
    // the builder, and the bytes are needed again for the search below.
    const std::string sm2sig = SignSm2Sm3(*tc, data);
    DerBuffer sig = Own(sm2sig);
    DerBuffer out;
    ASSERT_EQ(BuildGMSignedData(sig, out, *cert), 0);
    std::string msg = Take(out);
    std::string parsed = Asn1Parse(dir.Path(), msg);
    for (const char* want : {"1.2.156.10197.6.1.4.2.2", "1.2.156.10197.6.1.4.2.1", ":sm3", "1.2.156.10197.1.301.1"})
        EXPECT_NE(parsed.find(want), std::string::npos) << want << "\n" << parsed;
    // The signature comes back out of the last OCTET STRING unchanged and verifies as SM2/SM3.
    size_t at = msg.rfind(sm2sig);
    ASSERT_NE(at, std::string::npos);
    // The signature has to end exactly where the message ends, so nothing may follow it in the
    // container. This also lets substr(at) below return the signature alone.
    EXPECT_EQ(at + sm2sig.size(), msg.size());
    EXPECT_TRUE(VerifySm2Sm3(*tc, data, msg.substr(at)));
    EXPECT_FALSE(VerifySm2Sm3(*tc, data + "x", msg.substr(at)));
}
