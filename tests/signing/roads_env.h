// The signer's world for the road tests: folder, settings, the cipher, driver and time-stamp
// library fakes, an RSA signer in the driver and the "MY" store, a prepared file, the option
// document, and readings of the content file the signer writes.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "certs/keyfixtures.h"
#include "foundation/base64.h"
#include "foundation/options.h"
#include "oldapi/globalparam.h"
#include "port/crypto.h"
#include "signing/signer.h"
#include "support/keys/fixtures.h"
#include "support/testenv.h"

namespace roadstest {

using keystest::Hex;
using keystest::Unhex;

// The same name goes to the driver fixture and to the library's project setting; the two have to
// agree.
inline const char kProject[] = "DigestRoadProject";
inline const char kPin[] = "1234";
inline const char kDigestInfoPrefix[] = "3021300906052B0E03021A05000414";

// Returns the 20 raw bytes, not hexadecimal text. A failed digest is reported but does not stop
// the test, and the caller then goes on with what was returned.
inline std::string Sha1(const std::string& bytes) {
    std::vector<uint8_t> d;
    EXPECT_TRUE(ql::port::Digest(ql::port::DigestAlg::Sha1, bytes.data(), bytes.size(), d));
    return std::string(d.begin(), d.end());
}

// Each input character is replaced once, so the ampersands brought in by the replacements are not
// escaped again.
inline std::string XmlEscaped(const std::string& text) {
    std::string out;
    for (char ch : text) out += ch == '<' ? "&lt;" : ch == '>' ? "&gt;" : ch == '&' ? "&amp;" : std::string(1, ch);
    return out;
}

// A multi-file list with one entry: the hash value and the signature text it holds.
inline std::string OneEntryList(const std::string& hash, const std::string& signData) {
    // Base64 is applied three times: to the raw hash inside the entry, to the entry inside the
    // file element, and to the whole list.
    std::string entry = "<HashParams><hashvalue>" + ql::Base64EncodeString(hash) + "</hashvalue><filelen>3000</filelen>"
                        "<signdata>" + XmlEscaped(signData) + "</signdata></HashParams>";
    return ql::Base64EncodeString("<files><file>" + ql::Base64EncodeString(entry) + "</file></files>");
}

// Returns the path unchanged, trailing slash included, so a folder can be created inside a member
// initialiser. An existing folder is no error.
inline std::string MadeFolder(const std::string& path) {
    std::filesystem::create_directories(path);
    return path;
}

// Members are built in the order written and destroyed in reverse, so dir comes first and outlives
// the settings and environment variables that point into it.
struct RoadsEnv {
    qltest::TestFolder dir;
    std::string tmpFolder = MadeFolder(dir / "tmp/");
    qltest::ScopedEnv tmp{"TMPDIR", tmpFolder};
    qltest::ScopedSettings settings{dir.Path(),
                                    {{"SiblingFolder", qltest::OutDir()},
                                     {"CertStoreFolder", dir / "MY"},
                                     {"TsaDllServer", "tsa.example"}}};
    qltest::ScopedEnv cipher{"QL_FAKE_ZUVERUVIVO_DIR", dir / "cipher"};
    qltest::ScopedEnv tsadll{"QL_FAKE_TSADLL_DIR", dir / "tsadll"};
    qltest::ScopedEnv suresec{"QL_FAKE_SURESECTSA_DIR", dir / "suresec"};
    certtest::DriverFixture driver{dir.Path(), kProject};
    certtest::KeyPair signer;
    ql::port::CertContextPtr cert;
    SignPDFParamEx param{};
    std::string prepared = dir / "prepared.pdf";
    std::string preparedBytes;
    std::string content = dir / "content.txt";
    ql::port::Markup options;

    RoadsEnv() {
        VN_SetRYProjectName_Quillora(kProject);
        // The folder comes from the driver fixture, so it is set here, after that member exists,
        // and not in the settings' initial list.
        settings.Set("SystemFolder", driver.SystemFolder());
        std::snprintf(ql::OldApi().modulePath, sizeof ql::OldApi().modulePath, "%slibQuillora.so",
                      qltest::OutDir().c_str());
        std::memset(&param, 0, sizeof param);
        // The folders have to exist before the key pair is copied into "MY" below; copy_file does
        // not create them.
        for (const char* sub : {"MY", "cipher", "tsadll", "suresec"}) std::filesystem::create_directories(dir / sub);
        // The driver and the store receive this one pair, so a signature from either can be
        // checked against the same certificate.
        signer = certtest::MakeRsaKeyPair(dir.Path(), "signer", "Road Signer");
        driver.Set("key", signer.keyPath);
        driver.Set("cert", signer.certPath);
        driver.Set("data", dir / "driver.data");
        std::filesystem::copy_file(signer.certPath, dir / "MY/signer.pem");
        std::filesystem::copy_file(signer.keyPath, dir / "MY/signer.key");
        cert = ql::port::CertContext::FromPemOrDer(qltest::ReadFile(signer.certPath));
        preparedBytes = "%PDF-1.4\r\n";
        // The loop stops at the first size of 5000 or more, so the ranges of 2500 and 3000 bytes
        // used by the tests end inside the file. The numbered lines make the parts differ.
        for (int i = 0; preparedBytes.size() < 5000; ++i) preparedBytes += "object " + std::to_string(i) + "\r\n";
        qltest::WriteFile(prepared, preparedBytes);
        Options("<Params/>");
    }
    // The project name is held outside this object, so it is reset for the next test.
    ~RoadsEnv() { VN_SetRYProjectName_Quillora(nullptr); }

    // A failed ASSERT leaves only this function; the calling test goes on with whatever was
    // parsed.
    void Options(const std::string& xml) { ASSERT_TRUE(ql::ParseSignOptions(options, xml.c_str())); }
    // The old window and driver record are deleted first, so later readings belong to this call.
    // Changes are written back even when signing fails, and param keeps them for the next call, so
    // callers set the fields they depend on each time.
    int Sign(int isDemo, int mode, int length = 0, const char* pin = kPin) {
        param.nIsDemo = isDemo;
        param.nSignatureMode = mode;
        std::filesystem::remove(content);
        std::filesystem::remove(dir / "driver.data");
        ql::SignRequest request(param, pin, length);
        const int rc = ql::SignPrepared(request, cert, content.c_str(), options, prepared.c_str());
        ql::WriteBackChanges(request, param);
        return rc;
    }
    // The signed range of a call (the whole file in mode 0) and its SHA-1, D1.
    std::string Range(int mode, int length) const {
        // In mode 1 a length beyond the end gives the file up to its end, as substr limits the
        // count.
        return mode == 0 ? preparedBytes : preparedBytes.substr(0, static_cast<size_t>(length));
    }
    // What the driver fake was given, one DigestInfo per line.
    std::string DriverData() const {
        return qltest::Exists(dir / "driver.data") ? qltest::ReadFile(dir / "driver.data") : std::string();
    }
    std::string Window() const { return qltest::Exists(content) ? qltest::ReadFile(content) : std::string(); }
    // The DER container of a hexadecimal window; empty when there is none.
    std::string Container() const {
        std::string text = Window();
        if (text.size() != 12290 || text[0] != '<' || text.back() != '>') return {};
        // Eight digits give the four header bytes. Only the form with a two-byte length, marked
        // 82, is accepted; a container with a shorter header gives empty text.
        std::string head = Unhex(text.substr(1, 8));
        if (head.size() < 4 || static_cast<unsigned char>(head[1]) != 0x82) return {};
        // The length comes from the header because the fill cannot be told from data. With length
        // bytes 05 DC the content is 1500 bytes, so 1504 with the header, or 3008 digits.
        size_t len = 4 + (static_cast<unsigned char>(head[2]) << 8 | static_cast<unsigned char>(head[3]));
        return Unhex(text.substr(1, 2 * len));
    }
    bool Verifies(const std::string& data) const { return keystest::CmsVerifies(dir.Path(), Container(), data); }
    // The certificate a container carries (openssl's view), as PEM text.
    std::string SignerSubject() const {
        qltest::WriteFile(dir / "signed.der", Container());
        std::string out;
        qltest::RunCommand("openssl pkcs7 -inform DER -in '" + (dir / "signed.der") + "' -print_certs -noout", &out);
        return out;
    }
    // Looks for openssl's name of the attribute in the printed structure. It shows that a token is
    // present and does not verify it.
    bool HasToken() const {
        qltest::WriteFile(dir / "check.der", Container());
        std::string printed;
        qltest::RunCommand("openssl cms -cmsout -print -inform DER -in '" + (dir / "check.der") + "'", &printed);
        return printed.find("id-smime-aa-timeStampToken") != std::string::npos;
    }
};

// A certificate whose container does not fit the 4096-byte signature buffer.
inline certtest::KeyPair OversizedKeyPair(const std::string& folder) {
    certtest::KeyPair kp{folder + "big.key", folder + "big.crt", folder + "big.der"};
    // The comment of 3600 characters, the 256-byte modulus and the 256-byte signature already make
    // 4112 bytes, so the certificate alone exceeds the buffer. The command writes the key and the
    // PEM certificate; the DER path is only named.
    std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -keyout '" + kp.keyPath + "' -out '" + kp.certPath +
                      "' -subj /CN=Oversized -days 30 -addext 'nsComment=" + std::string(3600, 'c') +
                      "' 2>/dev/null";
    EXPECT_EQ(qltest::RunCommand(cmd), 0);
    return kp;
}

}  // namespace roadstest
