// SignatureContents, RC4, CalcSHA1Digest and _VerifyData.
#include <gtest/gtest.h>

#include "crypto/digests.h"
#include "support/keys/fixtures.h"
#include "crypto/rc4.h"
#include "crypto/signaturecontents.h"
#include "support/testenv.h"

using namespace keystest;
using namespace ql;

// The text has a fixed size whatever the DER length: 6144 bytes as 12288 hex digits, plus the two
// angle brackets, make 12290. For n = 3000 the digits fill 6000 places and the other 6288 are '0';
// for n = 0 all of them are.
TEST(SignatureContents, LayoutFillAndLimit) {
    qltest::TestFolder dir;
    for (size_t n : {size_t(0), size_t(3000), size_t(6144)}) {
        std::string der(n, '\xAB');
        std::string path = dir / ("c" + std::to_string(n));
        ASSERT_EQ(WriteSignatureContents(path, reinterpret_cast<const uint8_t*>(der.data()), n), kContentsWritten);
        std::string text = qltest::ReadFile(path);
        ASSERT_EQ(text.size(), 12290u);
        EXPECT_EQ(text[0], '<');
        EXPECT_EQ(text.back(), '>');
        EXPECT_EQ(text.substr(1, 2 * n), Hex(der));
        EXPECT_EQ(text.substr(1 + 2 * n, 12288 - 2 * n), std::string(12288 - 2 * n, '0'));
    }
    // 6145 is one byte over the limit. The file is given old text first, so the test can tell a
    // refusal before writing from one that has already emptied the file.
    std::string tooLong(6145, '\x01');
    std::string path = dir / "long";
    qltest::WriteFile(path, "old");
    EXPECT_EQ(WriteSignatureContents(path, reinterpret_cast<const uint8_t*>(tooLong.data()), tooLong.size()),
              kContentsTooLong);
    EXPECT_EQ(qltest::ReadFile(path), "old");  // left as it was
    // A folder that does not exist gives a different answer from data that is too long, and a null
    // pointer is passed here with length 0.
    EXPECT_EQ(WriteSignatureContents(dir / "no/such/folder/c", nullptr, 0), kContentsNotWritten);
}

TEST(Rc4, KeyScheduleStreamAndSetting) {
    // RFC 6229-style check against the published algorithm: key "Key", plaintext "Plaintext".
    unsigned char st[kRc4StateSize];
    std::string text = "Plaintext";
    // The key schedule fills st, and RC4Crypt then changes the text in place while moving st
    // forward. Each new message therefore needs its own RC4InitWithKey.
    RC4InitWithKey(st, "Key", 3);
    RC4Crypt(st, reinterpret_cast<unsigned char*>(text.data()), text.size());
    EXPECT_EQ(Hex(text), "BBF316E8D940AF0AD3");

    // Two passes restore the text only with a fresh key schedule between them.
    std::string abc = "abc";
    RC4InitWithKey(st, "k", 1);
    RC4Crypt(st, reinterpret_cast<unsigned char*>(abc.data()), 3);
    std::string once = abc;
    // This pass goes on from key stream byte 3 instead of starting over, so it does not undo the
    // first.
    RC4Crypt(st, reinterpret_cast<unsigned char*>(abc.data()), 3);
    EXPECT_NE(abc, "abc");
    // Goes back to the text after one pass, so that the fresh schedule below has the right input
    // to decrypt.
    abc = once;
    RC4InitWithKey(st, "k", 1);
    RC4Crypt(st, reinterpret_cast<unsigned char*>(abc.data()), 3);
    EXPECT_EQ(abc, "abc");

    // Long buffers in one call equal the same bytes in pieces.
    std::string a(70000, 'x'), b = a;
    RC4InitWithKey(st, "k", 1);
    RC4Crypt(st, reinterpret_cast<unsigned char*>(a.data()), a.size());
    RC4InitWithKey(st, "k", 1);
    RC4Crypt(st, reinterpret_cast<unsigned char*>(b.data()), 32767);
    // The second piece takes the remaining 37233 bytes without a new schedule. The results match
    // only if the stream position is carried in st from one call to the next, past 65535 bytes in
    // all.
    RC4Crypt(st, reinterpret_cast<unsigned char*>(b.data()) + 32767, b.size() - 32767);
    EXPECT_EQ(a, b);

    qltest::TestFolder dir;
    qltest::ScopedSettings settings(dir.Path());
    EXPECT_FALSE(RC4Init(st));  // nothing built in
    settings.Set("ResourceRc4Key", "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");
    // The setting takes effect on the next call: RC4Init fails without the key and succeeds once
    // it is set.
    EXPECT_TRUE(RC4Init(st));
}

TEST(Digests, Sha1AndVerifyData) {
    unsigned char digest[20] = {};
    // 7 is a marker. A successful call must replace it with 20, and the refused call below must
    // leave both it and the digest bytes alone.
    unsigned len = 7;
    ASSERT_EQ(CalcSHA1Digest("", 0, digest, &len), 0);
    EXPECT_EQ(len, 20u);
    EXPECT_EQ(Hex(std::string(reinterpret_cast<char*>(digest), 20)), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
    unsigned char untouched[20] = {1};
    len = 7;
    EXPECT_NE(CalcSHA1Digest("x", -1, untouched, &len), 0);
    EXPECT_EQ(len, 7u);
    EXPECT_EQ(untouched[0], 1);

    auto tc = MakeCert("Verifier");
    auto cert = port::CertContext::FromDer(tc->CertDer().data(), tc->CertDer().size());
    const std::string data = "signed by a remote service";
    std::string sig = SignSha1Rsa(*tc, data);
    std::string reversed(sig.rbegin(), sig.rend());
    const int n = static_cast<int>(data.size());
    EXPECT_EQ(_VerifyData(cert.get(), data.data(), n, sig.data(), static_cast<int>(sig.size())), 0);
    // The signature is accepted in the byte order OpenSSL produces. The same bytes reversed answer
    // 7, as does a good signature over other data.
    EXPECT_EQ(_VerifyData(cert.get(), data.data(), n, reversed.data(), static_cast<int>(reversed.size())), 7);
    EXPECT_EQ(_VerifyData(cert.get(), "other", 5, sig.data(), static_cast<int>(sig.size())), 7);
    EXPECT_EQ(_VerifyData(nullptr, data.data(), n, sig.data(), static_cast<int>(sig.size())), 401);
    EXPECT_EQ(_VerifyData(cert.get(), data.data(), -1, sig.data(), static_cast<int>(sig.size())), 6);
    auto sm2 = MakeCert("SM2", KeyKind::Sm2);
    auto sm2cert = port::CertContext::FromDer(sm2->CertDer().data(), sm2->CertDer().size());
    // A certificate with an SM2 key answers 401, the same as no certificate at all, while a
    // negative data length answers 6.
    EXPECT_EQ(_VerifyData(sm2cert.get(), data.data(), n, sig.data(), static_cast<int>(sig.size())), 401);
    EXPECT_EQ(cryptsdk::GetPubKey(nullptr), 1);
    EXPECT_EQ(cryptsdk::GetPubKey(cert.get()), 0);
}
