// The child-process layer: a program started by its absolute path with its arguments as given
// (no shell), waited for, its exit code or its death by a signal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "port/process.h"
#include "support/testenv.h"

namespace {

using ql::port::ChildProcess;

// The full path is needed because Start refuses a bare name, as the last test checks.
std::string Tool() { return qltest::OutDir() + "VNPDFExcTool.exe"; }

TEST(ChildProcess, RunsByAbsolutePathWithItsArgumentsAndPassesTheExitCode) {
    qltest::TestFolder folder;
    qltest::ScopedEnv control("QL_FAKE_VNPDFEXCTOOL_DIR", folder.Path());
    // 0 and 255 are the ends of the range an exit status can carry.
    for (int code : {0, 9, 255}) {
        qltest::WriteFile(folder / "rc", std::to_string(code));
        ChildProcess child;
        // A space, a command substitution and an empty string are what a shell would split, run or
        // drop.
        ASSERT_TRUE(child.Start(Tool(), {"one two", "$(touch x)", ""}));
        ASSERT_TRUE(child.Wait());
        int got = -1;
        ASSERT_TRUE(child.ExitCode(got));
        EXPECT_EQ(got, code);
    }
    std::string calls = qltest::ReadFile(folder / "calls");
    // The tool's log is compared up to the first "--", which is the first run: the path, the count
    // 3, then one argument a line, the empty one as a blank line.
    EXPECT_EQ(calls.substr(0, calls.find("--\n") + 3), Tool() + "\n3\none two\n$(touch x)\n\n--\n");
    // If a shell had seen the second argument, touch would have made this file in the current
    // folder.
    EXPECT_FALSE(qltest::Exists("x"));
}

TEST(ChildProcess, WaitsWithoutLimitAndADeathBySignalHasNoExitCode) {
    qltest::TestFolder folder;
    qltest::ScopedEnv control("QL_FAKE_VNPDFEXCTOOL_DIR", folder.Path());
    qltest::WriteFile(folder / "sleep", "400");
    auto t0 = std::chrono::steady_clock::now();
    {
        ChildProcess child;
        ASSERT_TRUE(child.Start(Tool(), {}));
        ASSERT_TRUE(child.Wait());
        // The tool is told to sleep 400 ms; the bound is 10 ms lower to allow for timer rounding.
        EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(390));
    }
    // The control folder is shared by both runs, so the delay is taken away before the signal is
    // set.
    std::filesystem::remove(folder / "sleep");
    qltest::WriteFile(folder / "signal", "15");
    ChildProcess killed;
    ASSERT_TRUE(killed.Start(Tool(), {}));
    ASSERT_TRUE(killed.Wait());
    int code = -1;
    // Wait succeeds because the child has ended, yet there is no code to give after a signal.
    EXPECT_FALSE(killed.ExitCode(code));
}

TEST(ChildProcess, RefusesWhatItCannotStart) {
    qltest::TestFolder folder;
    std::string plain = folder / "plain.exe";
    qltest::WriteFile(plain, "#!/bin/sh\nexit 0\n");
    ::chmod(plain.c_str(), 0644);
    std::string garbage = folder / "garbage.exe";
    qltest::WriteFile(garbage, "not a program");
    ::chmod(garbage.c_str(), 0755);
    // Two bare names, one of them a program normally found through PATH, a missing file, a file
    // without the execute bit and a folder.
    for (const std::string& path : {std::string("VNPDFExcTool.exe"), std::string("sh"), folder / "missing.exe", plain,
                                    folder.Path()}) {
        SCOPED_TRACE(path);
        ChildProcess child;
        EXPECT_FALSE(child.Start(path, {}));
        EXPECT_FALSE(child.Wait());
        int code = 0;
        EXPECT_FALSE(child.ExitCode(code));
    }
    // A file that is executable but no program: the system refuses it.
    ChildProcess child;
    // Both outcomes are accepted: Start reports the failed exec itself, or the child starts and
    // then ends with 127 or without an exit code.
    if (child.Start(garbage, {})) {
        ASSERT_TRUE(child.Wait());
        int code = 0;
        EXPECT_TRUE(!child.ExitCode(code) || code == 127);
    }
}

}  // namespace
