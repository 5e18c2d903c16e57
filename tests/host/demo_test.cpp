// The demo host as a user runs it: it signs, prints pdfsig's verdict and answers 0 only for a
// valid signature; a failing call is named by the export's code table; the signing time it
// writes is now in every process time zone; the PFX password given as "-" is read from
// standard input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>
#include <utility>

#include "host_signing.h"
#include "quillora/Quillora.h"
#include "support/pdfcheck.h"
#include "support/testenv.h"

namespace {

// Runs the demo on the sample with the password, in the time zone; stdout and stderr in `out`.
int RunDemo(const hosttest::SignEnv& env, const std::string& output, const std::string& password,
            const std::string& zone, std::string& out) {
    return qltest::RunCommand("TZ=" + zone + " '" QL_DEMO_PATH "' '" + env.sample + "' '" + output + "' '" + env.pfx +
                                  "' '" + password + "' '" + env.seal + "' 2>&1",
                              &out);
}

TEST(DemoHost, SignsWithAValidVerdictAndTheTimeOfNowInEveryZone) {
    hosttest::SignEnv env;
    for (const char* zone : {"UTC", "America/New_York"}) {
        SCOPED_TRACE(zone);
        const std::string output = env.folder / (std::string("signed-") + (zone[0] == 'U' ? "utc" : "ny") + ".pdf");
        std::string out;
        ASSERT_EQ(RunDemo(env, output, hosttest::kPassword, zone, out), 0) << out;
        EXPECT_NE(out.find("pdfsig verdict: Signature is Valid, Total document signed"), std::string::npos) << out;
        std::string json;
        ASSERT_EQ(qltest::RunCommand("qpdf --json=2 --json-key=qpdf '" + output + "'", &json), 0);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(json, m, std::regex(R"re("/M": "u:(D:[0-9]{14}[^"]*)")re"))) << json;
        long long written = 0;
        ASSERT_TRUE(qltest::PdfDateSeconds(m[1], written)) << m[1];
        EXPECT_LE(std::llabs(written - static_cast<long long>(std::time(nullptr))), 60) << m[1];
    }
}

TEST(DemoHost, AFailingCallIsNamedByTheCodeTable) {
    hosttest::SignEnv env;
    std::string out;
    EXPECT_EQ(RunDemo(env, env.folder / "never.pdf", "wrong-pass", "UTC", out), 2) << out;
    EXPECT_NE(out.find(std::string("answered 1: ") + QL_NewSignResultText(QL_NEWSIGN_CERTIFICATE_NOT_READ)),
              std::string::npos)
        << out;
    EXPECT_FALSE(qltest::Exists(env.folder / "never.pdf"));
}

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
