// Created-certificate signing: the export, the validity rule, and SignatureContents of a prepared
// file, each checked with the openssl tool.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "signers/createcert.h"
#include "port/crypto.h"
#include "quillora/Quillora.h"
#include "support/testenv.h"

using qltest::RunCommand;
using qltest::ScopedEnv;
using qltest::ScopedSettings;
using qltest::TestFolder;

namespace {

// Tests signing with created certificates by handing the results to the openssl tool, so the
// library is not its own judge. The export is called twice, once for the size and once to fill the
// buffer, and returns a bare DER message. SignByCreatedCert instead writes a hex text to a
// contents file, which is cut back to its DER message before it takes the same verification. The
// tests share a fixture whose temporary folder also serves as TMPDIR and settings folder. The
// time-stamp tests go through the library steps and expect a code and no contents file when one
// fails.
time_t Utc(int y, int mo, int d, int h = 12, int mi = 0, int s = 0) {
    struct tm t {};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    return timegm(&t);
}

// The DER message inside a SignatureContents text.
std::string DerOfContents(const std::string& contents) {
    std::string der;
    // Skips the opening '<' and stops before the closing '>'. For 12290 characters the last pair
    // starts at index 12287, which makes 6144 bytes, padding included.
    for (size_t i = 1; i + 1 < contents.size() - 1; i += 2) {
        der += static_cast<char>(std::stoi(contents.substr(i, 2), nullptr, 16));
    }
    if (der.size() < 4) return {};
    // The DER header tells where the message ends and the padding begins. 0x82 means that two
    // length bytes follow: 30 82 05 DC gives 4 + 1500 = 1504 bytes. Another length form yields an
    // empty string, which then fails verification.
    size_t len = static_cast<unsigned char>(der[1]) == 0x82
                     ? 4 + (static_cast<unsigned char>(der[2]) << 8 | static_cast<unsigned char>(der[3]))
                     : 0;
    return der.substr(0, len);
}

class CreatedCert : public ::testing::Test {
protected:
    // Uses EXPECT rather than ASSERT because a fatal assertion needs a function returning void; a
    // failed call is therefore reported and the helper carries on.
    std::string SignOut(const std::string& name, const std::string& data) {
        int len = 0;
        auto bytes = reinterpret_cast<const unsigned char*>(data.data());
        EXPECT_EQ(VN_SignPDF_New_SignPDFMessageByCreateCertOut(name.c_str(), bytes, static_cast<int>(data.size()),
                                                               nullptr, &len),
                  0);
        std::vector<unsigned char> buffer(static_cast<size_t>(len));
        int queried = len;
        // len goes in as the buffer's capacity and comes back as the number of bytes written, so
        // the queried size is kept aside for the comparison.
        EXPECT_EQ(VN_SignPDF_New_SignPDFMessageByCreateCertOut(name.c_str(), bytes, static_cast<int>(data.size()),
                                                               buffer.data(), &len),
                  0);
        // The filling call signs with another certificate: never more than the query said.
        EXPECT_LE(len, queried);
        // The two calls make different certificates, so their messages may differ slightly in
        // length. After a query of 1500, anything from 1484 to 1500 passes.
        EXPECT_GE(len, queried - 16);
        return std::string(buffer.begin(), buffer.begin() + len);
    }
    // -noverify skips the certificate chain, which a self-signed certificate could not pass, but
    // signature and digest are still checked. -binary keeps openssl from converting line ends in
    // the content. The files are overwritten by each call.
    bool Verifies(const std::string& message, const std::string& content) {
        qltest::WriteFile(folder / "msg.p7", message);
        qltest::WriteFile(folder / "content.bin", content);
        return RunCommand("openssl cms -verify -binary -noverify -inform DER -in '" + folder / "msg.p7" +
                          "' -content '" + folder / "content.bin" + "' -out /dev/null 2>/dev/null") == 0;
    }
    // RFC2253 printing reverses the stored order of the name parts, so a CN stored first is
    // printed last. The exit code is not looked at; a failure shows up as text that a caller does
    // not find.
    std::string CertText(const std::string& message) {
        qltest::WriteFile(folder / "msg.p7", message);
        std::string text;
        RunCommand("openssl pkcs7 -inform DER -print_certs -in '" + folder / "msg.p7" +
                       "' | openssl x509 -noout -text -nameopt RFC2253",
                   &text);
        return text;
    }

    // Has to stay above the two members below, which take its path when they are built. They are
    // also destroyed before it, so the folder outlasts its users.
    TestFolder folder;
    ScopedEnv tmp{"TMPDIR", folder.Path()};
    ScopedSettings settings{folder.Path()};
};

TEST_F(CreatedCert, ExportSignsWithANewOneYearRsa2048Certificate) {
    std::string data = "bytes to be signed by a certificate made for them";
    std::string first = SignOut("Zhang San", data);
    std::string second = SignOut("Zhang San", data);
    EXPECT_NE(first, second);  // a new key and certificate each time
    EXPECT_TRUE(Verifies(first, data));
    EXPECT_TRUE(Verifies(second, data));
    // One extra byte has to break the signature, which shows that the verification really covers
    // the content.
    EXPECT_FALSE(Verifies(first, data + "x"));
    std::string text = CertText(first);
    EXPECT_NE(text.find("Subject: CN=Zhang San"), std::string::npos) << text;
    EXPECT_NE(text.find("Issuer: CN=Zhang San"), std::string::npos);
    EXPECT_NE(text.find("Public-Key: (2048 bit)"), std::string::npos);
    // An absence proves something only because the searches above have already found text in the
    // same output.
    EXPECT_EQ(text.find("X509v3 extensions"), std::string::npos);
    // Valid one year.
    time_t now = time(nullptr);
    struct tm t {};
    gmtime_r(&now, &t);
    // tm_year counts from 1900, so a run in 2026 looks for "2027 GMT". Only the year is compared
    // here; the exact rule has its own test below.
    EXPECT_NE(text.find(std::to_string(t.tm_year + 1900 + 1) + " GMT"), std::string::npos) << text;
    // The message: sha1 digest, the created certificate only, no signed attributes.
    qltest::WriteFile(folder / "msg.p7", first);
    std::string parsed;
    RunCommand("openssl cms -cmsout -print -inform DER -in '" + folder / "msg.p7" + "'", &parsed);
    // The line break and the ten spaces belong to openssl's print layout and are matched
    // literally.
    EXPECT_NE(parsed.find("signedAttrs:\n          <ABSENT>"), std::string::npos) << parsed;
}

TEST_F(CreatedCert, SemicolonsSeparateNamePartsAndLongNamesAreRefused) {
    std::string text = CertText(SignOut("Li Si;OU=Sales;O=Example Co", "data"));
    // The first part has no key and becomes the CN. The parts are stored in the order given, and
    // the RFC2253 print turns them round.
    EXPECT_NE(text.find("Subject: O=Example Co,OU=Sales,CN=Li Si"), std::string::npos) << text;
    int len = 0;
    std::string longName(125, 'a');
    auto data = reinterpret_cast<const unsigned char*>("data");
    EXPECT_EQ(VN_SignPDF_New_SignPDFMessageByCreateCertOut(longName.c_str(), data, 4, nullptr, &len), 4);
    longName.resize(124);  // the longest name allowed: beyond the 64 characters of the text forms
    EXPECT_EQ(VN_SignPDF_New_SignPDFMessageByCreateCertOut(longName.c_str(), data, 4, nullptr, &len), 0);
    longName.resize(60);
    EXPECT_EQ(VN_SignPDF_New_SignPDFMessageByCreateCertOut(longName.c_str(), data, 4, nullptr, &len), 0);
    // A later part without '=' makes the whole name invalid, with the same code as a name that is
    // too long or null.
    EXPECT_EQ(VN_SignPDF_New_SignPDFMessageByCreateCertOut("A;no part", data, 4, nullptr, &len), 4);
    EXPECT_EQ(VN_SignPDF_New_SignPDFMessageByCreateCertOut(nullptr, data, 4, nullptr, &len), 4);
    // A buffer is filled only up to the size the query reported.
    EXPECT_EQ(ql::CreateCertAndSignMessage(reinterpret_cast<uint8_t*>(longName.data()), &(len = 10), "A", data, 4), 0);
}

TEST_F(CreatedCert, EndOfValidityMovesFrom29FebruaryTo1February) {
    // The year goes up by one and the time of day stays. 29 February 2029 does not exist, and the
    // result is set to the first of February; leaving the date to timegm would give 1 March and
    // fail here.
    EXPECT_EQ(ql::CreatedCertificateEnd(Utc(2028, 2, 29, 10, 20, 30)), Utc(2029, 2, 1, 10, 20, 30));
    EXPECT_EQ(ql::CreatedCertificateEnd(Utc(2027, 2, 28)), Utc(2028, 2, 28));
    EXPECT_EQ(ql::CreatedCertificateEnd(Utc(2026, 12, 31, 23, 59, 59)), Utc(2027, 12, 31, 23, 59, 59));
}

TEST_F(CreatedCert, PreparedFileIsSignedByModeIntoSignatureContents) {
    std::string prepared(5000, 'p');
    for (size_t i = 0; i < prepared.size(); ++i) prepared[i] = static_cast<char>('a' + i % 26);
    qltest::WriteFile(folder / "prepared.pdf", prepared);
    auto keyCert = ql::port::CreateSelfSignedCertificate("CN=Key Holder", time(nullptr), time(nullptr) + 86400);
    ASSERT_NE(keyCert, nullptr);
    std::string sha1OfFirst;
    // The expected digest comes from the openssl tool, not from the library under test.
    RunCommand("head -c 1000 '" + folder / "prepared.pdf" + "' | openssl sha1 -binary", &sha1OfFirst);
    struct Case {
        int mode;
        // Mode 0 signs the whole file, mode 1 the first 1000 bytes, and mode 2 the 20 raw SHA-1
        // bytes of those 1000 as its content. An unlisted mode such as 7 behaves like 0. The
        // length 1000 is passed in all four cases, so modes 0 and 7 also show that they ignore it.
        std::string content;
    } cases[] = {{0, prepared}, {1, prepared.substr(0, 1000)}, {2, sha1OfFirst}, {7, prepared}};
    for (const Case& c : cases) {
        SignPDFParamEx param {};
        param.nSignatureMode = c.mode;
        std::string contentFile = folder / ("contents" + std::to_string(c.mode));
        std::string preparedPath = folder / "prepared.pdf";
        const ql::SignRequest request(param, nullptr, 1000);
        ASSERT_EQ(ql::SignByCreatedCert(request, contentFile.c_str(), keyCert, preparedPath.c_str()), 0);
        std::string contents = qltest::ReadFile(contentFile);
        // Two brackets and 2 * 6144 hex digits: the size is fixed, however long the message is.
        ASSERT_EQ(contents.size(), 12290u);
        EXPECT_EQ(contents.front(), '<');
        EXPECT_EQ(contents.back(), '>');
        std::string der = DerOfContents(contents);
        EXPECT_TRUE(Verifies(der, c.content)) << "mode " << c.mode;
        EXPECT_NE(CertText(der).find("Subject: CN=Key Holder"), std::string::npos);
    }
    SignPDFParamEx param {};
    param.nSignatureMode = 1;
    std::string contentFile = folder / "beyond", preparedPath = folder / "prepared.pdf";
    // 6000 bytes are asked of a file of 5000. The request is refused rather than cut to the file's
    // end, and no contents file appears.
    const ql::SignRequest beyond(param, nullptr, 6000);
    EXPECT_EQ(ql::SignByCreatedCert(beyond, contentFile.c_str(), keyCert, preparedPath.c_str()), 6);
    EXPECT_FALSE(qltest::Exists(contentFile));
}

TEST_F(CreatedCert, TimeStampLibraryRoadFailsWithoutTheLibrary) {
    qltest::WriteFile(folder / "prepared.pdf", "prepared bytes");
    settings.Set("SystemLibrarySearch", "0");
    auto keyCert = ql::port::CreateSelfSignedCertificate("CN=Key Holder", time(nullptr), time(nullptr) + 86400);
    SignPDFParamEx param {};
    // Source 4 selects the road through the time-stamp library.
    param.nTimeStampSource = 4;
    std::string contentFile = folder / "contents", preparedPath = folder / "prepared.pdf";
    const ql::SignRequest request(param, nullptr, 0);
    EXPECT_EQ(ql::SignByCreatedCert(request, contentFile.c_str(), keyCert, preparedPath.c_str()), 1);
    EXPECT_FALSE(qltest::Exists(contentFile));  // no SignatureContents after a failed library step
}

TEST_F(CreatedCert, TimeStampLibraryStepsAnswerTheirCodes) {
    qltest::WriteFile(folder / "prepared.pdf", "prepared bytes");
    std::filesystem::create_directories(folder / "tsadll");
    // The fake library is steered through files in this folder: a .rc file forces a step's return
    // value, a .out file supplies its output, and a .calls file records its arguments.
    ScopedEnv control("QL_FAKE_TSADLL_DIR", folder / "tsadll");
    settings.Set("SiblingFolder", qltest::OutDir());
    // No port is given; the recorded call below must show 8199 beside the host.
    settings.Set("TsaDllServer", "tsa.example");
    auto keyCert = ql::port::CreateSelfSignedCertificate("CN=Key Holder", time(nullptr), time(nullptr) + 86400);
    SignPDFParamEx param {};
    param.nTimeStampSource = 4;
    std::string contentFile = folder / "contents", preparedPath = folder / "prepared.pdf";
    struct Case {
        const char* entry;  // forced to fail; null: every step answers, the reply is no TimeStampResp
        int answer;
    } cases[] = {{"InitEnvironment", 1}, {"CreateTSRequest", 2}, {"VerifyTSValidity", 3}, {"GetTSSignInfo", 4},
                 {nullptr, 4}};
    qltest::WriteFile(folder / "tsadll/CreateTSRequest.out", "bm90IGEgcmVwbHk=");
    for (const Case& c : cases) {
        // Clears what the previous case left, so that no more than one step is forced to fail.
        for (const char* e : {"InitEnvironment", "CreateTSRequest", "VerifyTSValidity", "GetTSSignInfo"}) {
            std::filesystem::remove(folder / ("tsadll/" + std::string(e) + ".rc"));
        }
        // The 9 must not come through: the caller gets the code of the step that failed, 1 to 4.
        // An unreadable reply shares code 4 with GetTSSignInfo.
        if (c.entry) qltest::WriteFile(folder / ("tsadll/" + std::string(c.entry) + ".rc"), "9");
        const ql::SignRequest request(param, nullptr, 0);
        EXPECT_EQ(ql::SignByCreatedCert(request, contentFile.c_str(), keyCert, preparedPath.c_str()), c.answer)
            << (c.entry ? c.entry : "reply");
        EXPECT_FALSE(qltest::Exists(contentFile));
    }
    std::string init = qltest::ReadFile(folder / "tsadll/InitEnvironment.calls");
    EXPECT_NE(init.find("tsa.example 8199"), std::string::npos) << init;
    std::string request = qltest::ReadFile(folder / "tsadll/CreateTSRequest.calls");
    EXPECT_NE(request.find(" 0 1 0"), std::string::npos) << request;
    EXPECT_EQ(request.find(' '), 40u);  // the 20-byte SHA-1 of the signature value
}

}  // namespace
