// GUID names, unique temporary files, the temporary folder rule and the clean-up of fixed names.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <regex>
#include <set>

#include "foundation/tmpfiles.h"
#include "port/tempdir.h"
#include "support/testenv.h"

namespace {

// The fixed 4 and the digit from 8 to B are the version and variant marks of a random UUID.
// Lowercase digits do not match.
const std::regex kGuid("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");

// The folder comes first because TMPDIR is set from its path.
struct TmpEnv {
    qltest::TestFolder folder;
    qltest::ScopedEnv tmp{"TMPDIR", folder.Path()};
};

TEST(GuidNames, ShapeUniquenessAndNoFileMade) {
    TmpEnv env;
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        std::string name;
        ASSERT_EQ(ql::GetGuidTmpFileName(name, ".pdf"), 1);
        // The 36 characters are 32 hex digits and four hyphens; the other 4 are the suffix ".pdf".
        ASSERT_EQ(name.size(), env.folder.Path().size() + 36 + 4);
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // name begins with the temporary folder.
        ASSERT_EQ(name.rfind(env.folder.Path(), 0), 0u);
        ASSERT_TRUE(std::regex_match(name.substr(env.folder.Path().size(), 36), kGuid)) << name;
        ASSERT_EQ(name.substr(name.size() - 4), ".pdf");
        seen.insert(name);
    }
    EXPECT_EQ(seen.size(), 1000u);
    EXPECT_EQ(qltest::ListFolder(env.folder.Path()).size(), 0u);

    std::string guid = "old text";
    ASSERT_EQ(ql::GetGuidString(guid), 1);
    EXPECT_TRUE(std::regex_match(guid, kGuid));
}

TEST(GuidNames, BufferFormWithEmptySuffixAndAFolderTooLong) {
    TmpEnv env;
    char buf[260];
    ASSERT_EQ(ql::GetGuidTmpFileNameBuf("", buf), 1);
    EXPECT_EQ(std::string(buf).size(), env.folder.Path().size() + 36);

    // The folder takes 252 characters, so with 36 for the GUID and one for the terminator the name
    // needs 289 bytes, more than the 260 of the buffer.
    qltest::ScopedEnv longTmp("TMPDIR", "/" + std::string(250, 'd') + "/");
    std::strcpy(buf, "untouched");
    EXPECT_EQ(ql::GetGuidTmpFileNameBuf("", buf), 0);
    EXPECT_STREQ(buf, "untouched");
}

TEST(UniqueTempFile, MadeAt0600OrFailureAnswered) {
    TmpEnv env;
    EXPECT_EQ(ql::CreateTmpFileName(nullptr), 1);
    char buf[260];
    ASSERT_EQ(ql::CreateTmpFileName(buf), 0);
    struct stat st {};
    ASSERT_EQ(::stat(buf, &st), 0);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(std::string(buf).substr(std::string(buf).size() - 4), ".tmp");

    qltest::ScopedEnv missing("TMPDIR", env.folder / "no/such/folder/");
    EXPECT_NE(ql::CreateTmpFileName(buf), 0);  // no file was made: not a success
    // On failure this function empties the buffer, unlike GetGuidTmpFileNameBuf, which leaves the
    // old text in it.
    EXPECT_STREQ(buf, "");
}

TEST(TempFolder, DefaultIsAPrivateFolderOfTheUser) {
    qltest::ScopedEnv tmp("TMPDIR", "x");  // ScopedEnv restores TMPDIR afterwards
    ::unsetenv("TMPDIR");
    std::string folder = ql::port::TempFolder();
    ASSERT_EQ(folder, "/tmp/quillora-" + std::to_string(::getuid()) + "/");
    struct stat st {};
    // lstat does not follow a symbolic link, so a link to a folder elsewhere would fail the folder
    // check below.
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    ::setenv("TMPDIR", "/var/tmp", 1);
    // A missing final slash is added, which lets callers append a file name directly.
    EXPECT_EQ(ql::port::TempFolder(), "/var/tmp/");
}

TEST(DeleteTmpFiles, RemovesTheTenFixedFilesOnly) {
    TmpEnv env;
    ql::DeleteTmpFiles();  // none exists: no error
    const char* removed[] = {"TMP_GIFCONTENTFILENAME", "TMP_GIFPALEFILENAME", "TMP_MASKFILENAME",
                             "TMP_APPENFILENAME",      "TMP_SIGNMESSAGE",     "TMP_CATALOGOBJ",
                             "TMP_REWRITEOBJ",         "TMP_TAILER",          "VN_PDF_SDK_TMP_ANNOTS_PATH1",
                             "VN_PDF_SDK_TMP_SIGFLAGS_PATH"};
    // Several of these names only extend a removed one, such as TMP_REWRITEOBJ1 after
    // TMP_REWRITEOBJ, so a clean-up that matched by prefix would fail here.
    const char* kept[] = {"TMP_XOBJ", "TMP_OBJFILENAMES", "TMP_REWRITEOBJ1", "TMP_TAILER2",
                          "VN_PDF_SDK_TMP_ANNOTS_PATH2", "TMP_PDF_STREAM_DATA"};
    for (const char* n : removed) qltest::WriteFile(env.folder / n, "x");
    for (const char* n : kept) qltest::WriteFile(env.folder / n, "x");
    ql::DeleteTmpFiles();
    for (const char* n : removed) EXPECT_FALSE(qltest::Exists(env.folder / n)) << n;
    for (const char* n : kept) EXPECT_TRUE(qltest::Exists(env.folder / n)) << n;
}

}  // namespace
