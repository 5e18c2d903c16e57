// The end of the signing roads: the time-stamp rule and the content file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "signing/signature_output.h"
#include "support/services/fake_tsa.h"
#include "foundation/base64.h"
#include "support/keys/fixtures.h"
#include "signers/timestamp.h"
#include "port/crypto.h"
#include "support/testenv.h"
#include "support/services/test_pki.h"

namespace {

using keystest::Hex;
using keystest::Unhex;

// Tests the last step of signing, where a finished signature gets its time stamp, if any, and is
// written to a content file of fixed size. The environment makes a real PKCS#7 with openssl,
// points the two fake time-stamp libraries at folders of their own, and keeps one parameter block
// for the test to change. The libraries take their answers from files there and record their calls
// beside them, so these files and the parameters have to be set before the write. After it the
// tests read the content file back, cut out the container and compare it, or check that no file
// was written.
struct OutputEnv {
    // Declared first because the members below take their paths from it; being destroyed last, the
    // folder also outlives the settings and environment variables that name it.
    qltest::TestFolder dir;
    qltest::ScopedSettings settings{dir.Path(), {{"SiblingFolder", qltest::OutDir()}, {"TsaDllServer", "tsa.example"}}};
    qltest::ScopedEnv tmp{"TMPDIR", dir.Path()};
    qltest::ScopedEnv tsadll{"QL_FAKE_TSADLL_DIR", dir / "tsadll"};
    qltest::ScopedEnv suresec{"QL_FAKE_SURESECTSA_DIR", dir / "suresec"};
    SignPDFParamEx param{};
    std::string content = dir / "content.txt";
    std::string data = dir / "data.bin";
    std::string container;  // a detached PKCS#7 over `data`, without attributes

    OutputEnv() {
        // With source 0 and no server named, a test that changes neither gets its output without a
        // stamp.
        std::memset(&param, 0, sizeof param);
        qltest::RunCommand("mkdir -p '" + (dir / "tsadll") + "' '" + (dir / "suresec") + "'");
        qltest::WriteFile(data, "the bytes that were signed\n");
        const qltest::TestPki& pki = qltest::SharedPki();
        std::string out = dir / "message.der";
        // The option -noattr puts the signature directly over the data, and -binary keeps the
        // newline from being turned into CR LF. The result is checked with EXPECT because the
        // ASSERT macros return from the function and cannot be used in a constructor.
        EXPECT_EQ(qltest::RunCommand("openssl smime -sign -binary -noattr -md sha1 -outform DER -signer " +
                                     pki.signerCert + " -inkey " + pki.signerKey + " -in '" + data + "' -out '" + out +
                                     "' 2>/dev/null"),
                  0);
        container = qltest::ReadFile(out);
    }
    int WriteContainer(ql::TsadllForm form) {
        // The fields are taken from param at each call, so a change made between two writes takes
        // effect.
        return ql::WriteContainerOutput(ql::TimeStampFields(param), reinterpret_cast<const uint8_t*>(container.data()), container.size(),
                                        form, content.c_str(), ql::GetLogHook());
    }
    // The container in the content file.
    std::string Written() const {
        std::string text = qltest::ReadFile(content);
        // Anything but 12288 characters between angle brackets counts as no container, and the
        // result is empty.
        if (text.size() != 12290 || text.front() != '<' || text.back() != '>') return {};
        std::string der = Unhex(text.substr(1, 8));
        // The zeros after the container cannot be told from data, so its size is read from the DER
        // header: tag, 82, then two length bytes. With 30 82 05 DC the body has 1500 bytes, the
        // whole 1504, and 3008 digits are taken. This form fits bodies from 256 to 65535 bytes.
        size_t len = 4 + (static_cast<unsigned char>(der[2]) << 8 | static_cast<unsigned char>(der[3]));
        return Unhex(text.substr(1, 2 * len));
    }
    bool HasToken(const std::string& der) const {
        std::string printed;
        qltest::WriteFile(dir / "check.der", der);
        qltest::RunCommand("openssl cms -cmsout -print -inform DER -in '" + (dir / "check.der") + "'", &printed);
        // The token is an unsigned attribute, and openssl prints it under this name.
        return printed.find("id-smime-aa-timeStampToken") != std::string::npos;
    }
};

TEST(SignatureOutput, WindowSizeLimits) {
    OutputEnv env;
    // The writer does not need a real container here: with no stamp to add, arbitrary bytes show
    // the size limit.
    std::string fits(6144, '\x5A');
    ASSERT_EQ(ql::WriteContainerOutput(ql::TimeStampFields(env.param), reinterpret_cast<const uint8_t*>(fits.data()), fits.size(),
                                       ql::TsadllForm::Digest, env.content.c_str(), ql::GetLogHook()),
              0);
    // 6144 bytes fill the window exactly: "<", 12288 hexadecimal characters, ">".
    std::string hex;
    for (int i = 0; i < 6144; ++i) hex += "5A";
    EXPECT_EQ(qltest::ReadFile(env.content), "<" + hex + ">");
    std::string tooLong(6145, '\x5A');
    // The file from the successful write has to go, or the check that nothing was written would
    // find it.
    qltest::RunCommand("rm -f '" + env.content + "'");
    EXPECT_EQ(ql::WriteContainerOutput(ql::TimeStampFields(env.param), reinterpret_cast<const uint8_t*>(tooLong.data()), tooLong.size(),
                                       ql::TsadllForm::Digest, env.content.c_str(), ql::GetLogHook()),
              117);
    EXPECT_FALSE(qltest::Exists(env.content));
}

TEST(SignatureOutput, SignInfoDocumentsAsTextOrBase64) {
    OutputEnv env;
    const std::string doc = "<signinfo><signdata>AAEC</signdata><certdata>MIIB</certdata></signinfo>";
    // The first flag asks for the SuresecTSA stamp, the second for Base64 in place of the plain
    // text.
    ASSERT_EQ(ql::WriteSignInfoOutput(ql::TimeStampFields(env.param), doc, false, false, env.content.c_str(), ql::GetLogHook()), 0);
    std::string text = qltest::ReadFile(env.content);
    ASSERT_EQ(text.size(), 12290u);
    EXPECT_EQ(text.substr(0, 1 + doc.size()), "<" + doc);
    ASSERT_EQ(ql::WriteSignInfoOutput(ql::TimeStampFields(env.param), doc, false, true, env.content.c_str(), ql::GetLogHook()), 0);
    std::string b64 = ql::Base64EncodeString(doc);
    // The window holds the Base64 of the whole document, not of its single elements.
    EXPECT_EQ(qltest::ReadFile(env.content).substr(0, 1 + b64.size()), "<" + b64);
}

TEST(SignatureOutput, Rfc3161StampComesFirstAndTheLibraryIsNotAsked) {
    OutputEnv env;
    qltest::FakeTsa tsa(qltest::SharedPki(), false);
    std::snprintf(env.param.szTsaUrl, sizeof env.param.szTsaUrl, "%s", tsa.Url().c_str());
    // Source 4 lets both the RFC 3161 server and the library stamp; a server named in the block
    // goes first.
    env.param.nTimeStampSource = 4;
    ASSERT_EQ(env.WriteContainer(ql::TsadllForm::Digest), 0);
    EXPECT_EQ(tsa.Requests(), 1);
    EXPECT_TRUE(env.HasToken(env.Written()));
    EXPECT_FALSE(qltest::Exists(env.dir / "tsadll/InitEnvironment.calls"));
    // The stamp is added outside the signed data, so the container must still verify against the
    // same file.
    EXPECT_TRUE(keystest::CmsVerifies(env.dir.Path(), env.Written(), qltest::ReadFile(env.data)));

    // Source 1 is the SuresecTSA source: a container gets no stamp at all.
    env.param.nTimeStampSource = 1;
    ASSERT_EQ(env.WriteContainer(ql::TsadllForm::Digest), 0);
    EXPECT_EQ(tsa.Requests(), 1);
    // Byte for byte the openssl output, so the container passes through unchanged when no stamp is
    // added.
    EXPECT_EQ(env.Written(), env.container);
}

TEST(SignatureOutput, TimeStampLibraryStampsAndEachStepHasItsCode) {
    OutputEnv env;
    // No server is named in the block, which leaves the stamp to the library.
    env.param.nTimeStampSource = 4;
    // The library's answer: a reply of the test authority for the SHA-1 of the signature value.
    std::vector<uint8_t> sig;
    // All writes of this test use the same container, so one reply prepared for its signature
    // value fits each of them.
    ASSERT_TRUE(ql::port::MessageSignerSignature(env.container.data(), env.container.size(), sig));
    std::vector<uint8_t> sha1;
    ASSERT_TRUE(ql::port::Digest(ql::port::DigestAlg::Sha1, sig.data(), sig.size(), sha1));
    uint8_t request[ql::kTimeStampReqSize];
    ql::BuildTimeStampReq(sha1.data(), request);
    qltest::FakeTsa tsa(qltest::SharedPki(), false);
    std::string reply = tsa.Respond(std::string(reinterpret_cast<char*>(request), sizeof request));
    qltest::WriteFile(env.dir / "tsadll/CreateTSRequest.out", ql::Base64EncodeString(reply));

    ASSERT_EQ(env.WriteContainer(ql::TsadllForm::Digest), 0);
    EXPECT_TRUE(env.HasToken(env.Written()));
    // The setting gives only a host; 8199 is the port used when none is named.
    EXPECT_EQ(qltest::ReadFile(env.dir / "tsadll/InitEnvironment.calls"), "tsa.example 8199\n");
    // In the Digest form the library is given the SHA-1 of the signature itself, 40 hexadecimal
    // digits, and not a whole request.
    EXPECT_EQ(qltest::ReadFile(env.dir / "tsadll/CreateTSRequest.calls").substr(0, 40), Hex(std::string(sha1.begin(), sha1.end())).substr(0, 40));

    // The road's without the library: no stamp.
    ASSERT_EQ(env.WriteContainer(ql::TsadllForm::None), 0);
    // The library is ready to answer and the source is still 4, so the form alone switches the
    // stamp off.
    EXPECT_EQ(env.Written(), env.container);

    struct Step {
        const char* entry;
        int code;
    } steps[] = {{"InitEnvironment", 1}, {"CreateTSRequest", 2}, {"VerifyTSValidity", 3}, {"GetTSSignInfo", 4}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.entry);
        // The fake entry now answers 9, but the caller gets the number of the step, 1 to 4, so
        // that he can tell which one failed.
        qltest::WriteFile(env.dir / ("tsadll/" + std::string(s.entry) + ".rc"), "9");
        qltest::RunCommand("rm -f '" + env.content + "'");
        EXPECT_EQ(env.WriteContainer(ql::TsadllForm::Digest), s.code);
        EXPECT_FALSE(qltest::Exists(env.content));
        // The failure must be lifted before the next round, which needs the earlier steps to
        // succeed to get as far as its own.
        qltest::RunCommand("rm -f '" + (env.dir / ("tsadll/" + std::string(s.entry) + ".rc")) + "'");
    }
}

TEST(SignatureOutput, SuresecStampAddsThreeElementsAfterSignData) {
    OutputEnv env;
    env.param.nTimeStampSource = 1;
    std::strcpy(env.param.szTsaUrl, "suresec.example");
    std::strcpy(env.param.szUserName, "8080");
    qltest::WriteFile(env.dir / "suresec/GenTokenByPlain.out", "TOKEN");
    qltest::WriteFile(env.dir / "suresec/GetTokenCertificate.out", "CERT");
    qltest::WriteFile(env.dir / "suresec/GetTokenGenerateTime.out", "1798372800");  // 2026-12-27 12:00:00 UTC
    const std::string doc = "<signinfo><signdata>AAEC</signdata><certdata>MIIB</certdata></signinfo>";
    // The flag alone would not stamp: the block must name source 1 as well, with host and port in
    // the two fields above.
    ASSERT_EQ(ql::WriteSignInfoOutput(ql::TimeStampFields(env.param), doc, true, false, env.content.c_str(), ql::GetLogHook()), 0);
    std::string text = qltest::ReadFile(env.content);
    size_t signdata = text.find("</signdata>"), tsadata = text.find("<tsadata>VE9LRU4=</tsadata>"),
           tsatime = text.find("<tsatime>2026-12-27 12:00:00</tsatime>"), tsacert = text.find("<tsacert>Q0VSVA==</tsacert>"),
           certdata = text.find("<certdata>");
    // These come before the comparisons because a missing element has the position npos, the
    // largest value, and could pass as standing after the others.
    ASSERT_NE(tsadata, std::string::npos) << text.substr(0, 300);
    ASSERT_NE(tsatime, std::string::npos) << text.substr(0, 300);
    ASSERT_NE(tsacert, std::string::npos) << text.substr(0, 300);
    EXPECT_LT(signdata, tsadata);
    EXPECT_LT(tsadata, tsatime);
    EXPECT_LT(tsatime, tsacert);
    EXPECT_LT(tsacert, certdata);
    // The host has 15 characters and the port 4; with a space after each that makes 21.
    EXPECT_EQ(qltest::ReadFile(env.dir / "suresec/SetTcpServerInfo.calls").substr(0, 21), "suresec.example 8080 ");

    // A token that cannot be had leaves the document unstamped; the output is still written.
    qltest::WriteFile(env.dir / "suresec/GenTokenByPlain.rc", "3");
    // Unlike a failing step of the other library, which fails the write, this one still answers 0.
    ASSERT_EQ(ql::WriteSignInfoOutput(ql::TimeStampFields(env.param), doc, true, false, env.content.c_str(), ql::GetLogHook()), 0);
    // The stamped text of the first write must be gone, so the file was written anew and not left
    // as it was.
    EXPECT_EQ(qltest::ReadFile(env.content).substr(0, 1 + doc.size()), "<" + doc);
}

}  // namespace
