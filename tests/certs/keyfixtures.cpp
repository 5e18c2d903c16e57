/*
 * Makes keys, certificates and tokens by running the openssl and softhsm2-util tools, so the
 * readers are tested against material their own code did not produce. The key pair makers share
 * one helper that leaves a key, a PEM certificate and a DER copy in the test folder, and a token
 * can then import such a pair. Both fixture classes write their files first and then point an
 * environment variable at them, so they must exist before the library under test is loaded. Folder
 * arguments are joined to file names directly and must end in a slash.
 */
#include "certs/keyfixtures.h"

#include <gtest/gtest.h>

#include <libp11.h>
#include <openssl/pem.h>

#include <algorithm>
#include <filesystem>

namespace certtest {
namespace {

// The three tool calls are chained with "&&", so the first failure stops the rest and the check
// below prints the whole command. Paths and the common name stand in single quotes in the shell
// text and must not contain one. The 30 days of validity are relied on by the expiry test of the
// certificate reader, which moves the clock 31 days ahead.
KeyPair Make(const std::string& folder, const std::string& name, const std::string& cn, const std::string& genpkey,
             const std::string& reqOptions) {
    KeyPair kp{folder + name + ".key", folder + name + ".crt", folder + name + ".der"};
    std::string cmd = "openssl genpkey " + genpkey + " -out '" + kp.keyPath + "' 2>/dev/null && " +
                      "openssl req -new -x509 -key '" + kp.keyPath + "' " + reqOptions + " -subj '/CN=" + cn +
                      "' -days 30 -out '" + kp.certPath + "' 2>/dev/null && " + "openssl x509 -in '" +
                      kp.certPath + "' -outform DER -out '" + kp.derPath + "'";
    EXPECT_EQ(qltest::RunCommand(cmd), 0) << cmd;
    return kp;
}

}  // namespace

KeyPair MakeRsaKeyPair(const std::string& folder, const std::string& name, const std::string& cn) {
    return Make(folder, name, cn, "-algorithm RSA -pkeyopt rsa_keygen_bits:2048", "-sha256");
}

KeyPair MakeSm2KeyPair(const std::string& folder, const std::string& name, const std::string& cn) {
    // SM2 mixes an identity of the signer into the hash before signing. It is given here
    // explicitly, and whoever verifies the certificate has to use the same one.
    return Make(folder, name, cn, "-algorithm EC -pkeyopt ec_paramgen_curve:SM2",
                "-sm3 -sigopt distid:1234567812345678");
}

// "printf '%s'" adds no line break, which would change the hash. With -r the tool prints the
// digest first, so the leading 32 characters are the hex digits.
std::string Md5HexByTool(const std::string& text) {
    std::string out;
    qltest::RunCommand("printf '%s' '" + text + "' | openssl md5 -r", &out);
    std::string hex = out.substr(0, 32);
    std::transform(hex.begin(), hex.end(), hex.begin(), ::toupper);
    return hex;
}

SoftHsmToken::SoftHsmToken(const std::string& folder, const std::string& label, const std::string& pin)
    : folder_(folder), label_(label), pin_(pin) {
    std::filesystem::create_directories(folder + "tokens");
    qltest::WriteFile(folder + "softhsm2.conf", "directories.tokendir = " + folder + "tokens\n"
                                                "objectstore.backend = file\nlog.level = ERROR\n");
    // The variable must be set before the tool runs below, as the tool finds the token folder
    // through it. Otherwise the token would be created in the machine's own SoftHSM store.
    env_ = std::make_unique<qltest::ScopedEnv>("SOFTHSM2_CONF", folder + "softhsm2.conf");
    std::string cmd = "softhsm2-util --init-token --free --label '" + label + "' --pin '" + pin +
                      "' --so-pin 87654321 >/dev/null 2>&1";
    EXPECT_EQ(qltest::RunCommand(cmd), 0) << cmd;
}

SoftHsmToken::~SoftHsmToken() = default;

// Two usual install places are tried in turn. The result is empty when neither exists.
std::string SoftHsmToken::ModulePath() {
    for (const char* p : {"/usr/lib/softhsm/libsofthsm2.so", "/usr/lib/x86_64-linux-gnu/softhsm/libsofthsm2.so"}) {
        if (qltest::Exists(p)) return p;
    }
    return {};
}

void SoftHsmToken::AddContainer(const KeyPair& kp, const std::string& idHex, bool withKey) {
    // Without the key the container holds just a certificate, for tests of a certificate that
    // cannot sign.
    if (withKey) {
        std::string cmd = "softhsm2-util --import '" + kp.keyPath + "' --token '" + label_ + "' --pin '" + pin_ +
                          "' --label key" + idHex + " --id " + idHex + " >/dev/null 2>&1";
        ASSERT_EQ(qltest::RunCommand(cmd), 0) << cmd;
    }
    // The certificate object goes in through libp11, unloaded again before the library loads it.
    FILE* f = fopen(kp.certPath.c_str(), "r");
    ASSERT_NE(f, nullptr);
    X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
    fclose(f);
    ASSERT_NE(cert, nullptr);
    PKCS11_CTX* ctx = PKCS11_CTX_new();
    ASSERT_EQ(PKCS11_CTX_load(ctx, ModulePath().c_str()), 0);
    PKCS11_SLOT* slots = nullptr;
    unsigned int count = 0;
    ASSERT_EQ(PKCS11_enumerate_slots(ctx, &slots, &count), 0);
    PKCS11_SLOT* slot = nullptr;
    for (unsigned int i = 0; i < count; ++i) {
        // A slot may have no token in it, so the pointers are checked before the label is
        // compared.
        if (slots[i].token && slots[i].token->label && label_ == slots[i].token->label) slot = &slots[i];
    }
    ASSERT_NE(slot, nullptr);
    // The 1 asks for a read-write session, without which no object can be stored. The 0 in the
    // login below means the normal user, not the security officer.
    ASSERT_EQ(PKCS11_open_session(slot, 1), 0);
    ASSERT_EQ(PKCS11_login(slot, 0, pin_.c_str()), 0);
    std::vector<unsigned char> id;
    // The id text becomes bytes, two digits at a time: "0a1b" gives 0x0A and 0x1B. The import
    // above passes the same text as a hex id, and the equal ids are what ties the key to its
    // certificate.
    for (size_t i = 0; i + 1 < idHex.size(); i += 2) id.push_back(static_cast<unsigned char>(std::stoi(idHex.substr(i, 2), nullptr, 16)));
    std::string certLabel = "cert" + idHex;
    EXPECT_EQ(PKCS11_store_certificate(slot->token, cert, const_cast<char*>(certLabel.c_str()), id.data(), id.size(),
                                       nullptr),
              0);
    X509_free(cert);
    // The slots belong to the loaded module, so they are released before it is unloaded, and the
    // context is freed last.
    PKCS11_release_all_slots(ctx, slots, count);
    PKCS11_CTX_unload(ctx);
    PKCS11_CTX_free(ctx);
}

std::string SoftHsmToken::ProviderSetting(const std::string& providerName) const {
    return providerName + "=" + ModulePath();
}

std::string SoftHsmToken::KeyReference(const std::string& providerName, const std::string& idHex) const {
    return "provider=" + providerName + "\ntoken=" + label_ + "\nid=" + idHex + "\n";
}

DriverFixture::DriverFixture(const std::string& folder, const std::string& projectName)
    : folder_(folder), systemFolder_(folder + "system/"), controlPath_(folder + "driver.control") {
    // The folder name is the MD5 of the project name, so a test must give the library the same
    // project name or the driver will not be found.
    std::string driverFolder = systemFolder_ + "velmarinry/" + Md5HexByTool(projectName) + "/";
    std::filesystem::create_directories(driverFolder);
    std::filesystem::copy_file(qltest::OutDir() + "libOrdvaneDriver.so", driverFolder + "libOrdvaneDriver.so");
    // This entry tells the fake where to record its calls. It is set before the first Write so
    // that the control file has it from the start.
    values_["calls"] = folder + "driver.calls";
    Write();
    env_ = std::make_unique<qltest::ScopedEnv>("ORDVANE_DRIVER_CONTROL", controlPath_);
}

DriverFixture::~DriverFixture() = default;

void DriverFixture::Set(const std::string& name, const std::string& value) {
    values_[name] = value;
    Write();
}

void DriverFixture::Erase(const std::string& name) {
    values_.erase(name);
    Write();
}

std::string DriverFixture::Calls() const {
    // The file may not exist yet, which reads as no calls.
    return qltest::Exists(values_.at("calls")) ? qltest::ReadFile(values_.at("calls")) : std::string();
}

void DriverFixture::Write() {
    std::string text;
    // The control file is written anew from the whole map on each change, one "name=value" line
    // per entry, so an erased entry really disappears. A value must not contain a line break.
    for (const auto& [name, value] : values_) text += name + "=" + value + "\n";
    qltest::WriteFile(controlPath_, text);
}

}  // namespace certtest
