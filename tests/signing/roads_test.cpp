// The road table: one choice from key source, out mode, key type and signature mode.
#include <gtest/gtest.h>

#include "quillora/Quillora.h"
#include "signing/roads.h"
#include "signing/signer.h"

namespace {

using ql::Road;

TEST(RoadTable, ChoosesEachRoadFromTheBlocksFields) {
    struct Case {
        int keySource, outMode, keyType, mode;
        Road road;
    };
    const Case cases[] = {
        {QL_KEY_BUILTIN_PFX, 0, 0, 0, Road::BuiltinPfx},
        {QL_KEY_STORE_CERT, 0, 0, 2, Road::StoreCert},  // delegated roads win over the mode
        {QL_KEY_RESOURCE_PFX_FIRST, 0, 0, 0, Road::ResourcePfx},
        {QL_KEY_RESOURCE_PFX_LAST, 0, 0, 0, Road::ResourcePfx},
        {QL_KEY_PFX_FILE, 150, QL_KEYTYPE_SM2, 0, Road::PfxFile},
        {QL_KEY_ONLINE_APPLY_A, 0, 0, 0, Road::AppliedPfx},
        {QL_KEY_ONLINE_APPLY_B, 0, 0, 0, Road::AppliedPfx},
        {0, 0, QL_KEYTYPE_SM2, 2, Road::HashSm2},
        {0, 0, 0, 2, Road::DigestSigning},
        {QL_KEY_USBKEY_DIGEST, 0, 0, 0, Road::DigestSigning},
        {QL_KEY_REMOTE_TEMPCERT, 0, 0, 0, Road::Service},  // -3 implies out mode 101
        {QL_KEY_REMOTE_JSONRPC, 0, 0, 1, Road::Service},
        {0, 100, 0, 0, Road::Service},
        {0, 100, QL_KEYTYPE_DRIVER_RSA_INFO, 0, Road::DriverSignInfo},
        {0, 100, QL_KEYTYPE_DRIVER_RSA_INFO, 1, Road::Service},
        {0, 100, QL_KEYTYPE_SM2, 1, Road::DriverSignInfo},
        {0, 0, 0, 0, Road::LocalCipher},
        {0, 99, 0, 1, Road::LocalCipher},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.keySource << "/" << c.outMode << "/" << c.keyType << "/" << c.mode);
        EXPECT_EQ(ql::ChooseRoad({c.keySource, c.outMode, c.keyType, c.mode}), c.road);
    }
    EXPECT_EQ(ql::EffectiveOutMode(QL_KEY_REMOTE_TEMPCERT, 0), QL_OUT_TEMPCERT);
    EXPECT_EQ(ql::EffectiveOutMode(QL_KEY_REMOTE_JSONRPC, 5), QL_OUT_JSONRPC);
    EXPECT_EQ(ql::EffectiveOutMode(QL_KEY_PFX_FILE, 5), 5);
}

TEST(RoadTable, PlaceholdersAnswerTheirFirstFailingStep) {
    EXPECT_EQ(ql::PlaceholderOf(Road::Service).code, ql::kSignClientFailed);
    EXPECT_EQ(ql::PlaceholderOf(Road::DriverSignInfo).code, ql::kSignDriverSizeFailed);
    EXPECT_EQ(ql::PlaceholderOf(Road::LocalCipher).code, ql::kSignCipherSigningFailed);
}

}  // namespace
