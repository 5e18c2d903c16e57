// PINs of a provider's keys against SoftHSM2, started for each test with its own token folder:
// the store's PKCS#11 key references and the provider's key containers; right PIN, wrong PIN,
// no key.
#include <gtest/gtest.h>

#include <libp11.h>

#include "foundation/base64.h"
#include "signers/pfxsigners.h"
#include "support/keys/signer_env.h"
#include "port/crypto.h"

using namespace keystest;
using namespace ql;

namespace {

const char kModule[] = "/usr/lib/softhsm/libsofthsm2.so";
const char kProvider[] = "Test Token CSP v1.0";

struct SoftHsm {
    SignerEnv env;
    std::unique_ptr<qltest::ScopedEnv> conf;
    bool ready = false;

    SoftHsm() {
        if (!qltest::Exists(kModule)) return;
        std::string tokens = env.dir / "tokens";
        qltest::RunCommand("mkdir -p '" + tokens + "'");
        std::string confPath = env.File("softhsm2.conf", "directories.tokendir = " + tokens +
                                                             "\nobjectstore.backend = file\nlog.level = ERROR\n");
        conf = std::make_unique<qltest::ScopedEnv>("SOFTHSM2_CONF", confPath);
        ready = qltest::RunCommand("softhsm2-util --init-token --free --label QLTEST --pin 1234 --so-pin 5678 >/dev/null 2>&1") == 0;
        env.settings.Set("Pkcs11Providers", std::string(kProvider) + "=" + kModule);
    }
    // The library keeps a module loaded for the process; the next test's token folder needs it anew.
    ~SoftHsm() { port::ForgetPkcs11ModulesForTests(); }

    // The key pair goes in through softhsm2-util, the certificate through libp11.
    bool AddKey(const TestCert& tc, const std::string& idHex) {
        std::string keyFile = env.File("key" + idHex + ".pem", tc.KeyPkcs8Pem());
        return qltest::RunCommand("softhsm2-util --import '" + keyFile + "' --token QLTEST --label k" + idHex +
                                  " --id " + idHex + " --pin 1234 >/dev/null 2>&1") == 0;
    }

    bool AddCertificate(const TestCert& tc, unsigned char id) {
        PKCS11_CTX* ctx = PKCS11_CTX_new();
        bool ok = PKCS11_CTX_load(ctx, kModule) == 0;
        PKCS11_SLOT* slots = nullptr;
        unsigned int n = 0;
        if (ok) ok = PKCS11_enumerate_slots(ctx, &slots, &n) == 0;
        PKCS11_SLOT* slot = ok ? PKCS11_find_token(ctx, slots, n) : nullptr;
        ok = slot && PKCS11_open_session(slot, 1) == 0 && PKCS11_login(slot, 0, "1234") == 0 &&
             PKCS11_store_certificate(slot->token, tc.cert, const_cast<char*>("cert"), &id, 1, nullptr) == 0;
        if (slots) PKCS11_release_all_slots(ctx, slots, n);
        PKCS11_CTX_unload(ctx);
        PKCS11_CTX_free(ctx);
        return ok;
    }
};

}  // namespace

TEST(ProviderPin, StoreKeyOnTheTokenSignsWithTheRightPinOnly) {
    SoftHsm hsm;
    ASSERT_TRUE(hsm.ready) << "SoftHSM2 (softhsm2, installed by scripts/install-deps.sh) is not available";
    auto tc = MakeCert("Token signer", KeyKind::Rsa2048, "1F");
    auto orphan = MakeCert("Key not on the token", KeyKind::Rsa2048, "2F");
    ASSERT_TRUE(hsm.AddKey(*tc, "01"));
    SignerEnv& env = hsm.env;
    qltest::RunCommand("mkdir -p '" + env.dir / "MY" + "'");
    env.File("MY/token.pem", tc->CertPem());
    env.File("MY/token.p11", std::string("provider=") + kProvider + "\ntoken=QLTEST\nid=01\n");
    env.File("MY/orphan.pem", orphan->CertPem());
    env.File("MY/orphan.p11", std::string("provider=") + kProvider + "\ntoken=QLTEST\nid=02\n");
    auto sign = [&](const TestCert& which, const char* pin) {
        ListOptions options{{"pwd", pin}, {"certinfo", Base64EncodeString(which.CertDer())}};
        std::remove(env.content.c_str());
        return SignByStoreCert({env.prepared.c_str(), env.content.c_str(), env.Request().get(), 0, &options});
    };
    EXPECT_EQ(sign(*tc, "0000"), 7);
    EXPECT_FALSE(qltest::Exists(env.content));
    ASSERT_EQ(sign(*tc, "1234"), 0);
    EXPECT_TRUE(env.SignedWhole());
    // The module stays loaded and its token logged in: a wrong PIN is still refused, the right
    // one still signs.
    EXPECT_EQ(sign(*tc, "0000"), 7);
    EXPECT_FALSE(qltest::Exists(env.content));
    ASSERT_EQ(sign(*tc, "1234"), 0);
    EXPECT_TRUE(env.SignedWhole());
    EXPECT_EQ(sign(*orphan, "1234"), 7);  // no key object with that id
    // A provider the settings do not name: no private key can be had.
    env.settings.Set("Pkcs11Providers", "");
    EXPECT_EQ(sign(*tc, "1234"), 30);
}

TEST(ProviderPin, ContainersOfAProvider) {
    SoftHsm hsm;
    ASSERT_TRUE(hsm.ready) << "SoftHSM2 (softhsm2, installed by scripts/install-deps.sh) is not available";
    auto tc = MakeCert("Container signer", KeyKind::Rsa2048, "3F");
    auto certOnly = MakeCert("Certificate only", KeyKind::Rsa2048, "4F");
    ASSERT_TRUE(hsm.AddKey(*tc, "01"));
    ASSERT_TRUE(hsm.AddCertificate(*tc, 0x01));
    ASSERT_TRUE(hsm.AddCertificate(*certOnly, 0x02));

    EXPECT_EQ(port::KeyProvider::Open("Unknown CSP"), nullptr);
    auto provider = port::KeyProvider::Open(kProvider);
    ASSERT_TRUE(provider);
    std::vector<std::string> containers = provider->Containers();
    std::sort(containers.begin(), containers.end());
    ASSERT_EQ(containers, (std::vector<std::string>{"QLTEST/01", "QLTEST/02"}));
    EXPECT_EQ(provider->ContainerCertificate("QLTEST/09"), nullptr);

    auto cert = provider->ContainerCertificate("QLTEST/01");
    ASSERT_TRUE(cert);
    EXPECT_EQ(cert->SimpleDisplayName(), "Container signer");
    EXPECT_FALSE(cert->SetPin("9999"));
    EXPECT_EQ(cert->PrivateKey(), nullptr);
    ASSERT_TRUE(cert->SetPin("1234"));
    ASSERT_NE(cert->PrivateKey(), nullptr);
    std::vector<uint8_t> msg;
    const std::string data = "signed on the token";
    ASSERT_TRUE(port::SignMessageDetached(*cert, data.data(), data.size(), msg));
    EXPECT_TRUE(CmsVerifies(hsm.env.dir.Path(), Str(msg), data));

    // Another context on the logged-in token: its PIN is checked all the same.
    auto again = provider->ContainerCertificate("QLTEST/01");
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->SetPin("9999"));
    EXPECT_EQ(again->PrivateKey(), nullptr);
    ASSERT_TRUE(again->SetPin("1234"));
    EXPECT_NE(again->PrivateKey(), nullptr);

    auto noKey = provider->ContainerCertificate("QLTEST/02");
    ASSERT_TRUE(noKey);
    EXPECT_TRUE(noKey->SetPin("1234"));
    EXPECT_EQ(noKey->PrivateKey(), nullptr);
    EXPECT_FALSE(port::SignMessageDetached(*noKey, data.data(), data.size(), msg));
}
