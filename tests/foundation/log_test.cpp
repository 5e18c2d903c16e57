// The log hook with and without the log sink, the debugger output's limit, the trace writers.
#include <gtest/gtest.h>

#include <string>

#include "foundation/log.h"
#include "support/testenv.h"

namespace {

using qltest::ReadFile;

// The folder must stay the first member: the other two are initialised from its path, and reverse
// destruction ends them while it still exists. Because TMPDIR points into it, a trace file left
// behind by a writer shows up in this folder.
struct LogEnv {
    qltest::TestFolder folder;
    qltest::ScopedSettings settings{folder.Path()};
    qltest::ScopedEnv tmp{"TMPDIR", folder.Path()};
};

TEST(LogHook, WithTheLogSinkEachCallAppendsALine) {
    LogEnv env;
    env.settings.Set("SiblingFolder", qltest::OutDir());
    env.settings.Set("SystemLibrarySearch", "0");
    env.settings.Set("LogFile", env.folder / "quillora.log");
    ql::LogHookProc hook = ql::GetLogHook();
    hook("%s...%d:%d", "VN_SignPDF_New_MutiSignature", 2, 1234);
    hook("second");
    // Neither format string ends in a line break, so both breaks expected here are added on the
    // logging side.
    EXPECT_EQ(ReadFile(env.folder / "quillora.log"), "VN_SignPDF_New_MutiSignature...2:1234\nsecond\n");
}

TEST(LogHook, MissingLibraryOrMissingEntryGivesTheDoNothingHook) {
    LogEnv env;
    env.settings.Set("SystemLibrarySearch", "0");
    env.settings.Set("LogFile", env.folder / "quillora.log");
    for (std::string sibling : {env.folder / "nowhere", qltest::OutDir() + "fakes/vnlog-noentry"}) {
        SCOPED_TRACE(sibling);
        env.settings.Set("SiblingFolder", sibling);
        ql::LogHookProc hook = ql::GetLogHook();
        // This is fatal on failure because the hook is called next; callers get a usable function
        // even when no library can be loaded.
        ASSERT_NE(hook, nullptr);
        hook("step %d %s", 1, "text");  // must return and do nothing
        EXPECT_FALSE(qltest::Exists(env.folder / "quillora.log"));
    }
}

TEST(DebugOutput, SilentByDefaultAndCutAt4095Characters) {
    LogEnv env;
    std::string sink = env.folder / "debug.txt";
    ql::OutputDebugPrintf("%s", "nowhere");  // no sink named: nothing is written anywhere
    EXPECT_FALSE(qltest::Exists(sink));
    env.settings.Set("DebugOutput", sink);
    std::string text(5000, 'x');
    ql::OutputDebugPrintf("%s", text.c_str());
    // Of the 5000 characters 905 are dropped, and the line break is added after the cut, so the
    // file holds 4096 bytes.
    EXPECT_EQ(ReadFile(sink), std::string(4095, 'x') + "\n");
}

TEST(TraceFiles, WritersLeaveNoFileBehind) {
    LogEnv env;
    ql::WriteTmpNamedLog("elapsed 12", "");
    EXPECT_TRUE(qltest::ListFolder(env.folder.Path()).size() == 1);  // only the settings file

    ql::WriteTmpNamedLog("elapsed 12", "LT.SignPDFMessage.log");
    EXPECT_FALSE(qltest::Exists(env.folder / "LT.SignPDFMessage.log"));

    // A leftover file is planted first, so the check also covers removal of an old file, not just
    // of one the writer made itself.
    qltest::WriteFile(env.folder / "PDF_SIG_LOG.LOG", "left by a crash\r\n");
    ql::WritePdfSigLog("step 3");
    EXPECT_FALSE(qltest::Exists(env.folder / "PDF_SIG_LOG.LOG"));
    ql::WritePdfSigLog("step 4");
    EXPECT_FALSE(qltest::Exists(env.folder / "PDF_SIG_LOG.LOG"));
}

TEST(TraceFiles, UnwritableTemporaryFolderIsNoError) {
    LogEnv env;
    // This hides the value set by LogEnv and is destroyed before it, so the two restore TMPDIR in
    // the right order.
    qltest::ScopedEnv tmp("TMPDIR", env.folder / "missing/");
    ql::WritePdfSigLog("step");
    ql::WriteTmpNamedLog("step", "LT.ReadCertAndSetPin.log");
    EXPECT_FALSE(qltest::Exists(env.folder / "missing"));
}

}  // namespace
