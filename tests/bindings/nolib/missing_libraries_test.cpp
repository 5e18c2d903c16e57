// The fixed answers of the resource and time-stamp bindings when their library is not there at
// all (no sibling folder holds it and the system's search does not find it).
#include <gtest/gtest.h>

#include "bindings/pfxresource.h"
#include "bindings/tsalibs.h"
#include "support/testenv.h"

using namespace ql;

TEST(MissingLibraries, BindingsAnswerTheirFixedCodes) {
    qltest::TestFolder dir;
    qltest::ScopedSettings settings(dir.Path(), {{"SiblingFolder", dir.Path()}, {"ResourceRc4Key", "K"}});
    std::string pfx, password;
    EXPECT_EQ(LoadResourcePfx(10001, false, pfx, password), kResourceLibraryNotLoaded);
    EXPECT_EQ(LoadResourcePfx(106, true, pfx, password), kResourceLibraryNotLoaded);

    CTsaDllHelper tsa;
    EXPECT_FALSE(tsa.IsLoaded());
    unsigned char digest[20] = {};
    char reply[64];
    int replyLen = sizeof reply;
    unsigned char info[kTsSignInfoSize];
    EXPECT_EQ(tsa.InitEnvironment("host", 8199), kTsaEntryMissing);
    EXPECT_EQ(tsa.CreateTSRequest(digest, 20, 0, 1, 0, reply, &replyLen), kTsaEntryMissing);
    EXPECT_EQ(tsa.VerifyTSValidity(digest, 20, reply, replyLen), kTsaEntryMissing);
    EXPECT_EQ(tsa.GetTSSignInfo(reply, info), kTsaEntryMissing);

    CSuresecTSAHelper suresec;
    EXPECT_FALSE(suresec.IsLoaded());
    int len = 4;
    EXPECT_EQ(suresec.SetTcpServerInfo("host", 1, 2), kTsaEntryMissing);
    EXPECT_EQ(suresec.GenTokenByPlain("SM3", digest, 20, 1, info, &len), kTsaEntryMissing);
    EXPECT_EQ(suresec.GetTokenGenerateTime(info, 4), kTsaEntryMissing);
    EXPECT_EQ(suresec.GetTokenCertificate(info, 4, info, &len), kTsaEntryMissing);
}
