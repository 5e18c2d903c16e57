// Test material of the certificate readers: keys and certificates made with the openssl tool,
// and the control file of the USB-key driver fake, placed where the binding looks for it.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "support/testenv.h"

namespace certtest {

struct KeyPair {
    std::string keyPath;   // PEM private key
    std::string certPath;  // PEM certificate
    std::string derPath;   // the certificate as DER
};

// A self-signed certificate with subject "/CN=<cn>" over a new RSA 2048 or SM2 key.
KeyPair MakeRsaKeyPair(const std::string& folder, const std::string& name, const std::string& cn);
KeyPair MakeSm2KeyPair(const std::string& folder, const std::string& name, const std::string& cn);

// The fake driver as a deployment installs it: libOrdvaneDriver.so copied into the folder the
// project name selects below `systemFolder`, with the control file the test writes.
class DriverFixture {
public:
    DriverFixture(const std::string& folder, const std::string& projectName);
    ~DriverFixture();
    void Set(const std::string& name, const std::string& value);
    void Erase(const std::string& name);
    // The lines the fake recorded ("<entry> <answer>"), in call order.
    std::string Calls() const;
    const std::string& SystemFolder() const { return systemFolder_; }

private:
    void Write();
    std::string folder_;
    std::string systemFolder_;
    std::string controlPath_;
    std::map<std::string, std::string> values_;
    std::unique_ptr<qltest::ScopedEnv> env_;
};

// A SoftHSM2 token of the test's own (its configuration and token folder in the test folder,
// $SOFTHSM2_CONF pointed at it), reachable as the provider `providerName` through the setting
// "Pkcs11Providers". Each container is a key pair and its certificate under one id.
class SoftHsmToken {
public:
    SoftHsmToken(const std::string& folder, const std::string& label, const std::string& pin);
    ~SoftHsmToken();
    void AddContainer(const KeyPair& kp, const std::string& idHex, bool withKey = true);
    // "<provider name>=<module path>" for the setting "Pkcs11Providers".
    std::string ProviderSetting(const std::string& providerName) const;
    // The text of a "NAME.p11" key reference of the MY store for a container.
    std::string KeyReference(const std::string& providerName, const std::string& idHex) const;
    static std::string ModulePath();

private:
    std::string folder_, label_, pin_;
    std::unique_ptr<qltest::ScopedEnv> env_;
};

// The upper-case MD5 hex of a text, made by the openssl tool.
std::string Md5HexByTool(const std::string& text);

}  // namespace certtest
