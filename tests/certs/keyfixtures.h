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

// The upper-case MD5 hex of a text, made by the openssl tool.
std::string Md5HexByTool(const std::string& text);

}  // namespace certtest
