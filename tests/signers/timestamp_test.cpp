// RFC 3161 stamps against a fake TSA that answers with OpenSSL's TS API: the stamped container as
// the openssl tool sees it, the reply shapes that are accepted, and every fault that must leave
// the message unstamped.
#include "signers/timestamp.h"

#include <gtest/gtest.h>
#include <openssl/pkcs7.h>
#include <openssl/sha.h>
#include <openssl/ts.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "support/services/fake_tsa.h"
#include "signers/pfxsigners.h"
#include "quillora/Quillora.h"
#include "support/testenv.h"
#include "support/services/test_pki.h"

using namespace qltest;

namespace {

// The result is the raw 20 digest bytes, not hexadecimal. It is built with an explicit size
// because a digest may contain zero bytes.
std::string Sha1(const std::string& data) {
    unsigned char md[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(data.data()), data.size(), md);
    return std::string(reinterpret_cast<char*>(md), sizeof md);
}

// Lower-case, two digits a byte, high half first: 0xA9 gives k[10] and k[9], "a9". The loop
// variable is unsigned so that a byte above 0x7F cannot become a negative index.
std::string Hex(const std::string& bytes) {
    static const char* k = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) out += {k[c >> 4], k[c & 15]};
    return out;
}

// The caller owns the result and frees it with PKCS7_free; bytes that do not parse give nullptr.
// d2i_PKCS7 moves the pointer it is given, here a local one, and ignores what follows the
// structure.
PKCS7* Decode(const std::string& der) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    return d2i_PKCS7(nullptr, &p, static_cast<long>(der.size()));
}

// The first signer's signature bytes, "" when the message does not decode. The SHA-1 of these
// bytes is what a time stamp covers, so the tests derive the expected imprint from here. A message
// that decodes must have a signer.
std::string SignatureValue(const std::string& message) {
    PKCS7* p7 = Decode(message);
    if (!p7) return {};
    PKCS7_SIGNER_INFO* si = sk_PKCS7_SIGNER_INFO_value(PKCS7_get_signer_info(p7), 0);
    // Copied before PKCS7_free, since enc_digest belongs to p7.
    std::string out(reinterpret_cast<const char*>(ASN1_STRING_get0_data(si->enc_digest)),
                    ASN1_STRING_length(si->enc_digest));
    PKCS7_free(p7);
    return out;
}

// The id-aa-timeStampToken value of the first signer, "" when there is none.
std::string TokenOf(const std::string& message) {
    PKCS7* p7 = Decode(message);
    if (!p7) return {};
    PKCS7_SIGNER_INFO* si = sk_PKCS7_SIGNER_INFO_value(PKCS7_get_signer_info(p7), 0);
    // PKCS7_get_attribute looks among the unsigned attributes. They lie outside the signed data,
    // which is why a token can be added without breaking the signature.
    ASN1_TYPE* value = PKCS7_get_attribute(si, NID_id_smime_aa_timeStampToken);
    std::string out;
    // For a SEQUENCE, OpenSSL keeps the whole encoding, tag and length included, so the copy is a
    // complete DER token that can go to a file as it is.
    if (value && value->type == V_ASN1_SEQUENCE)
        out.assign(reinterpret_cast<const char*>(value->value.sequence->data), value->value.sequence->length);
    PKCS7_free(p7);
    return out;
}

// The library's own request for a 20-byte digest; a shorter string would be read past its end. The
// same digest gives the same bytes, so tests can compare this with the body the server received.
std::string Request(const std::string& sha1) {
    unsigned char req[ql::kTimeStampReqSize];
    ql::BuildTimeStampReq(reinterpret_cast<const unsigned char*>(sha1.data()), req);
    return std::string(reinterpret_cast<char*>(req), sizeof req);
}

// Each test starts with a freshly signed, unstamped message and its own folders. The order of the
// fields matters: they are built from top to bottom, and tmpdir, settings and data take their
// paths from the folders above them.
class TimeStampTest : public ::testing::Test {
protected:
    TestFolder folder;
    TestFolder tmp;  // the library's temporary folder: reply files must not stay there
    ScopedEnv tmpdir{"TMPDIR", tmp.Path()};
    // By convention "*" turns proxies off for every host, so a proxy set on the test machine does
    // not come between the client and the local server.
    ScopedEnv noProxy{"no_proxy", "*"};
    // The CA file is what lets the https tests accept the fake server's certificate. The
    // one-second limit is the time part of the low-speed rule; ASlowServerIsAbandoned adds the
    // speed.
    ScopedSettings settings{folder.Path(),
                            {{"HttpCaFile", SharedPki().caCert}, {"HttpLowSpeedSeconds", "1"}}};
    std::string data = folder / "prepared.pdf";
    std::string message;

    void SetUp() override {
        const TestPki& pki = SharedPki();
        WriteFile(data, "%PDF-1.4 prepared bytes to be signed\n");
        const std::string out = folder / "message.p7s";
        // The signature is detached, so later checks must pass the data with -content. With
        // -noattr there are no signed attributes and the signature covers the data's digest
        // directly; -binary prevents line-end conversion.
        ASSERT_EQ(
            RunCommand("openssl smime -sign -binary -noattr -md sha1 -outform DER -signer " + pki.signerCert +
                       " -inkey " + pki.signerKey + " -in " + data + " -out " + out + " 2>&1"),
            0);
        message = ReadFile(out);
        ASSERT_FALSE(message.empty());
    }

    // TimeStamp on the test message; the stamped message, or "" when it answered 0 (then the
    // outputs must be as they were).
    std::string Stamp(const std::string& url, const std::string& user = "",
                      const std::string& password = "") {
        // An address that no new buffer can have, because message occupies it. It is only
        // compared, never read through, and shows that a failed call left the output pointer
        // alone; -7 does the same for the length.
        unsigned char* sentinel = reinterpret_cast<unsigned char*>(&message);
        unsigned char* out = sentinel;
        int length = -7;
        int r = ql::TimeStamp(user.c_str(), password.c_str(), url.c_str(),
                              reinterpret_cast<const unsigned char*>(message.data()),
                              static_cast<int>(message.size()), &out, &length);
        if (r != 1) {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(out, sentinel);
            EXPECT_EQ(length, -7);
            return {};
        }
        std::string stamped(reinterpret_cast<char*>(out), static_cast<size_t>(length));
        // On success the buffer is the caller's and came from new[], so it is copied and then
        // released with delete[].
        delete[] out;
        return stamped;
    }

    // Call it after the stamping calls, on success and failure alike: a reply file left behind on
    // any path shows up in the folder that TMPDIR names.
    void ExpectNoFilesLeft() { EXPECT_TRUE(ListFolder(tmp.Path()).empty()); }
};

TEST_F(TimeStampTest, StampsOverHttpAndTheOpensslToolAcceptsTheContainerAndToken) {
    FakeTsa tsa(SharedPki(), false);
    const std::string stamped = Stamp(tsa.Url());
    ASSERT_FALSE(stamped.empty());
    ExpectNoFilesLeft();

    // The stamp covers the signature value, not the document. The server must have received
    // exactly the request built from that digest.
    const std::string digest = Sha1(SignatureValue(message));
    EXPECT_EQ(tsa.LastBody(), Request(digest));
    EXPECT_EQ(tsa.LastContentType(), "application/timestamp-query");

    const std::string stampedFile = folder / "stamped.p7s", tokenFile = folder / "token.der";
    WriteFile(stampedFile, stamped);
    WriteFile(tokenFile, TokenOf(stamped));
    std::string printed;
    ASSERT_EQ(RunCommand("openssl cms -cmsout -print -inform DER -in " + stampedFile, &printed), 0);
    EXPECT_NE(printed.find("id-smime-aa-timeStampToken"), std::string::npos) << printed;
    // The signature itself is untouched and still verifies over the signed bytes.
    EXPECT_EQ(SignatureValue(stamped), SignatureValue(message));
    // -noverify skips only the check of the signer's certificate chain; the signature over the
    // data is still verified.
    EXPECT_EQ(RunCommand("openssl smime -verify -binary -noverify -inform DER -in " + stampedFile +
                         " -content " + data + " -out /dev/null 2>&1"),
              0);
    std::string verified;
    // -token_in says that the file holds a bare token and not a whole reply. The digest is given
    // in hexadecimal, so this proves that the token covers this very signature.
    EXPECT_EQ(RunCommand("openssl ts -verify -token_in -in " + tokenFile + " -digest " + Hex(digest) +
                             " -CAfile " + SharedPki().caCert + " 2>&1",
                         &verified),
              0)
        << verified;
    EXPECT_NE(verified.find("Verification: OK"), std::string::npos) << verified;
}

TEST_F(TimeStampTest, GrantedRepliesOfEveryStatusShapeAreUsed) {
    struct Case {
        TsaAnswer answer;
        std::string text;
    };
    // The status grows with its text. "Operation Okay" has 14 characters: 3 bytes for the status
    // number, 2 + 2 for the headers around the text and 14 for the text make 21. With 200
    // characters the content passes 127 bytes, so its length no longer fits in one byte.
    const Case cases[] = {
        {TsaAnswer::Granted, ""},                        // OpenSSL's bare status: 30 03 02 01 00
        {TsaAnswer::GrantedWithText, "Operation Okay"},  // the 21-byte status
        {TsaAnswer::GrantedWithText, "Operation Okay, stamped by the test TSA"},  // longer
        {TsaAnswer::GrantedWithText, std::string(200, 'k')},                      // a long-form length
        {TsaAnswer::GrantedWithMods, ""},
    };
    FakeTsa tsa(SharedPki(), false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        tsa.Answer(c.answer);
        tsa.StatusText(c.text);
        const std::string stamped = Stamp(tsa.Url());
        ASSERT_FALSE(stamped.empty());
        // A result of 1 alone would not show that a token was added, so the attribute is looked up
        // as well.
        EXPECT_FALSE(TokenOf(stamped).empty());
    }
    ExpectNoFilesLeft();
}

TEST_F(TimeStampTest, AnyFaultOfTheServerOrTheReplyLeavesTheMessageUnstamped) {
    const TsaAnswer faults[] = {TsaAnswer::Rejected, TsaAnswer::WrongImprint, TsaAnswer::WrongNonce,
                                TsaAnswer::NoNonce,  TsaAnswer::BadSignature, TsaAnswer::Garbage,
                                TsaAnswer::Empty,    TsaAnswer::ServerError};
    FakeTsa tsa(SharedPki(), false);
    for (TsaAnswer fault : faults) {
        SCOPED_TRACE(static_cast<int>(fault));
        tsa.Answer(fault);
        EXPECT_EQ(Stamp(tsa.Url()), "");
    }
    // One request for each of the eight faults: every one reached the server, and none was tried
    // again.
    EXPECT_EQ(tsa.Requests(), 8);
    ExpectNoFilesLeft();
}

TEST_F(TimeStampTest, HttpsTsaIsUsedOnlyWithACertificateOfATrustedCa) {
    {
        FakeTsa tsa(SharedPki(), true);
        EXPECT_FALSE(Stamp(tsa.Url()).empty());
        EXPECT_EQ(tsa.LastContentType(), "");  // the https road sends no Content-Type
    }
    {
        FakeTsa tsa(SharedPki(), true, SharedPki().untrustedCert, SharedPki().untrustedKey);
        EXPECT_EQ(Stamp(tsa.Url()), "");
        // The connection is refused during the TLS handshake, so the request never reaches a
        // server with an untrusted certificate.
        EXPECT_EQ(tsa.Requests(), 0);
    }
    ExpectNoFilesLeft();
}

TEST_F(TimeStampTest, ABasicAuthChallengeIsAnsweredWithTheTsaCredentials) {
    FakeTsa tsa(SharedPki(), false);
    tsa.RequireBasicAuth("tsauser", "tsa pass");
    EXPECT_FALSE(Stamp(tsa.Url(), "tsauser", "tsa pass").empty());
    // Missing and wrong credentials end like any other fault: result 0 and untouched outputs,
    // which Stamp checks.
    EXPECT_EQ(Stamp(tsa.Url()), "");
    EXPECT_EQ(Stamp(tsa.Url(), "tsauser", "wrong"), "");
    ExpectNoFilesLeft();
}

TEST_F(TimeStampTest, ASlowServerIsAbandoned) {
    FakeTsa tsa(SharedPki(), false);
    tsa.Answer(TsaAnswer::Stall);
    // Below 1000 bytes/s for 1 s (the speed is averaged over a few seconds, so a limit well
    // above the request's size ends the wait soon).
    settings.Set("HttpLowSpeedBytesPerSecond", "1000");
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Stamp(tsa.Url()), "");
    // The bound is loose enough for a slow machine but still catches a wait that the low-speed
    // rule did not end.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
    ExpectNoFilesLeft();
}

TEST_F(TimeStampTest, OtherSchemesAndMessagesWithoutASignerFailAtOnce) {
    FakeTsa tsa(SharedPki(), false);
    std::string url = tsa.Url();
    EXPECT_EQ(Stamp("ftp" + url.substr(4)), "");
    EXPECT_EQ(Stamp("see " + url), "");
    // Stamp sends whatever message holds. The URL is good this time, so the failure comes from the
    // message, and the count of 0 shows that it is found before anything is sent.
    message = "not a PKCS#7 message";
    EXPECT_EQ(Stamp(url), "");
    EXPECT_EQ(tsa.Requests(), 0);
    ExpectNoFilesLeft();
}

TEST_F(TimeStampTest, TimeStampFromResponseChecksTheReplyAgainstTheSignature) {
    FakeTsa tsa(SharedPki(), false);
    // Runs the reply check without HTTP. out starts as null, so the delete[] is harmless when a
    // refused reply leaves it unset.
    auto fromResponse = [&](const std::string& reply) {
        unsigned char* out = nullptr;
        int length = 0;
        int r = ql::TimeStampFromResponse(
            static_cast<int>(reply.size()), reinterpret_cast<const unsigned char*>(message.data()),
            static_cast<int>(message.size()), reinterpret_cast<const unsigned char*>(reply.data()), &out,
            &length);
        std::string stamped;
        if (r == 1) stamped.assign(reinterpret_cast<char*>(out), static_cast<size_t>(length));
        delete[] out;
        return stamped;
    };
    const std::string good = tsa.Respond(Request(Sha1(SignatureValue(message))));
    const std::string stamped = fromResponse(good);
    ASSERT_FALSE(stamped.empty());
    EXPECT_FALSE(TokenOf(stamped).empty());
    // A valid, granted reply, but for another digest: it must not be attached to this signature.
    EXPECT_EQ(fromResponse(tsa.Respond(Request(Sha1("other data")))), "");
    // One byte short, so the outer length promises more than is there.
    EXPECT_EQ(fromResponse(good.substr(0, good.size() - 1)), "");
    EXPECT_EQ(fromResponse("garbage"), "");
}

TEST_F(TimeStampTest, VerifyTimeStampTokenCopiesTheImprintOfAVerifiedToken) {
    FakeTsa tsa(SharedPki(), false);
    const std::string digest = Sha1("some data");
    const std::string reply = tsa.Respond(Request(digest));
    // The token is what follows the status in the reply (OpenSSL's status is 5 bytes).
    ASSERT_EQ(reply.substr(4, 5), std::string("\x30\x03\x02\x01\x00", 5));
    // 4 bytes of outer header and 5 of status put the token at offset 9. The assertion above
    // guards this: another status length would shift the cut.
    std::string token = reply.substr(9);
    unsigned char imprint[20] = {};
    ASSERT_EQ(ql::VerifyTimeStampToken(imprint, static_cast<int>(token.size()),
                                       reinterpret_cast<const unsigned char*>(token.data())),
              1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(imprint), 20), digest);
    // Flipping one bit of a value leaves the lengths intact, so the token still parses and fails
    // only when its signature is verified.
    token[token.size() - 2] = static_cast<char>(token[token.size() - 2] ^ 0x01);  // inside the signature
    // The 7 is a marker: a refused token must not write to the caller's imprint buffer.
    unsigned char untouched[20] = {7};
    EXPECT_EQ(ql::VerifyTimeStampToken(untouched, static_cast<int>(token.size()),
                                       reinterpret_cast<const unsigned char*>(token.data())),
              0);
    EXPECT_EQ(untouched[0], 7);
}

TEST_F(TimeStampTest, CalcTimeStampAnswersTheVerifiedImprint) {
    FakeTsa tsa(SharedPki(), false);
    unsigned char imprint[20] = {};
    int length = -1;
    // There is no message here: the call has the fixed text "TimeStamp" stamped and hands back the
    // imprint found in the verified token.
    ASSERT_EQ(VN_SignPDF_New_CalcTimeStamp(tsa.Url().c_str(), "", "", imprint, &length), 1);
    EXPECT_EQ(length, 20);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(imprint), 20), Sha1("TimeStamp"));
    EXPECT_EQ(tsa.LastBody(), Request(Sha1("TimeStamp")));

    for (TsaAnswer fault : {TsaAnswer::Rejected, TsaAnswer::WrongImprint, TsaAnswer::Garbage}) {
        tsa.Answer(fault);
        length = -1;
        EXPECT_EQ(VN_SignPDF_New_CalcTimeStamp(tsa.Url().c_str(), "", "", imprint, &length), 0);
        // The length therefore does not tell success from failure; only the result does. It keeps
        // its -1 when there was no reply to read, as the next loop shows.
        EXPECT_EQ(length, 20);  // a non-empty reply was read
    }
    for (TsaAnswer fault : {TsaAnswer::Empty, TsaAnswer::ServerError}) {
        tsa.Answer(fault);
        length = -1;
        EXPECT_EQ(VN_SignPDF_New_CalcTimeStamp(tsa.Url().c_str(), "", "", imprint, &length), 0);
        EXPECT_EQ(length, -1);
    }
    length = -1;
    EXPECT_EQ(VN_SignPDF_New_CalcTimeStamp("http://127.0.0.1:1/tsa", "", "", imprint, &length), 0);
    // Null arguments are answered with 0. The -1 checked next is still the one set before the
    // unreachable server was tried.
    EXPECT_EQ(VN_SignPDF_New_CalcTimeStamp(nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(length, -1);
    ExpectNoFilesLeft();
}

// The whole road in one test: PFX, signature, https server with a password, and the padded
// hexadecimal text, which is then taken apart again for the openssl tool.
TEST_F(TimeStampTest, ASignerWithATsaUrlWritesAStampedSignatureContents) {
    const TestPki& pki = SharedPki();
    const std::string pfx = folder / "signer.pfx", content = folder / "content.txt";
    ASSERT_EQ(RunCommand("openssl pkcs12 -export -inkey " + pki.signerKey + " -in " + pki.signerCert +
                         " -passout pass:123456 -out " + pfx + " 2>&1"),
              0);
    FakeTsa tsa(pki, true);
    tsa.RequireBasicAuth("tsauser", "tsapass");
    // Zeroed, so the signature mode is 0 and the whole file is signed; that is why the
    // verification below can use data as the content.
    SignPDFParamEx param{};
    std::snprintf(param.szTsaUrl, sizeof param.szTsaUrl, "%s", tsa.Url().c_str());
    std::snprintf(param.szUserName, sizeof param.szUserName, "tsauser");
    std::snprintf(param.szTsaPassword, sizeof param.szTsaPassword, "tsapass");
    const ql::SignRequest request(param, nullptr, 0);
    ASSERT_EQ(ql::SignByPfxPathPassword({data.c_str(), content.c_str(), &request, 0}, pfx.c_str(), "123456"), 0);
    // SignatureContents: "<", upper-case hexadecimal of the DER, "0" fill, ">".
    const std::string text = ReadFile(content);
    // Two brackets and 12288 digits, which is room for 6144 bytes of DER. The size is fixed,
    // however long the signature is.
    ASSERT_EQ(text.size(), 12290u);
    std::string der;
    // Starts after "<" and takes digits in pairs. The last pair is at 12287 and 12288, so the ">"
    // at 12289 is never converted.
    for (size_t i = 1; i + 1 < text.size(); i += 2)
        der += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    PKCS7* p7 = d2i_PKCS7(nullptr, &p, static_cast<long>(der.size()));
    ASSERT_NE(p7, nullptr);
    // The "0" fill has become zero bytes behind the DER. d2i_PKCS7 left p at the end of the
    // structure, so the distance from the start is the true length and the fill is cut off.
    der.resize(static_cast<size_t>(p - reinterpret_cast<const unsigned char*>(der.data())));
    PKCS7_free(p7);

    const std::string token = TokenOf(der);
    ASSERT_FALSE(token.empty());
    const std::string containerFile = folder / "container.p7s", tokenFile = folder / "token.der";
    WriteFile(containerFile, der);
    WriteFile(tokenFile, token);
    EXPECT_EQ(RunCommand("openssl smime -verify -binary -noverify -inform DER -in " + containerFile +
                         " -content " + data + " -out /dev/null 2>&1"),
              0);
    EXPECT_EQ(RunCommand("openssl ts -verify -token_in -in " + tokenFile + " -digest " +
                         Hex(Sha1(SignatureValue(der))) + " -CAfile " + pki.caCert + " >/dev/null 2>&1"),
              0);
    ExpectNoFilesLeft();
}

TEST(TimeStampReq, IsTheFixed46ByteRequestWithNonce100) {
    const std::string digest = Sha1("abc");
    const std::string req = Request(digest);
    // 20 fixed bytes, the 20 of the digest and 6 more make the 46. The sizes are given because the
    // first part contains a zero byte, which would otherwise end the string early.
    const std::string expected =
        std::string(
            "\x30\x2C\x02\x01\x01\x30\x21\x30\x09\x06\x05\x2B\x0E\x03\x02\x1A\x05\x00"
            "\x04\x14",
            20) +
        digest + std::string("\x02\x01\x64\x01\x01\xFF", 6);
    EXPECT_EQ(req, expected);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(req.data());
    // OpenSSL reads the same bytes independently, so the layout is checked by meaning too. The
    // certificate flag asks the server to put its certificate into the token.
    TS_REQ* parsed = d2i_TS_REQ(nullptr, &p, static_cast<long>(req.size()));
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(TS_REQ_get_version(parsed), 1);
    EXPECT_EQ(ASN1_INTEGER_get(TS_REQ_get_nonce(parsed)), 100);
    EXPECT_EQ(TS_REQ_get_cert_req(parsed), 1);
    EXPECT_EQ(TS_REQ_get_policy_id(parsed), nullptr);
    TS_REQ_free(parsed);
}

TEST(ConvertTSResponse, MovesTheTokenToByte27OrRefuses) {
    struct Case {
        unsigned char s;
        int result;
    };
    // s is the status length, and the token starts at 6 + s. With 21 it is already at byte 27 and
    // the answer is 2; 22 and more, including the long-form markers 0x81 and 0x82, are refused
    // with 3.
    for (Case c : {Case{3, 0}, Case{20, 0}, Case{21, 2}, Case{22, 3}, Case{0x81, 3}, Case{0x82, 3}}) {
        SCOPED_TRACE(static_cast<int>(c.s));
        std::string reply =
            std::string("\x30\x82\x01\x00\x30", 5) + static_cast<char>(c.s) + std::string(40, 'T');
        // A shorter status makes the result longer than the reply, by 21 - 3 = 18 bytes at most
        // here, so the 50 spare bytes are enough.
        std::vector<unsigned char> dest(reply.size() + 50, 0);
        int length = -1;
        EXPECT_EQ(ql::ConvertTSResponse(static_cast<int>(reply.size()), dest.data(),
                                        reinterpret_cast<const unsigned char*>(reply.data()), &length),
                  c.result);
        if (c.result == 0) {
            // The reply has 46 bytes. With s = 3 the length becomes 46 - 3 + 21 = 64, with s = 20
            // it becomes 47.
            EXPECT_EQ(length, static_cast<int>(reply.size()) - c.s + 21);
            EXPECT_EQ(dest[27], reply[6 + c.s]);
        }
    }
    int length = -1;
    unsigned char dest[64];
    // Three bytes end before the status length at byte 5, so the reply is refused.
    EXPECT_EQ(ql::ConvertTSResponse(3, dest, reinterpret_cast<const unsigned char*>("\x30\x82\x01"), &length),
              3);
}

}  // namespace
