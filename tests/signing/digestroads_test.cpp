// The digest-signing road (the USB-key driver over a DigestInfo, the store fallback, the
// built-in PFX hand-over, the multi-file entry of key type 201) and the hash-mode SM2 road, as
// the export calls the signer: containers checked with `openssl cms -verify`, windows by bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "certs/keyfixtures.h"
#include "foundation/base64.h"
#include "foundation/options.h"
#include "foundation/signinfo.h"
#include "support/keys/fixtures.h"
#include "oldapi/globalparam.h"
#include "port/crypto.h"
#include "signers/timestamp.h"
#include "signing/signer.h"
#include "support/services/fake_common.h"
#include "support/services/fake_mobile_sign.h"
#include "support/services/fake_outurl.h"
#include "support/services/fake_tsa.h"
#include "support/services/phone.h"
#include "support/services/test_pki.h"
#include "support/testenv.h"
#include "signing/roads_env.h"

namespace {

using keystest::Hex;
using keystest::Unhex;
using namespace roadstest;

// Runs the signer's digest and hash-mode SM2 roads end to end and compares answer code, written
// window and what the USB-key driver was given. A RoadsEnv holds the prepared file, the caller's
// certificate, the parameter block, the settings and the fake driver; a test changes some of
// these, calls Sign with key source, mode, range length and perhaps a PIN, then reads the results
// back. Changes stay in force for later Sign calls on the same RoadsEnv, so the order of steps
// inside a test matters. DriverData and Window tell of the latest call, which is how one RoadsEnv
// serves several cases.
TEST(DigestRoad, DriverSignsTheDigestInfoOfEachMode) {
    struct Case {
        const char* what;
        // The length counts the signed bytes from the start of the file in modes 1 and 2; mode 0
        // covers the whole prepared file whatever length is given.
        int isDemo, mode, length;
        bool signsD2;  // mode 2: the driver signs DI2, the container holds D1 as content
    } cases[] = {
        {"key source 2016, mode 0", QL_KEY_USBKEY_DIGEST, 0, 0, false},
        {"key source 2016, mode 1", QL_KEY_USBKEY_DIGEST, 1, 3000, false},
        {"mode 2, key type 0", 0, 2, 3000, true},
    };
    RoadsEnv env;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(env.Sign(c.isDemo, c.mode, c.length), 0);
        // D1 is the raw 20-byte SHA-1 of the signed range, not its hexadecimal text.
        const std::string d1 = Sha1(env.Range(c.mode, c.length));
        // The driver is handed a complete DigestInfo, the fixed prefix followed by 40 hexadecimal
        // digits. DI2 wraps the SHA-1 of D1, so an RSA signature over DI2 is at the same time an
        // ordinary SHA-1 signature of the 20 bytes of D1 as data.
        const std::string di1 = kDigestInfoPrefix + Hex(d1), di2 = kDigestInfoPrefix + Hex(Sha1(d1));
        // The length is asked with DI1 first; mode 2 asks again for DI2 and signs it.
        EXPECT_EQ(env.DriverData(), c.signsD2 ? di1 + "\n" + di2 + "\n" + di2 + "\n" : di1 + "\n" + di1 + "\n");
        // In mode 2 the verifier must therefore be given D1; the 3000 bytes of the range would not
        // match the container.
        EXPECT_TRUE(env.Verifies(c.signsD2 ? d1 : env.Range(c.mode, c.length)));
        EXPECT_NE(env.SignerSubject().find("CN = Road Signer"), std::string::npos);
        EXPECT_EQ(keystest::ContainerAlgorithms(env.Container()), keystest::kRsaSha1ContainerAlgorithms);
    }
}

TEST(DigestRoad, DriverAnswersAndTheirCodes) {
    RoadsEnv env;
    // Any refusal but the missing entry: 112, and the store is not tried.
    env.driver.Set("sign", "2013");
    // The driver's own 2013 does not come through to the caller, who sees just the road's code.
    EXPECT_EQ(env.Sign(QL_KEY_USBKEY_DIGEST, 0), ql::kSignDriverRefused);
    EXPECT_EQ(env.Window(), "");
    // The last call of the entry has to be the first one that answered 2013; a second try would
    // move the right-hand position further on.
    EXPECT_EQ(env.driver.Calls().find("VNSignMessage 2013"), env.driver.Calls().rfind("VNSignMessage"));
    env.driver.Erase("sign");

    // The key refuses the PIN when it signs (after the length was given): 113.
    env.driver.Set("pin", "9999");
    // Sign is given no PIN here, so its default one is used, and that differs from the 9999 the
    // key now expects.
    EXPECT_EQ(env.Sign(QL_KEY_USBKEY_DIGEST, 0), ql::kSignCertificateFailed);
    // Mode 2 reaches the same code although its signing call comes after two questions for the
    // length.
    EXPECT_EQ(env.Sign(0, 2, 3000), ql::kSignCertificateFailed);
    EXPECT_EQ(env.Window(), "");
    env.driver.Erase("pin");

    // No caller's certificate to wrap the signature in: 113 before the key signs.
    ql::port::CertContextPtr kept = env.cert;
    env.cert.reset();
    // The missing certificate is noticed only after the driver has been asked for the length, as
    // the size of the driver's data shows next.
    EXPECT_EQ(env.Sign(QL_KEY_USBKEY_DIGEST, 0), ql::kSignCertificateFailed);
    // One line reached the driver: the prefix, 40 digits of SHA-1 and a newline, which makes the
    // prefix plus 41. A signing call would have added a second line of the same size.
    EXPECT_EQ(env.DriverData().size(), std::string(kDigestInfoPrefix).size() + 41);
    env.cert = kept;

    // A container over the 4096-byte buffer: 114, nothing written.
    certtest::KeyPair big = OversizedKeyPair(env.dir.Path());
    // The key in the driver and the caller's certificate are exchanged together, so that they
    // still match and the size of the container is what makes the call fail.
    env.driver.Set("key", big.keyPath);
    env.cert = ql::port::CertContext::FromPemOrDer(qltest::ReadFile(big.certPath));
    EXPECT_EQ(env.Sign(QL_KEY_USBKEY_DIGEST, 0), ql::kSignDerBuildFailed);
    EXPECT_EQ(env.Window(), "");
}

TEST(DigestRoad, ClearedFlagHandsTheCallToTheBuiltinPfxSigner) {
    RoadsEnv env;
    // With this flag at 0 the driver still answers the question for the length, but the signing
    // goes to the signer that uses the BuiltinPfx settings.
    env.driver.Set("signflag", "0");
    EXPECT_EQ(env.Sign(QL_KEY_USBKEY_DIGEST, 0), 2) << "no built-in PFX configured: that signer's own code";
    EXPECT_EQ(env.Window(), "");

    certtest::KeyPair builtin = certtest::MakeRsaKeyPair(env.dir.Path(), "builtin", "Builtin Signer");
    // Key and certificate are packed into one PFX whose password must equal the BuiltinPfxPassword
    // set below.
    ASSERT_EQ(qltest::RunCommand("openssl pkcs12 -export -inkey '" + builtin.keyPath + "' -in '" + builtin.certPath +
                                 "' -passout pass:pw -out '" + (env.dir / "builtin.pfx") + "'"),
              0);
    env.settings.Set("BuiltinPfxPath", env.dir / "builtin.pfx");
    env.settings.Set("BuiltinPfxPassword", "pw");
    ASSERT_EQ(env.Sign(QL_KEY_USBKEY_DIGEST, 0), 0);
    // The whole data is compared, not a part of it, so a second line for a signature would fail
    // here.
    EXPECT_EQ(env.DriverData(), kDigestInfoPrefix + Hex(Sha1(env.preparedBytes)) + "\n") << "asked once, never signed";
    EXPECT_TRUE(env.Verifies(env.preparedBytes));
    // env.cert is still the Road Signer's certificate, yet the container names the PFX's own: on
    // this hand-over the caller's certificate does not decide who signs.
    EXPECT_NE(env.SignerSubject().find("CN = Builtin Signer"), std::string::npos);
}

TEST(DigestRoad, StoreSignsWhenTheDriverHasNoSigningEntry) {
    struct Case {
        const char* what;
        int isDemo, mode, length;
        bool overD1;
    } cases[] = {
        {"mode 0: the whole prepared file", QL_KEY_USBKEY_DIGEST, 0, 0, false},
        {"mode 1: the signed range", QL_KEY_USBKEY_DIGEST, 1, 3000, false},
        {"mode 2: the bytes of D1", 0, 2, 3000, true},
    };
    RoadsEnv env;
    // The same entry answers the length and makes the signature, so hiding it takes both away and
    // the driver receives no data at all.
    env.driver.Set("hide", "VNSignMessage");
    // Another certificate with a key comes first in the store: the caller's is the one taken.
    certtest::KeyPair other = certtest::MakeRsaKeyPair(env.dir.Path(), "other", "Other Store Cert");
    // In the MY folder a .pem and a .key with the same stem form one certificate with its key, and
    // the name a-other sorts ahead of signer.
    std::filesystem::copy_file(other.certPath, env.dir / "MY/a-other.pem");
    std::filesystem::copy_file(other.keyPath, env.dir / "MY/a-other.key");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(env.Sign(c.isDemo, c.mode, c.length), 0);
        EXPECT_EQ(env.DriverData(), "");
        const std::string range = env.Range(c.mode, c.length);
        // The store signs data, not a DigestInfo, so for mode 2 it gets the 20 bytes of D1 and
        // hashes them itself; the result verifies against the same content as a container from the
        // driver.
        EXPECT_TRUE(env.Verifies(c.overD1 ? Sha1(range) : range));
        EXPECT_NE(env.SignerSubject().find("CN = Road Signer"), std::string::npos);
        EXPECT_EQ(keystest::ContainerAlgorithms(env.Container()), keystest::kRsaSha1ContainerAlgorithms);
    }
    // Without a caller's certificate: the first one with a signature key.
    env.cert.reset();
    ASSERT_EQ(env.Sign(QL_KEY_USBKEY_DIGEST, 0), 0);
    // The certificate that was passed over in the three cases above is now chosen, because nothing
    // is left to match against.
    EXPECT_NE(env.SignerSubject().find("CN = Other Store Cert"), std::string::npos);
}

TEST(DigestRoad, StoreFallbackFailures) {
    RoadsEnv env;
    env.driver.Set("hide", "VNSignMessage");
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; whatever a case
        // needs has to come in through the RoadsEnv argument.
        void (*arrange)(RoadsEnv&);
        int code;
    } cases[] = {
        {"the store is no folder", [](RoadsEnv& e) { e.settings.Set("CertStoreFolder", e.prepared); },
         ql::kSignStoreNotOpened},
        {"the caller's certificate is not in the store",
         [](RoadsEnv& e) { std::filesystem::remove(e.dir / "MY/signer.pem"); }, ql::kSignNoStoreCertificate},
        {"the store's copy has no key", [](RoadsEnv& e) { std::filesystem::remove(e.dir / "MY/signer.key"); },
         ql::kSignNoStoreCertificate},
        {"the key cannot be read", [](RoadsEnv& e) { qltest::WriteFile(e.dir / "MY/signer.key", "not a key"); },
         ql::kSignKeyNotAcquired},
        {"the container is over the 4096-byte buffer",
         [](RoadsEnv& e) {
             // The large pair goes into the store and also becomes the caller's certificate.
             // Otherwise the search would fail first, with kSignNoStoreCertificate, and the size
             // limit would not be reached.
             certtest::KeyPair big = OversizedKeyPair(e.dir.Path());
             std::filesystem::copy_file(big.certPath, e.dir / "MY/big.pem");
             std::filesystem::copy_file(big.keyPath, e.dir / "MY/big.key");
             e.cert = ql::port::CertContext::FromPemOrDer(qltest::ReadFile(big.certPath));
         },
         ql::kSignStoreSigningFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case damages its own fresh environment, since removed files and changed settings
        // would otherwise spill into the next case. The outer env stays intact for the check after
        // the loop.
        RoadsEnv e;
        e.driver.Set("hide", "VNSignMessage");
        c.arrange(e);
        EXPECT_EQ(e.Sign(QL_KEY_USBKEY_DIGEST, 0), c.code);
        EXPECT_EQ(e.Window(), "");
    }
    // Nothing to sign: an empty signed range is refused, never signed.
    EXPECT_EQ(env.Sign(QL_KEY_USBKEY_DIGEST, 1, 0), ql::kSignStoreSigningFailed);
    EXPECT_EQ(env.Window(), "");
}

TEST(DigestRoad, StoreKeyOnASoftHsmTokenTakesTheRightPinOnly) {
    // Where SoftHSM2 is absent this fails the test; it does not skip it.
    ASSERT_FALSE(certtest::SoftHsmToken::ModulePath().empty())
        << "SoftHSM2 (softhsm2, installed by scripts/install-deps.sh) is not installed";
    RoadsEnv env;
    env.driver.Set("hide", "VNSignMessage");
    {
        certtest::SoftHsmToken token(env.dir.Path(), "ROADKEY", "1234");
        certtest::KeyPair onToken = certtest::MakeRsaKeyPair(env.dir.Path(), "ontoken", "Token Road Signer");
        // The id 0b ties things together: the key reference written to token.p11 below must name
        // the same id, and the same provider name as the Pkcs11Providers setting.
        token.AddContainer(onToken, "0b");
        env.settings.Set("Pkcs11Providers", token.ProviderSetting("Road CSP"));
        std::filesystem::copy_file(onToken.certPath, env.dir / "MY/token.pem");
        // A .p11 file takes the place of the .key file beside token.pem and holds a reference to
        // the key on the token, not the key.
        qltest::WriteFile(env.dir / "MY/token.p11", token.KeyReference("Road CSP", "0b"));
        env.cert = ql::port::CertContext::FromPemOrDer(qltest::ReadFile(onToken.certPath));

        // The wrong PIN shows up as a signing failure and not as kSignKeyNotAcquired. It is tried
        // first, so the next call also proves that one refused PIN does not stop a later right
        // one.
        EXPECT_EQ(env.Sign(0, 2, 3000, "0000"), ql::kSignStoreSigningFailed);
        EXPECT_EQ(env.Window(), "");
        ASSERT_EQ(env.Sign(0, 2, 3000, "1234"), 0);
        EXPECT_TRUE(env.Verifies(Sha1(env.preparedBytes.substr(0, 3000))));
        EXPECT_NE(env.SignerSubject().find("CN = Token Road Signer"), std::string::npos);
    }
    // The token object has been destroyed at the end of the block above, so modules loaded for it
    // are dropped only now and do not carry over into later tests of the process.
    ql::port::ForgetPkcs11ModulesForTests();
}

TEST(DigestRoad, StampsOfTheDriverRoadAndTheStoreFallback) {
    // Both roads must stamp in the same way, so the whole sequence runs once for each, with a new
    // environment and a new time-stamp server.
    for (bool store : {false, true}) {
        SCOPED_TRACE(store ? "store fallback" : "driver road");
        RoadsEnv env;
        if (store) env.driver.Set("hide", "VNSignMessage");
        // RFC 3161 from the server named in the block.
        qltest::FakeTsa tsa(qltest::SharedPki(), false);
        std::snprintf(env.param.szTsaUrl, sizeof env.param.szTsaUrl, "%s", tsa.Url().c_str());
        env.param.nTimeStampSource = QL_TSA_RFC3161_OR_TSADLL;
        ASSERT_EQ(env.Sign(QL_KEY_USBKEY_DIGEST, 0), 0);
        EXPECT_EQ(tsa.Requests(), 1);
        EXPECT_TRUE(env.HasToken());
        EXPECT_TRUE(env.Verifies(env.preparedBytes));
        // The fake library records its calls in files, so a missing file means that it was not
        // even initialised.
        EXPECT_FALSE(qltest::Exists(env.dir / "tsadll/InitEnvironment.calls"));

        // The time-stamp library, given the 46-byte request around the SHA-1 of the signature.
        env.param.szTsaUrl[0] = '\0';
        // Source 0 gives an unstamped container first, because the library's reply has to be ready
        // before the stamped call and depends on the signature value. This works since an RSA
        // signature over the same DigestInfo comes out the same each time.
        env.param.nTimeStampSource = 0;
        ASSERT_EQ(env.Sign(QL_KEY_USBKEY_DIGEST, 0), 0);
        std::string plain = env.Container();
        std::vector<uint8_t> sig;
        // The stamp covers the signature value alone, so that value is taken out of the PKCS#7
        // before hashing.
        ASSERT_TRUE(ql::port::MessageSignerSignature(plain.data(), plain.size(), sig));
        const std::string sigSha1 = Sha1(std::string(sig.begin(), sig.end()));
        uint8_t request[ql::kTimeStampReqSize];
        ql::BuildTimeStampReq(reinterpret_cast<const uint8_t*>(sigSha1.data()), request);
        const std::string requestBytes(reinterpret_cast<char*>(request), sizeof request);
        // Respond makes the reply directly, without a request over HTTP, and the fake library
        // hands this file out as its own answer.
        qltest::WriteFile(env.dir / "tsadll/CreateTSRequest.out", ql::Base64EncodeString(tsa.Respond(requestBytes)));
        env.param.nTimeStampSource = QL_TSA_RFC3161_OR_TSADLL;
        ASSERT_EQ(env.Sign(QL_KEY_USBKEY_DIGEST, 0), 0);
        EXPECT_TRUE(env.HasToken());
        EXPECT_TRUE(env.Verifies(env.preparedBytes));
        // The request of 46 bytes makes 92 hexadecimal digits, and the space that ends the
        // argument makes 93.
        EXPECT_EQ(qltest::ReadFile(env.dir / "tsadll/CreateTSRequest.calls").substr(0, 93), Hex(requestBytes) + " ");
        // Still the one request from the first part: with the server's address cleared, the
        // library is the only source of the stamp.
        EXPECT_EQ(tsa.Requests(), 1);

        // A failing library step fails the call: no content file.
        qltest::WriteFile(env.dir / "tsadll/VerifyTSValidity.rc", "5");
        EXPECT_EQ(env.Sign(QL_KEY_USBKEY_DIGEST, 0), ql::kSignTsaAnswerInvalid);
        // The signature itself succeeded, but a stamp that was asked for and failed must not leave
        // an unstamped signature behind.
        EXPECT_EQ(env.Window(), "");
    }
}

TEST(DigestRoad, KeyType201WritesTheListEntryAsBase64WithoutStamp) {
    RoadsEnv env;
    env.param.nKeyType = QL_KEYTYPE_SM2;
    qltest::FakeTsa tsa(qltest::SharedPki(), false);
    std::snprintf(env.param.szTsaUrl, sizeof env.param.szTsaUrl, "%s", tsa.Url().c_str());
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        // Entries of the list are looked up by D2, the SHA-1 of D1. The two modes cover different
        // ranges and so have different D2 values, which is why the list is built anew in each
        // round.
        const std::string d2 = Sha1(Sha1(env.Range(mode, 3000)));
        env.Options("<Params><multifileinfo>" + OneEntryList(d2, "ENTRY-SIGNATURE") + "</multifileinfo></Params>");
        ASSERT_EQ(env.Sign(QL_KEY_USBKEY_DIGEST, mode, 3000), 0);
        // The list supplies only the signature; the certificate in the document is the caller's,
        // in Base64 of its DER form.
        const std::string certB64 = ql::Base64EncodeString(qltest::ReadFile(env.signer.derPath));
        const std::string b64 = ql::Base64EncodeString(ql::BuildSignInfoDocument("ENTRY-SIGNATURE", certB64));
        // The window is 12290 characters long: 12288 between the angle brackets, with the
        // character 0 filling what the Base64 text leaves free.
        EXPECT_EQ(env.Window(), "<" + b64 + std::string(12288 - b64.size(), '0') + ">");
        EXPECT_EQ(env.DriverData(), "") << "the driver is not asked";
    }
    EXPECT_EQ(tsa.Requests(), 0);

    env.Options("<Params/>");
    // Without a list the step that asks for the size fails; with a list that lacks this D2 it is
    // the signing step. Both codes carry the driver's name although the list stands in for it
    // here.
    EXPECT_EQ(env.Sign(QL_KEY_USBKEY_DIGEST, 0), ql::kSignDriverSizeFailed);
    env.Options("<Params><multifileinfo>" + OneEntryList(Sha1("other"), "X") + "</multifileinfo></Params>");
    EXPECT_EQ(env.Sign(QL_KEY_USBKEY_DIGEST, 0), ql::kSignDriverSigningFailed);
    EXPECT_EQ(env.Window(), "");
}

TEST(DigestRoad, QrCodeClientSignsTheTextOfD1AndItsCertificateWraps) {
    RoadsEnv env;
    qltest::FakeMobileSignService::Config config;
    config.pendingHoldMs = 10;
    qltest::FakeMobileSignService fake(config);
    // Keeps the requests to the local fake services from going through a proxy set in the
    // environment.
    qltest::ScopedEnv noProxy("no_proxy", "*");
    env.settings.Set("HttpCaFile", qltest::SharedPki().caCert);
    env.settings.Set("MobileSignServiceUrl", fake.BaseUrl());
    env.settings.Set("MobileSignAppKey", config.appKey);
    env.settings.Set("MobileSignAppSecret", config.appSecret);
    env.settings.Set("QrDialogTickMs", "20");
    env.param.nOutMode = QL_OUT_QRCODE;
    qltest::FakeTsa tsa(qltest::SharedPki(), false);
    std::snprintf(env.param.szTsaUrl, sizeof env.param.szTsaUrl, "%s", tsa.Url().c_str());
    env.param.nTimeStampSource = QL_TSA_RFC3161_OR_TSADLL;
    env.Options("<Params><usertype>2</usertype><appaccount>acct-7</appaccount></Params>");
    {
        // The phone has to be running before Sign, which does not return until the request is
        // confirmed or refused. It finds the request's id in the temporary folder, and it is gone
        // at the end of the block, before the results are read.
        qltest::Phone phone(qltest::LookInFolder(env.tmpFolder), [&](const std::string& id) { fake.Confirm(id); });
        ASSERT_EQ(env.Sign(0, 2, 3000), 0);
    }
    const std::string d1 = Sha1(env.preparedBytes.substr(0, 3000));
    // The 40 digits of D1 are filled up with 30 zeros to a text of 70 characters, and the service
    // signs this text, not the 20 bytes.
    const std::string text = Hex(d1) + std::string(30, '0');
    // An assertion, because the next line takes the first element.
    ASSERT_EQ(fake.EventIds().size(), 1u);
    EXPECT_EQ(fake.DataOf(fake.EventIds()[0]), text);
    // The service's certificate wraps its signature of that text; RFC 3161 stamps it, and neither
    // the driver nor the time-stamp library is asked.
    EXPECT_NE(env.SignerSubject().find("Signer"), std::string::npos) << env.SignerSubject();
    std::vector<uint8_t> sig;
    const std::string der = env.Container();
    ASSERT_TRUE(ql::port::MessageSignerSignature(der.data(), der.size(), sig));
    // The check uses the text as the signed data. The container therefore would not verify against
    // D1, as the ones from the driver do.
    EXPECT_TRUE(qltest::VerifyTestSignature(text, ql::Base64Encode(sig.data(), sig.size())));
    EXPECT_TRUE(env.HasToken());
    EXPECT_EQ(tsa.Requests(), 1);
    EXPECT_EQ(env.DriverData(), "");
    // What the call put into the temporary folder for the phone must be removed again once it is
    // over.
    EXPECT_TRUE(qltest::ListFolder(env.tmpFolder).empty());

    // The options in their order: "usertype" missing 11, "appaccount" before it 12; a refusal 1.
    env.Options("<Params><appaccount>acct-7</appaccount></Params>");
    EXPECT_EQ(env.Sign(0, 2, 3000), ql::kSignRequestNotOpened);
    env.Options("<Params><appaccount>acct-7</appaccount><usertype>2</usertype></Params>");
    EXPECT_EQ(env.Sign(0, 2, 3000), ql::kSignOptionMissing);
    env.Options("<Params><usertype>2</usertype><appaccount>acct-7</appaccount></Params>");
    {
        // The same wait as above, but ended by a refusal from the phone.
        qltest::Phone phone(qltest::LookInFolder(env.tmpFolder), [&](const std::string& id) { fake.Refuse(id); });
        EXPECT_EQ(env.Sign(0, 2, 3000), ql::kSignClientFailed);
    }
    EXPECT_EQ(env.Window(), "");
}

TEST(DigestRoad, OuturlWrapsAVerifiedSignatureOfD1AndRefusesOneThatDoesNotVerify) {
    RoadsEnv env;
    qltest::FakeOuturlService outurl;
    qltest::ScopedEnv noProxy("no_proxy", "*");
    env.Options("<Params><outurl>" + outurl.BaseUrl() + "</outurl></Params>");
    env.param.nOutMode = QL_OUT_OUTURL;
    env.param.nTimeStampSource = QL_TSA_RFC3161_OR_TSADLL;  // no server named; the library is not asked
    const std::string d1 = Sha1(env.preparedBytes.substr(0, 3000));
    // The service signs D2, the SHA-1 of D1, as a hash: a signature of D1 as data.
    ASSERT_EQ(env.Sign(0, 2, 3000), 0);
    // The service sees only the hexadecimal D2, neither the file nor D1.
    EXPECT_EQ(outurl.Digests().back(), Hex(Sha1(d1)));
    EXPECT_TRUE(env.Verifies(d1));
    EXPECT_EQ(keystest::ContainerAlgorithms(env.Container()), keystest::kRsaSha1ContainerAlgorithms);
    // The source asks for a stamp but no server is named. On this road that means success without
    // a stamp, whereas the driver road turns to the library in the same case.
    EXPECT_FALSE(qltest::Exists(env.dir / "tsadll/InitEnvironment.calls"));
    EXPECT_EQ(env.DriverData(), "");
    // Key source 2016 in mode 0 asks with the D2 of the whole file.
    ASSERT_EQ(env.Sign(QL_KEY_USBKEY_DIGEST, 0), 0);
    EXPECT_EQ(outurl.Digests().back(), Hex(Sha1(Sha1(env.preparedBytes))));
    // The content is D1 here even in mode 0, while the driver road in mode 0 puts the whole file
    // under the signature.
    EXPECT_TRUE(env.Verifies(Sha1(env.preparedBytes)));

    // A signature that does not verify under the returned certificate: 113, nothing written
    // (no certificate is made up to sign in its place).
    outurl.Answer(qltest::TestSignerCertBase64(), qltest::SignWithTestKey(Hex(Sha1("other data"))));
    EXPECT_EQ(env.Sign(0, 2, 3000), ql::kSignCertificateFailed);
    EXPECT_EQ(env.Window(), "");

    // A certificate signed with SM2 over SM3 wraps its signature unchecked.
    certtest::KeyPair sm2 = certtest::MakeSm2KeyPair(env.dir.Path(), "sm2", "SM2 Issued");
    ql::port::CertContextPtr sm2Cert = ql::port::CertContext::FromPemOrDer(qltest::ReadFile(sm2.certPath));
    ASSERT_TRUE(sm2Cert);
    // Whether the signature is checked depends on the algorithm that signed the certificate, so
    // the case holds only if the generated one really has this OID.
    ASSERT_EQ(sm2Cert->SignatureAlgorithmOid(), "1.2.156.10197.1.501");
    outurl.Answer(ql::Base64EncodeString(qltest::ReadFile(sm2.derPath)), ql::Base64EncodeString("an unchecked value"));
    ASSERT_EQ(env.Sign(0, 2, 3000), 0);
    std::vector<uint8_t> sig;
    const std::string der = env.Container();
    ASSERT_TRUE(ql::port::MessageSignerSignature(der.data(), der.size(), sig));
    // The text returned by the service must arrive in the container byte for byte.
    EXPECT_EQ(std::string(sig.begin(), sig.end()), "an unchecked value");
    EXPECT_NE(env.SignerSubject().find("CN = SM2 Issued"), std::string::npos);

    // The reply's failures: no certificate text 20, a certificate that does not decode 113.
    outurl.Answer("", "");
    outurl.SetVariant(qltest::FakeOuturlService::Variant::CertificateFirst);
    EXPECT_EQ(env.Sign(0, 2, 3000), ql::kSignDriverSizeFailed);
    outurl.SetVariant(qltest::FakeOuturlService::Variant::SignatureFirst);
    // The signature is good this time, so the undecodable certificate is the one cause of the
    // failure.
    outurl.Answer(ql::Base64EncodeString("no certificate"), qltest::SignWithTestKey(Hex(Sha1(d1))));
    EXPECT_EQ(env.Sign(0, 2, 3000), ql::kSignCertificateFailed);
    EXPECT_EQ(env.Window(), "");

    // No "outurl": nothing is sent, the block's out mode becomes 0, the answer 11.
    const int sent = outurl.Requests();
    env.Options("<Params/>");
    EXPECT_EQ(env.Sign(0, 2, 3000), ql::kSignRequestNotOpened);
    // The caller's own block is changed, so another Sign with it would no longer take the service
    // road.
    EXPECT_EQ(env.param.nOutMode, 0);
    EXPECT_EQ(outurl.Requests(), sent);
}

TEST(DigestRoad, ServiceValuesTheRoadDoesNotOfferAnswer118) {
    RoadsEnv env;
    // The values go through one after the other on the same environment, since a refused call
    // leaves nothing behind.
    for (int outMode : std::vector<int>{QL_OUT_PROVIDER_102, QL_OUT_JSONRPC, QL_OUT_PROVIDER_108, 111, QL_OUT_HANDOFF_1010}) {
        SCOPED_TRACE(outMode);
        env.param.nOutMode = outMode;
        EXPECT_EQ(env.Sign(0, 2, 3000), ql::kSignServiceNotOffered);
        // The refusal does not depend on the way in: key type 0 in mode 2 and key source 2016 in
        // mode 1 both get it, before the driver is asked.
        EXPECT_EQ(env.Sign(QL_KEY_USBKEY_DIGEST, 1, 3000), ql::kSignServiceNotOffered);
        EXPECT_EQ(env.Window(), "");
        EXPECT_EQ(env.DriverData(), "");
    }
}

TEST(DigestRoad, NoLogLineHoldsThePinOrASignature) {
    RoadsEnv env;
    env.settings.Set("LogFile", env.dir / "quillora.log");
    env.settings.Set("DebugOutput", env.dir / "debug.log");
    const char pin[] = "Pin-4417-Secret";
    env.driver.Set("pin", pin);
    std::string logs;
    // An empty name hides nothing, so the first round signs with the driver and the second with
    // the store.
    for (const char* hide : {"", "VNSignMessage"}) {
        env.driver.Set("hide", hide);
        // The PIN passed here must equal the one set for the driver, or the first round would fail
        // before it had a signature to look for.
        ASSERT_EQ(env.Sign(QL_KEY_USBKEY_DIGEST, 0, 0, pin), 0);
        const std::string der = env.Container();
        std::vector<uint8_t> sig;
        ASSERT_TRUE(ql::port::MessageSignerSignature(der.data(), der.size(), sig));
        logs = qltest::ReadFile(env.dir / "quillora.log") + qltest::ReadFile(env.dir / "debug.log");
        // Without this check an empty or missing log would satisfy the searches below.
        ASSERT_NE(logs.find("VN_SignPDF_New_SignPDFMessage"), std::string::npos) << "the logs were written";
        const std::string sigBytes(sig.begin(), sig.end());
        // The first 32 characters are enough to look for: 16 bytes of the signature in
        // hexadecimal, 24 in Base64. A log line that held only its beginning would be caught too.
        for (const std::string& secret : {std::string(pin), Hex(sigBytes).substr(0, 32),
                                          ql::Base64EncodeString(sigBytes).substr(0, 32)}) {
            EXPECT_EQ(logs.find(secret), std::string::npos) << secret;
        }
    }
}

TEST(HashSm2Road, WritesTheListsSignatureInformationOrAnEmptyOne) {
    RoadsEnv env;
    env.param.nKeyType = QL_KEYTYPE_SM2;
    // Both the first call and the later ones cover the same 3000 bytes, so one D2 serves for all
    // the lists below.
    const std::string d2 = Sha1(Sha1(env.preparedBytes.substr(0, 3000)));
    const std::string doc = ql::BuildSignInfoDocument("U0lHTkFUVVJF", "Q0VSVA==");
    env.Options("<Params><multifileinfo>" + OneEntryList(d2, doc) + "</multifileinfo></Params>");
    env.param.nOutMode = QL_OUT_MULTIFILE;
    // Mode 2 with key type 201 takes this road for key source 2016 as well as for 0, which the
    // next call uses.
    ASSERT_EQ(env.Sign(QL_KEY_USBKEY_DIGEST, 2, 3000), 0);
    EXPECT_EQ(env.Window(), "<" + doc + std::string(12288 - doc.size(), '0') + ">");
    // The entry is written as it stands, also in the hexadecimal form a combined list holds.
    env.Options("<Params><multifileinfo>" + OneEntryList(d2, Hex(doc)) + "</multifileinfo></Params>");
    ASSERT_EQ(env.Sign(0, 2, 3000), 0);
    // The hexadecimal form needs two characters for each byte, so the filling shrinks to 12288
    // less twice the size.
    EXPECT_EQ(env.Window(), "<" + Hex(doc) + std::string(12288 - 2 * doc.size(), '0') + ">");
    env.Options("<Params><multifileinfo>" + OneEntryList(d2, doc) + "</multifileinfo></Params>");

    // Source 1 stamps the information through SuresecTSA.
    env.param.nTimeStampSource = QL_TSA_SURESEC;
    // For this source the block's fields have other uses: szTsaUrl holds the host and szUserName
    // the port.
    std::strcpy(env.param.szTsaUrl, "suresec.example");
    std::strcpy(env.param.szUserName, "8080");
    qltest::WriteFile(env.dir / "suresec/GenTokenByPlain.out", "TOKEN");
    qltest::WriteFile(env.dir / "suresec/GetTokenCertificate.out", "CERT");
    qltest::WriteFile(env.dir / "suresec/GetTokenGenerateTime.out", "1798372800");
    ASSERT_EQ(env.Sign(0, 2, 3000), 0);
    EXPECT_NE(env.Window().find("<tsadata>VE9LRU4=</tsadata>"), std::string::npos) << env.Window().substr(0, 300);
    EXPECT_NE(env.Window().find("<tsatime>2026-12-27 12:00:00</tsatime>"), std::string::npos);

    // Any other out mode: an empty signature information, answer 0.
    env.param.nOutMode = 0;
    // The list and the stamp source are still set; the out mode alone decides that neither is
    // used.
    ASSERT_EQ(env.Sign(0, 2, 3000), 0);
    EXPECT_EQ(env.Window(), "<" + std::string(12288, '0') + ">");

    env.param.nOutMode = QL_OUT_MULTIFILE;
    env.Options("<Params/>");
    // A missing list and a list without this D2 have codes of their own here, different from those
    // of the driver road for the same two faults.
    EXPECT_EQ(env.Sign(0, 2, 3000), ql::kSignOptionMissing);
    env.Options("<Params><multifileinfo>" + OneEntryList(Sha1("other"), doc) + "</multifileinfo></Params>");
    EXPECT_EQ(env.Sign(0, 2, 3000), ql::kSignCipherSigningFailed);
    EXPECT_EQ(env.Window(), "");
    EXPECT_EQ(env.DriverData(), "");
}

}  // namespace
