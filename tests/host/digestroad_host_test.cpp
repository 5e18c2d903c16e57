// The digest-signing road as a host meets it: VN_SignPDF_New_MutiSignature with key source 2016
// or signature mode 2, the USB-key driver fake holding the key, and the "MY" store signing when
// the driver has no signing entry. Outputs are judged by qpdf, pdfsig, mutool and openssl.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "certs/keyfixtures.h"
#include "host/host_signing.h"
#include "support/pdfcheck.h"
#include "support/testenv.h"

namespace {

// Each test signs the sample through `hosttest::Sign` and judges the file with outside tools, not
// with the library's own answer alone. A fresh `DigestHost` gives one key pair to both the driver
// fake and the "MY" folder, so either can sign under the same name. Hiding `VNSignMessage` in the
// driver forces the store to do the work, and the driver's call record shows which one was used.
const char kProject[] = "HostDigestProject";

struct DigestHost {
    hosttest::SignEnv env;
    // `env` must stay declared first: members are built in declaration order, and both the driver
    // and the key pair are made in its folder.
    certtest::DriverFixture driver{env.folder.Path(), kProject};
    certtest::KeyPair signer = certtest::MakeRsaKeyPair(env.folder.Path(), "signer", "Host Digest Signer");

    DigestHost() {
        VN_SetRYProjectName_Quillora(kProject);
        env.settings.Set("SystemFolder", driver.SystemFolder());
        driver.Set("key", signer.keyPath);
        driver.Set("cert", signer.certPath);
        // The store gets the same pair as the driver, so the signer name a test expects does not
        // depend on which of them signed.
        std::filesystem::create_directories(env.folder / "MY");
        std::filesystem::copy_file(signer.certPath, env.folder / "MY/signer.pem");
        std::filesystem::copy_file(signer.keyPath, env.folder / "MY/signer.key");
    }
    // The project name is held by the library, not by this object, so it is withdrawn here before
    // the next test.
    ~DigestHost() { VN_SetRYProjectName_Quillora(nullptr); }

    hosttest::Request Request(const std::string& out, int isDemo, int mode) const {
        hosttest::Request r = env.SampleRequest(out);
        r.nIsDemo = isDemo;
        r.nSignatureMode = mode;
        r.options = "<Params/>";
        r.pin = "1234";
        return r;
    }
};

TEST(DigestRoadHost, ModeZeroSignsTheWholeDocumentThroughTheDriverOrTheStore) {
    for (const char* hide : {"", "VNSignMessage"}) {
        SCOPED_TRACE(*hide ? "store fallback" : "driver road");
        DigestHost h;
        h.driver.Set("hide", hide);
        hosttest::Result res = hosttest::Sign(h.Request("signed.pdf", QL_KEY_USBKEY_DIGEST, 0));
        ASSERT_EQ(res.rc, 0) << h.env.Logs();
        EXPECT_EQ(res.signer, "Host Digest Signer");
        hosttest::ExpectSignedAndValid(h.env.folder / "signed.pdf", h.env.folder.Path(), 1);
        // The comparison works both ways: with `hide` empty the call must be in the record (true
        // == true), and with `VNSignMessage` hidden it must be absent (false == false).
        EXPECT_EQ(h.driver.Calls().find("VNSignMessage 0") != std::string::npos, *hide == '\0') << h.driver.Calls();
    }
}

TEST(DigestRoadHost, ModeTwoStoreSignsTheDigestOfTheSignedRange) {
    DigestHost h;
    h.driver.Set("hide", "VNSignMessage");
    hosttest::Request r = h.Request("signed.pdf", 0, 2);
    // This limit has to agree with the 1000 bytes cut from the covered range below, or the digests
    // differ.
    r.nDataLength = 1000;
    hosttest::Result res = hosttest::Sign(r);
    ASSERT_EQ(res.rc, 0) << h.env.Logs();
    const std::string out = h.env.folder / "signed.pdf";
    std::string report;
    EXPECT_TRUE(qltest::QpdfCheck(out, &report)) << report;
    // The container signs D1, the SHA-1 of the first 1000 bytes of what the /ByteRange covers.
    qltest::SignedRange range;
    ASSERT_TRUE(qltest::LastSignedRange(out, range));
    const std::string bytes = qltest::ReadFile(out);
    // The signed range is the first `b` bytes and the `d` bytes starting at `c`. The window
    // between them holds the container itself and is left out.
    const std::string covered = bytes.substr(0, static_cast<size_t>(range.b)) +
                                bytes.substr(static_cast<size_t>(range.c), static_cast<size_t>(range.d));
    qltest::WriteFile(h.env.folder / "range.bin", covered.substr(0, 1000));
    qltest::WriteFile(h.env.folder / "signed.der", range.der);
    ASSERT_EQ(qltest::RunCommand("openssl dgst -sha1 -binary -out '" + (h.env.folder / "d1.bin") + "' '" +
                                 (h.env.folder / "range.bin") + "'"),
              0);
    // The content given to openssl is the 20-byte digest file, not the range, because the digest
    // is what was signed. `-noverify` skips only the certificate chain check; the signature is
    // still verified.
    EXPECT_EQ(qltest::RunCommand("openssl cms -verify -binary -noverify -inform DER -in '" +
                                 (h.env.folder / "signed.der") + "' -content '" + (h.env.folder / "d1.bin") +
                                 "' -out /dev/null 2>/dev/null"),
              0);
    std::string subject;
    qltest::RunCommand("openssl pkcs7 -inform DER -in '" + (h.env.folder / "signed.der") + "' -print_certs -noout",
                       &subject);
    EXPECT_NE(subject.find("CN = Host Digest Signer"), std::string::npos) << subject;
}

// The last "/ByteRange[a b c d]" of a file; false when there is none.
bool LastByteRange(const std::string& bytes, long long range[4]) {
    // Searching from the end finds the newest signature, since later revisions are appended to a
    // PDF. The `npos` test comes first so that `sscanf` never gets a pointer built from it, and
    // fewer than four numbers count as no range.
    const size_t at = bytes.rfind("/ByteRange[");
    return at != std::string::npos &&
           std::sscanf(bytes.c_str() + at, "/ByteRange[%lld %lld %lld %lld", &range[0], &range[1], &range[2],
                       &range[3]) == 4;
}

TEST(DigestRoadHost, HashModeSm2RoadWithoutAListWritesAnEmptyTextWindow) {
    DigestHost h;
    hosttest::Request r = h.Request("signed.pdf", 0, 2);
    r.nKeyType = QL_KEYTYPE_SM2;
    r.nOutMode = 0;
    r.nDataLength = 1000;
    hosttest::Result res = hosttest::Sign(r);
    ASSERT_EQ(res.rc, 0) << h.env.Logs();
    // The window holds the empty signature information as text, exactly at the /ByteRange gap.
    const std::string bytes = qltest::ReadFile(h.env.folder / "signed.pdf");
    long long range[4] = {};
    ASSERT_TRUE(LastByteRange(bytes, range));
    // 12290 is 12288 hex digits plus the "<" and ">" around them, room for 6144 bytes.
    ASSERT_EQ(range[2] - range[1], 12290);
    EXPECT_EQ(bytes.substr(static_cast<size_t>(range[1]), 12290), "<" + std::string(12288, '0') + ">");
    // The second part must run to the end of the file, so no byte outside the window is left
    // uncovered.
    EXPECT_EQ(static_cast<long long>(bytes.size()), range[2] + range[3]);
    EXPECT_EQ(h.driver.Calls().find("VNSignMessage"), std::string::npos);
}

}  // namespace
