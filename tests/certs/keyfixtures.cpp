#include "certs/keyfixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace certtest {
namespace {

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
    return Make(folder, name, cn, "-algorithm EC -pkeyopt ec_paramgen_curve:SM2",
                "-sm3 -sigopt distid:1234567812345678");
}

std::string Md5HexByTool(const std::string& text) {
    std::string out;
    qltest::RunCommand("printf '%s' '" + text + "' | openssl md5 -r", &out);
    std::string hex = out.substr(0, 32);
    std::transform(hex.begin(), hex.end(), hex.begin(), ::toupper);
    return hex;
}

DriverFixture::DriverFixture(const std::string& folder, const std::string& projectName)
    : folder_(folder), systemFolder_(folder + "system/"), controlPath_(folder + "driver.control") {
    std::string driverFolder = systemFolder_ + "velmarinry/" + Md5HexByTool(projectName) + "/";
    std::filesystem::create_directories(driverFolder);
    std::filesystem::copy_file(qltest::OutDir() + "libOrdvaneDriver.so", driverFolder + "libOrdvaneDriver.so");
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
    return qltest::Exists(values_.at("calls")) ? qltest::ReadFile(values_.at("calls")) : std::string();
}

void DriverFixture::Write() {
    std::string text;
    for (const auto& [name, value] : values_) text += name + "=" + value + "\n";
    qltest::WriteFile(controlPath_, text);
}

}  // namespace certtest
