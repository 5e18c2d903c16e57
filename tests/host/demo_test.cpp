// The demo host as a user runs it: the PFX password given as "-" is read from standard input.
#include <gtest/gtest.h>

#include <string>

#include "host_signing.h"
#include "support/testenv.h"

namespace {

TEST(DemoHost, PfxPasswordFromStandardInput) {
    hosttest::SignEnv env;
    qltest::WriteFile(env.folder / "password.txt", std::string(hosttest::kPassword) + "\n");
    auto run = [&](const std::string& out, const std::string& password, const std::string& input) {
        std::string output;
        int rc = qltest::RunCommand("QL_DEMO_VERIFY=0 '" QL_DEMO_PATH "' '" + env.sample + "' '" + out + "' '" +
                                        env.pfx + "' '" + password + "' '" + env.seal + "' < '" + input + "' 2>&1",
                                    &output);
        return std::make_pair(rc, output);
    };
    auto [rc, output] = run(env.folder / "signed.pdf", "-", env.folder / "password.txt");
    EXPECT_EQ(rc, 0) << output;
    EXPECT_TRUE(qltest::Exists(env.folder / "signed.pdf"));
    // "-" is never taken as the password itself, and a wrong line is a wrong password.
    qltest::WriteFile(env.folder / "wrong.txt", "-\n");
    std::tie(rc, output) = run(env.folder / "wrong.pdf", "-", env.folder / "wrong.txt");
    EXPECT_NE(rc, 0) << output;
    EXPECT_FALSE(qltest::Exists(env.folder / "wrong.pdf"));
}

}  // namespace
