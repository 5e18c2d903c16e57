// The tool exports against the fake tool, as a host calls them: the command line each export
// makes, where the tool is looked for, what the exports answer, and the product log. The exports
// wait for the tool without a time limit, so each test of this program has a ctest time-out.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "quillora/Quillora.h"
#include "support/testenv.h"

namespace {

using qltest::TestFolder;

// Real exports are called while a fake tool, copied into a temporary base folder, stands where the
// library looks for it. The fake writes its arguments to a control folder and takes its exit code,
// signal or delay from files there, so a test sets those files before the call and reads the
// record after it. `ToolEnv` ties this together through settings and environment variables that
// last as long as the object. The tests then compare the recorded line, the export's answer and
// the log in the temporary folder.
const std::string kSep = "#*#";

// A base folder with the fake tool under syswow64 (and, when asked, system32), its control folder.
struct ToolEnv {
    // The order of these members matters: the paths are built from `folder`, and the settings and
    // variables from the paths. Destruction runs in reverse, so the settings and variables end
    // before the folders they point to.
    TestFolder folder;
    TestFolder tmp;
    std::string base = folder / "windows";
    std::string control = folder / "control";
    qltest::ScopedSettings settings{folder.Path(), {{"ExcToolBaseFolder", base}}};
    qltest::ScopedEnv tmpdir{"TMPDIR", tmp.Path()};
    qltest::ScopedEnv controlDir{"QL_FAKE_VNPDFEXCTOOL_DIR", control};

    ToolEnv(bool syswow64 = true, bool system32 = false) {
        std::filesystem::create_directories(control);
        if (syswow64) Install("syswow64");
        if (system32) Install("system32");
    }
    // Each environment gets its own copy of the tool, so a test can remove it or take away its
    // execute permission without spoiling the built one.
    std::string Install(const std::string& sub) {
        std::string dir = base + "/" + sub + "/vel-marin";
        std::filesystem::create_directories(dir);
        std::string to = dir + "/VNPDFExcTool.exe";
        std::filesystem::copy_file(qltest::OutDir() + "VNPDFExcTool.exe", to,
                                   std::filesystem::copy_options::overwrite_existing);
        return to;
    }
    void Control(const std::string& name, const std::string& value) { qltest::WriteFile(control + "/" + name, value); }
    // The runs the fake recorded: argv[0], then the arguments.
    std::vector<std::vector<std::string>> Calls() const {
        std::vector<std::vector<std::string>> calls;
        // No record file means the tool was never started, which reads as an empty list and not as
        // an error.
        std::string text = qltest::Exists(control + "/calls") ? qltest::ReadFile(control + "/calls") : "";
        std::vector<std::string> cur;
        size_t at = 0;
        while (at < text.size()) {
            size_t nl = text.find('\n', at);
            std::string line = text.substr(at, nl - at);
            at = nl + 1;
            // A line "--" closes a run, and a run counts only once it is closed. The lines tool
            // path, "1", text, "--" give one call of three items. An empty line is kept as an
            // empty item.
            if (line == "--") {
                calls.push_back(cur);
                cur.clear();
            } else {
                cur.push_back(line);
            }
        }
        return calls;
    }
    std::string ProductLog() const {
        std::string p = tmp / "Quillora.log";
        return qltest::Exists(p) ? qltest::ReadFile(p) : "";
    }
};

std::string Join(const std::vector<std::string>& items) {
    std::string s;
    // The separator goes before each item but the first, so {"VNGetAllTxt", "", "a"} gives
    // "VNGetAllTxt#*##*#a": an empty item still keeps its place.
    for (size_t i = 0; i < items.size(); ++i) s += (i ? kSep : "") + items[i];
    return s;
}

// The texts within a case all differ, so a swapped pair would show. The order is not always that
// of the parameters: `VNGetAllTxt("a", "b", "c")` sends "c" first.
TEST(ExcTool, EachExportJoinsItsArgumentsInItsOrder) {
    ToolEnv env;
    struct Case {
        const char* what;
        int (*call)();
        std::vector<std::string> items;
    } cases[] = {
        {"AddSignatureFromNormalTypeEx",
         [] { return VN_SignPDF_New_AddSignatureFromNormalTypeEx("t1", "t2", "t3", 4, -5, 1.5f, 0.0f, 8, "t 9", 10); },
         {"AddSignatureFromNormalTypeEx", "t3", "t1", "t2", "4", "-5", "1.500000", "0.000000", "8", "t 9", "10"}},
        {"CaCheckSign", [] { return VN_SignPDF_New_CaCheckSign("a", "b", "c", 4); }, {"CaCheckSign", "a", "b", "c", "4"}},
        {"VNGetPagesSealCountsEx", [] { return VN_SignPDF_New_VNGetPagesSealCountsEx("a", "b", "c", "d", 5); },
         {"VNGetPagesSealCountsEx", "c", "a", "b", "d", "5"}},
        {"VNGetPagesSealCounts", [] { return VN_SignPDF_New_VNGetPagesSealCounts("a", "b", "c", 4); },
         {"VNGetPagesSealCounts", "a", "b", "c", "4"}},
        {"VNGetAllTxt", [] { return VN_SignPDF_New_VNGetAllTxt("a", "b", "c"); }, {"VNGetAllTxt", "c", "a", "b"}},
        // No shell sees the line: quotes, "$(...)", ";" and an empty text arrive as they are.
        {"shell characters",
         [] { return VN_SignPDF_New_VNGetAllTxt("$(touch pwned)", "a'b\"c;d", ""); },
         {"VNGetAllTxt", "", "$(touch pwned)", "a'b\"c;d"}},
    };
    // One environment serves all the cases and the record grows with each call, so `n` is the
    // number of runs expected so far and the last run belongs to the current case.
    size_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), 0);
        auto calls = env.Calls();
        ASSERT_EQ(calls.size(), ++n);
        ASSERT_EQ(calls.back().size(), 3u);  // argv[0], the count, the one argument
        EXPECT_EQ(calls.back()[0], env.base + "/syswow64/vel-marin/VNPDFExcTool.exe");
        EXPECT_EQ(calls.back()[1], "1");
        EXPECT_EQ(calls.back()[2], Join(c.items));
    }
    // Had a shell expanded "$(touch pwned)", the file would be in the current folder.
    EXPECT_FALSE(qltest::Exists("pwned"));
}

// Floats are written with "." whatever the host's locale; a decimal-comma locale is made for the
// test with localedef when the system has none installed.
TEST(ExcTool, FloatsHaveSixDecimalsInAnyLocale) {
    ToolEnv env;
    TestFolder locales;
    const char* comma = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"}) {
        // `setlocale` returns null for a locale that is not installed and changes nothing. On
        // success the locale is already in force, so the loop stops there.
        if (std::setlocale(LC_NUMERIC, name)) {
            comma = name;
            break;
        }
    }
    // Declared outside the `if` so that LOCPATH stays set for the rest of the test.
    std::unique_ptr<qltest::ScopedEnv> locpath;
    // Exit code 1 from localedef means it gave warnings but still wrote the locale, so it is
    // accepted with 0.
    if (!comma && qltest::RunCommand("localedef -i de_DE -f UTF-8 '" + locales.Path() + "de_DE.UTF-8' >/dev/null 2>&1") <= 1) {
        locpath = std::make_unique<qltest::ScopedEnv>("LOCPATH", locales.Path());
        if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) comma = "de_DE.UTF-8";
    }
    ASSERT_NE(comma, nullptr) << "no decimal-comma locale could be had (package locales)";
    char probe[32];
    std::snprintf(probe, sizeof probe, "%f", 1.5);
    // Proves that plain `printf` formatting really writes a comma now; without it the test could
    // pass in a locale that changes nothing.
    EXPECT_STREQ(probe, "1,500000");
    EXPECT_EQ(VN_SignPDF_New_AddSignatureFromNormalTypeEx("a", "b", "c", 1, 2, 1.5f, 0.0f, 3, "d", 4), 0);
    // These values are exact in binary, so six decimals show them without rounding.
    EXPECT_EQ(VN_SignPDF_New_AddSignatureFromNormalTypeEx("a", "b", "c", 1, 2, -0.25f, 123456.5f, 3, "d", 4), 0);
    // The locale belongs to the whole process, so it is put back before the checks below, which
    // may leave the test early.
    std::setlocale(LC_NUMERIC, "C");
    auto calls = env.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_NE(calls[0][2].find(kSep + "1.500000" + kSep + "0.000000" + kSep), std::string::npos) << calls[0][2];
    EXPECT_NE(calls[1][2].find(kSep + "-0.250000" + kSep + "123456.500000" + kSep), std::string::npos) << calls[1][2];
}

TEST(ExcTool, WhereTheToolIsLookedForAndWhatTheExportsAnswer) {
    {
        SCOPED_TRACE("the first folder wins");
        ToolEnv env(true, true);
        EXPECT_EQ(VN_SignPDF_New_CaCheckSign("a", "b", "c", 1), 0);
        ASSERT_EQ(env.Calls().size(), 1u);
        EXPECT_EQ(env.Calls()[0][0], env.base + "/syswow64/vel-marin/VNPDFExcTool.exe");
    }
    {
        SCOPED_TRACE("system32 when syswow64 has none");
        ToolEnv env(false, true);
        EXPECT_EQ(VN_SignPDF_New_CaCheckSign("a", "b", "c", 1), 0);
        ASSERT_EQ(env.Calls().size(), 1u);
        EXPECT_EQ(env.Calls()[0][0], env.base + "/system32/vel-marin/VNPDFExcTool.exe");
    }
    struct Case {
        const char* what;
        void (*setup)(ToolEnv&);
        int expected;       // every export but the seal count
        // Kept apart from `expected` because 440 alone does not tell: a tool killed by a signal
        // has run and left its record, while one that cannot be executed has not.
        bool started;
    } cases[] = {
        {"exit code 0", [](ToolEnv&) {}, 0, true},
        {"exit code 7", [](ToolEnv& e) { e.Control("rc", "7"); }, 7, true},
        {"exit code 255", [](ToolEnv& e) { e.Control("rc", "255"); }, 255, true},
        {"exit code 440 cannot pass (8 bits)", [](ToolEnv& e) { e.Control("rc", "440"); }, 440 & 255, true},
        {"no base folder", [](ToolEnv& e) { e.settings.Set("ExcToolBaseFolder", ""); }, 441, false},
        {"a relative base folder", [](ToolEnv& e) { e.settings.Set("ExcToolBaseFolder", "windows"); }, 441, false},
        {"no tool", [](ToolEnv& e) { std::filesystem::remove_all(e.base); }, 442, false},
        {"a tool that is not executable",
         [](ToolEnv& e) { ::chmod((e.base + "/syswow64/vel-marin/VNPDFExcTool.exe").c_str(), 0644); }, 440, false},
        {"a tool killed by a signal", [](ToolEnv& e) { e.Control("signal", "9"); }, 440, true},
        {"a tool that is slow to end", [](ToolEnv& e) { e.Control("sleep", "300"); e.Control("rc", "3"); }, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new environment for each case; `setup` then breaks or adjusts a working installation,
        // and nothing carries over to the next case.
        ToolEnv env;
        c.setup(env);
        EXPECT_EQ(VN_SignPDF_New_AddSignatureFromNormalTypeEx("a", "b", "c", 1, 2, 1.0f, 2.0f, 3, "d", 4), c.expected);
        EXPECT_EQ(VN_SignPDF_New_CaCheckSign("a", "b", "c", 1), c.expected);
        EXPECT_EQ(VN_SignPDF_New_VNGetPagesSealCountsEx("a", "b", "c", "d", 5), c.expected);
        EXPECT_EQ(VN_SignPDF_New_VNGetAllTxt("a", "b", "c"), c.expected);
        // A count: a tool that could not run counts nothing.
        EXPECT_EQ(VN_SignPDF_New_VNGetPagesSealCounts("a", "b", "c", 4), c.expected >= 440 ? 0 : c.expected);
        // Five exports are called above, so a tool that starts is recorded five times, even when
        // it fails each time.
        EXPECT_EQ(env.Calls().size(), c.started ? 5u : 0u);
    }
}

TEST(ExcTool, TextsThatWouldChangeTheFieldsAreRefused) {
    ToolEnv env;
    EXPECT_EQ(VN_SignPDF_New_CaCheckSign("a#*#b", "b", "c", 1), 440);
    // Joined, this would read "a#*#*#b". The first separator is found right after "a", which
    // leaves "*#b" as the next field.
    EXPECT_EQ(VN_SignPDF_New_CaCheckSign("a#*", "b", "c", 1), 440);      // "a#*" + "#*#" splits early
    EXPECT_EQ(VN_SignPDF_New_VNGetAllTxt("a", "b", "x#*#y"), 440);
    EXPECT_EQ(VN_SignPDF_New_CaCheckSign(nullptr, "b", "c", 1), 440);
    EXPECT_EQ(VN_SignPDF_New_VNGetPagesSealCounts("a#*#b", "b", "c", 1), 0);
    // The line may hold 4999 characters, not one more: nothing is cut.
    const size_t fixed = std::string("VNGetAllTxt").size() + 3 * kSep.size() + 2;  // "b", "c"
    // `fixed` is 11 + 9 + 2 = 22, so 4977 characters fill the line to exactly 4999, and 4978 in
    // the next call make it 5000, which is refused.
    EXPECT_EQ(VN_SignPDF_New_VNGetAllTxt("b", "c", std::string(4999 - fixed, 'x').c_str()), 0);
    EXPECT_EQ(VN_SignPDF_New_VNGetAllTxt("b", "c", std::string(5000 - fixed, 'x').c_str()), 440);
    // Separator-like texts that keep the fields are taken.
    EXPECT_EQ(VN_SignPDF_New_CaCheckSign("*#", "a#", "x*", 1), 0);
    auto calls = env.Calls();
    // Only the two accepted calls reached the tool; a refused text is turned away before anything
    // is started.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0][2].size(), 4999u);
    EXPECT_EQ(calls[1][2], Join({"CaCheckSign", "*#", "a#", "x*", "1"}));
}

TEST(ExcTool, TheProductLogIsAppendedAcrossCallsAndNeverTruncated) {
    ToolEnv env;
    qltest::WriteFile(env.tmp / "Quillora.log", "earlier\r\n");
    ASSERT_EQ(VN_SignPDF_New_AddSignatureFromNormalTypeEx("a", "b", "c", 1, 2, 1.0f, 2.0f, 3, "d", 4), 0);
    ASSERT_EQ(VN_SignPDF_New_AddSignatureFromNormalTypeEx("a", "b", "c", 1, 2, 1.0f, 2.0f, 3, "d", 4), 0);
    std::string log = env.ProductLog();
    ASSERT_EQ(log.rfind("earlier\r\n", 0), 0u) << log;
    const char* steps[] = {"1", "2", "3", "14", "15", "16", "17"};
    // The walk starts after "earlier\r\n", which is 9 bytes. Each entry must begin where the last
    // one ended, so an extra, missing or reordered entry fails at once.
    size_t at = 9;
    for (int call = 0; call < 2; ++call) {
        for (const char* s : steps) {
            std::string head = std::string(s) + "........:";
            ASSERT_EQ(log.compare(at, head.size(), head), 0) << log.substr(at);
            at = log.find("\r\n", at);
            ASSERT_NE(at, std::string::npos);
            at += 2;
        }
    }
    // Nothing may follow the last entry of the second call.
    EXPECT_EQ(at, log.size());
    // A call that ends early writes the entries up to there; the other exports write none.
    env.settings.Set("ExcToolBaseFolder", "");
    EXPECT_EQ(VN_SignPDF_New_AddSignatureFromNormalTypeEx("a", "b", "c", 1, 2, 1.0f, 2.0f, 3, "d", 4), 441);
    EXPECT_EQ(VN_SignPDF_New_CaCheckSign("a", "b", "c", 1), 441);
    // Only what was added since `log` was read. The call without a base folder stops after entry
    // 2.
    std::string more = env.ProductLog().substr(log.size());
    EXPECT_EQ(more.find("1........:"), 0u) << more;
    EXPECT_NE(more.find("\r\n2........:"), std::string::npos) << more;
    EXPECT_EQ(more.find("3........:"), std::string::npos) << more;

    // A link at the log's name is not followed: the entry is dropped and the target untouched.
    TestFolder other;
    qltest::WriteFile(other / "target", "kept");
    // The old log has to go first, because a link cannot be created over an existing name.
    std::filesystem::remove(env.tmp / "Quillora.log");
    std::filesystem::create_symlink(other / "target", env.tmp / "Quillora.log");
    env.settings.Set("ExcToolBaseFolder", env.base);
    // The answer is still 0: an entry that cannot be written does not fail the export.
    EXPECT_EQ(VN_SignPDF_New_AddSignatureFromNormalTypeEx("a", "b", "c", 1, 2, 1.0f, 2.0f, 3, "d", 4), 0);
    EXPECT_EQ(qltest::ReadFile(other / "target"), "kept");
    // A log the library creates is the user's alone.
    std::filesystem::remove(env.tmp / "Quillora.log");
    EXPECT_EQ(VN_SignPDF_New_AddSignatureFromNormalTypeEx("a", "b", "c", 1, 2, 1.0f, 2.0f, 3, "d", 4), 0);
    struct stat st {};
    ASSERT_EQ(::stat((env.tmp / "Quillora.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
