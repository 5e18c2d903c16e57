// The road table: one choice from key source, out mode, key type and signature mode.
#include <gtest/gtest.h>

#include "quillora/Quillora.h"
#include "signing/roada.h"
#include "signing/roads.h"
#include "signing/signer.h"

namespace {

using ql::Road;

// Each row gives key source, out mode, key type and signature mode, then the road expected for
// them. Pairs of rows pin the precedence: {0, 0, SM2, 2} goes to HashSm2, while the same row with
// key type 0 goes to DigestSigning, so the SM2 key type is decided before mode 2 alone.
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
        {QL_KEY_REMOTE_TEMPCERT, 0, 0, 0, Road::RoadA},  // -3 implies out mode 101
        {QL_KEY_REMOTE_JSONRPC, 0, 0, 1, Road::RoadA},
        {0, 100, QL_KEYTYPE_DRIVER_RSA_INFO, 0, Road::RoadA},
        {0, 100, QL_KEYTYPE_SM2, 1, Road::RoadA},
        {QL_KEY_USBKEY_DIGEST, 0, QL_KEYTYPE_SM2, 2, Road::HashSm2},
        {0, 0, 0, 0, Road::RoadA},
    };
    for (const Case& c : cases) {
        // The four inputs go into the trace because a failed comparison of two roads does not say
        // which row it came from.
        SCOPED_TRACE(testing::Message() << c.keySource << "/" << c.outMode << "/" << c.keyType << "/" << c.mode);
        EXPECT_EQ(ql::ChooseRoad({c.keySource, c.outMode, c.keyType, c.mode}), c.road);
    }
    // A key source with a fixed out mode overrides the one passed in: JSON-RPC turns 5 into
    // QL_OUT_JSONRPC. A key source without one, such as the PFX file, lets the 5 through.
    EXPECT_EQ(ql::EffectiveOutMode(QL_KEY_REMOTE_TEMPCERT, 0), QL_OUT_TEMPCERT);
    EXPECT_EQ(ql::EffectiveOutMode(QL_KEY_REMOTE_JSONRPC, 5), QL_OUT_JSONRPC);
    EXPECT_EQ(ql::EffectiveOutMode(QL_KEY_PFX_FILE, 5), 5);
}

// Road A's two choice tables: mode 0 tests the signature-information key types first, mode 1
// tests key type 201 first and treats 200 as any other key type.
TEST(RoadTable, RoadAChoosesByModeKeyTypeAndOutMode) {
    using ql::RoadAStep;
    struct Case {
        int mode, keyType, outMode;
        RoadAStep step;
    };
    // The three key types are tried under both modes, since the mode changes the answer: {0, k200,
    // 1} gives OuturlSignInfo, but {1, k200, 1} gives OuturlContainer, the same step mode 0 gives
    // for key type 11.
    const int k200 = QL_KEYTYPE_DRIVER_RSA_INFO, k201 = QL_KEYTYPE_SM2, k11 = QL_KEYTYPE_DRIVER_GM;
    // Out modes 99, 100, 102 and 108 probe the edges of the service range: with key type 11 in
    // mode 0, 99 still falls to DriverGm while 102 goes to Service.
    const Case cases[] = {
        {0, k201, 1, RoadAStep::OuturlSignInfo},   {0, k201, 2, RoadAStep::ListSignInfo},
        {0, k201, 0, RoadAStep::DriverSignInfo},   {0, k201, 3, RoadAStep::DriverSignInfo},
        {0, k201, 100, RoadAStep::DriverSignInfo}, {0, k200, 1, RoadAStep::OuturlSignInfo},
        {0, k200, 2, RoadAStep::DriverSignInfo},   {0, k200, 101, RoadAStep::DriverSignInfo},
        {0, 0, 2, RoadAStep::ListContainer},       {0, 0, 1, RoadAStep::OuturlContainer},
        {0, 0, 3, RoadAStep::QrClient},            {0, 0, 100, RoadAStep::Service},
        {0, k11, 1, RoadAStep::OuturlContainer},   {0, k11, 102, RoadAStep::Service},
        {0, k11, 0, RoadAStep::DriverGm},          {0, k11, 99, RoadAStep::DriverGm},
        {0, 0, 0, RoadAStep::CipherWhole},         {0, 1, 99, RoadAStep::CipherWhole},
        {1, k201, 2, RoadAStep::ListSignInfoWithCert}, {1, k201, 3, RoadAStep::EmptySignInfo},
        {1, k201, 100, RoadAStep::EmptySignInfo},  {1, k200, 1, RoadAStep::OuturlContainer},
        {1, k200, 0, RoadAStep::CipherRange},      {1, 0, 3, RoadAStep::QrClient},
        {1, 0, 108, RoadAStep::Service},           {1, k11, 0, RoadAStep::CipherRange},
        {1, 0, 2, RoadAStep::CipherRange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << "/" << c.keyType << "/" << c.outMode);
        // The step's name is streamed so that a failure shows the expected step in words beside
        // the enum values.
        EXPECT_EQ(ql::ChooseRoadAStep(c.mode, c.keyType, c.outMode), c.step) << ql::RoadAStepName(c.step);
    }
}

}  // namespace
