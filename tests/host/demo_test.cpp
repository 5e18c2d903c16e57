// The demo host as a user runs it: it signs, prints pdfsig's verdict and answers 0 only for a
// valid signature; a failing call is named by the export's code table; the signing time it
// writes is now in every process time zone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>

#include "demo_material.h"
#include "quillora/Quillora.h"
#include "support/pdfcheck.h"
#include "support/testenv.h"

namespace {

struct DemoEnv {
    qltest::TestFolder folder;
    qltest::TestFolder tmp;
    qltest::ScopedSettings settings{folder.Path(), {{"SiblingFolder", qltest::OutDir()}}};
    qltest::ScopedEnv tmpdir{"TMPDIR", tmp.Path()};
    std::string pfx = folder / "demo.pfx", seal = folder / "seal.gif", sample = folder / "sample.pdf";
    DemoEnv() {
        EXPECT_TRUE(demo::MakeTestPfx(pfx, "demo-pass"));
        EXPECT_TRUE(demo::MakeSealGif(seal));
        EXPECT_TRUE(demo::MakeSamplePdf(sample));
    }
    // Runs the demo on the sample with the password, in the time zone; stdout and stderr in `out`.
    int Run(const std::string& output, const std::string& password, const std::string& zone, std::string& out) {
        return qltest::RunCommand("TZ=" + zone + " '" QL_DEMO_PATH "' '" + sample + "' '" + output + "' '" + pfx +
                                      "' '" + password + "' '" + seal + "' 2>&1",
                                  &out);
    }
};

TEST(Demo, SignsWithAValidVerdictAndTheTimeOfNowInEveryZone) {
    DemoEnv env;
    for (const char* zone : {"UTC", "America/New_York"}) {
        SCOPED_TRACE(zone);
        const std::string output = env.folder / (std::string("signed-") + (zone[0] == 'U' ? "utc" : "ny") + ".pdf");
        std::string out;
        ASSERT_EQ(env.Run(output, "demo-pass", zone, out), 0) << out;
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

TEST(Demo, AFailingCallIsNamedByTheCodeTable) {
    DemoEnv env;
    std::string out;
    EXPECT_EQ(env.Run(env.folder / "never.pdf", "wrong-pass", "UTC", out), 2) << out;
    EXPECT_NE(out.find(std::string("answered 1: ") + QL_NewSignResultText(QL_NEWSIGN_CERTIFICATE_NOT_READ)),
              std::string::npos)
        << out;
    EXPECT_FALSE(qltest::Exists(env.folder / "never.pdf"));
}

}  // namespace
