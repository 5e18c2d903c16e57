// The older interface's initialisation exports and the record they fill.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "oldapi/globalparam.h"
#include "quillora/Quillora.h"
#include "support/testenv.h"

namespace {

using ql::OldApi;

// Drives the older initialisation exports and checks what they leave in the record that OldApi()
// returns. That record outlives a single test, so several tests first put a value into a field by
// hand to see whether a call keeps or replaces it. OldEnv has to be constructed before InitParam,
// because the work file names come from TMPDIR and the signer name from the certificate store
// folder. The exports answer 1 for success and 0 for a refusal, and a refused call can still have
// filled part of the record.
struct OldEnv {
    // Has to stay the first member: the two below are initialised from its path and are destroyed
    // before it.
    qltest::TestFolder folder;
    // Nothing here creates MY; tests that need certificates do so through MakeCertificate.
    qltest::ScopedSettings settings{folder.Path(), {{"CertStoreFolder", folder / "MY"}}};
    qltest::ScopedEnv tmp{"TMPDIR", folder.Path()};
};

// The export takes the third info text before the first one, so the order here is not the
// export's. 1234 ends up in nPrev and 2 in nSignatureNum.
int InitParam(const char* src = "/d/src.pdf", const char* digital1 = "info1", const char* digital3 = "info3") {
    return VN_SignPDF_InitParam(src, "/d/out.pdf", "/d/seal.gif", digital3, 1234, 2, digital1);
}

// The private key is thrown away, so these certificates serve for name lookup and cannot sign. The
// ASSERT needs a void function and leaves just this helper when it fails, not the calling test.
void MakeCertificate(const std::string& folder, const std::string& file, const std::string& subject) {
    std::filesystem::create_directories(folder);
    std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -keyout /dev/null -days 1 -subj '" + subject +
                      "' -out '" + folder + "/" + file + "' 2>/dev/null";
    ASSERT_EQ(qltest::RunCommand(cmd), 0);
}

TEST(OlderInterface, LibraryStartUpRecordsItsPath) {
    EXPECT_NE(std::strlen(ql::OldApi().modulePath), 0u);
    EXPECT_EQ(ql::OldApi().modulePath[0], '/');
}

TEST(OlderInterface, InitParamFillsTheRecordAndTheWorkFileNames) {
    OldEnv env;
    ASSERT_EQ(InitParam(), 1);
    EXPECT_STREQ(OldApi().record.szSrcFileName, "/d/src.pdf");
    EXPECT_STREQ(OldApi().record.szDesFileName, "/d/out.pdf");
    EXPECT_STREQ(OldApi().record.szGifFileName, "/d/seal.gif");
    EXPECT_STREQ(OldApi().record.szDigitalInfo1, "info1");
    EXPECT_STREQ(OldApi().record.szDigitalInfo3, "info3");
    EXPECT_EQ(OldApi().record.nPrev, 1234);
    EXPECT_EQ(OldApi().record.nSignatureNum, 2);
    EXPECT_EQ(std::string(OldApi().record.szTmpAppenFileName), env.folder / "TMP_APPENFILENAME");
    EXPECT_EQ(std::string(OldApi().record.szTmpXObj), env.folder / "TMP_XOBJ");

    // Copied into a string, since a pointer into the record would be compared with itself after
    // the second call.
    std::string before = OldApi().record.szTmpTailer;
    ASSERT_EQ(VN_SignPDF_InitTmpFileNames(), 1);
    EXPECT_EQ(before, OldApi().record.szTmpTailer);
}

TEST(OlderInterface, PinOrderAndLimits) {
    OldEnv env;
    std::string pin63(63, '7');
    // The info text comes first and the PIN second; the different fill characters would reveal a
    // swap. 63 characters and the terminator fill the 64 bytes of szPin exactly.
    ASSERT_EQ(VN_SignPDF_InitParamEx(std::string(63, 'd').c_str(), pin63.c_str(), 9), 1);
    EXPECT_EQ(std::string(OldApi().record.szPin), pin63);
    EXPECT_EQ(std::string(OldApi().record.szDigitalInfo2), std::string(63, 'd'));
    EXPECT_EQ(OldApi().record.nDigitalInfo4, 9);

    ASSERT_EQ(InitParam(), 1);  // InitParam after InitParamEx: the PIN is gone
    // Compares the whole field and not the C string: a single zero at the front would look empty
    // while 63 digits were still in memory.
    EXPECT_EQ(std::string(OldApi().record.szPin, sizeof OldApi().record.szPin), std::string(64, '\0'));

    // A PIN that does not fit is refused rather than cut.
    EXPECT_EQ(VN_SignPDF_InitParamEx("d2", std::string(64, '7').c_str(), 1), 0);
    EXPECT_STREQ(OldApi().record.szPin, "");
}

TEST(OlderInterface, TextsLongerThanTheirFieldsAreRefusedNotCut) {
    OldEnv env;
    std::string longPath = "/" + std::string(259, 'p');  // 260 characters: one too many
    EXPECT_EQ(InitParam(longPath.c_str()), 0);
    EXPECT_STREQ(OldApi().record.szSrcFileName, "");
    EXPECT_STREQ(OldApi().record.szDesFileName, "/d/out.pdf");

    EXPECT_EQ(InitParam("/d/src.pdf", "i1", std::string(1304, 'i').c_str()), 0);
    EXPECT_STREQ(OldApi().record.szDigitalInfo3, "");
    // 1303 characters and the terminator take 1304 bytes, so this is the longest text that fits
    // and the one above misses by one.
    EXPECT_EQ(InitParam("/d/src.pdf", "i1", std::string(1303, 'i').c_str()), 1);
    EXPECT_EQ(std::strlen(OldApi().record.szDigitalInfo3), 1303u);
}

TEST(OlderInterface, SignerNameComesFromTheFirstStoreCertificate) {
    OldEnv env;
    std::strcpy(OldApi().record.szSignerName, "earlier");
    ASSERT_EQ(InitParam(), 1);  // empty store: the name stays
    EXPECT_STREQ(OldApi().record.szSignerName, "earlier");

    // b.pem is made first, so the name expected below cannot come from the order of creation.
    MakeCertificate(env.folder / "MY", "b.pem", "/O=Second Org");
    MakeCertificate(env.folder / "MY", "a.pem", "/O=Quillora Test/OU=Seal Office");
    ASSERT_EQ(InitParam(), 1);
    EXPECT_STREQ(OldApi().record.szSignerName, "Seal Office");  // no CN: OU, from a.pem

    qltest::WriteFile(env.folder / "not-a-folder", "x");
    env.settings.Set("CertStoreFolder", env.folder / "not-a-folder");
    // Marks how far InitParam gets: the source path is stored before the store is opened and this
    // text after it, so the failed call leaves a new path beside an old info text.
    std::strcpy(OldApi().record.szDigitalInfo1, "kept");
    EXPECT_EQ(InitParam("/d/other.pdf", "new1"), 0);  // the store cannot be opened
    EXPECT_STREQ(OldApi().record.szSrcFileName, "/d/other.pdf");
    EXPECT_STREQ(OldApi().record.szDigitalInfo1, "kept");
}

TEST(OlderInterface, SmallExports) {
    // The low byte alone is kept, 0x1234 becoming 0x34, and the call returns the value it stored.
    EXPECT_EQ(VN_SignPDF_SetSignatureStyle(0x1234), 0x34);
    EXPECT_EQ(OldApi().record.nSignatureStyle, 0x34);
    EXPECT_EQ(VN_SignPDF_SignPDFMessage(nullptr, nullptr), 1);
    OldApi().record.nPrevPos = 4711;
    EXPECT_EQ(VN_SignPDF_GetPrevPos(), 4711);
}

TEST(OlderInterface, ThePinReachesNoLogAndNoFile) {
    OldEnv env;
    env.settings.Set("SiblingFolder", qltest::OutDir());
    env.settings.Set("LogFile", env.folder / "quillora.log");
    env.settings.Set("DebugOutput", env.folder / "debug.log");
    const std::string pin = "PIN-5f3a9c";
    ASSERT_EQ(InitParam(), 1);
    ASSERT_EQ(VN_SignPDF_InitParamEx("d2", pin.c_str(), 4), 1);
    ASSERT_EQ(VN_SignPDF_InitTmpFileNames(), 1);
    EXPECT_STREQ(OldApi().record.szPin, "");
    // Both log settings point into this folder, so whatever they wrote is searched along with the
    // work files.
    for (const std::string& name : qltest::ListFolder(env.folder.Path())) {
        EXPECT_EQ(qltest::ReadFile(env.folder / name).find(pin), std::string::npos) << name;
    }
}

}  // namespace
