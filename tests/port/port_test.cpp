// The platform layer pieces the foundation stands on: settings, library names, files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "port/dynlib.h"
#include "port/files.h"
#include "port/settings.h"
#include "support/testenv.h"

namespace {

TEST(Settings, DefaultsChangesAndBrokenFiles) {
    qltest::TestFolder folder;
    {
        // With no settings file at all, both the text and the integer form must give the caller's
        // default.
        qltest::ScopedEnv none("QUILLORA_SETTINGS", folder / "missing.xml");
        EXPECT_EQ(ql::port::Setting("AnsiCodePage", "936"), "936");
        EXPECT_EQ(ql::port::SettingInt("AnsiCodePage", 936), 936);
    }
    qltest::ScopedSettings settings(folder.Path(), {{"AnsiCodePage", "65001"}, {"Empty", ""}});
    EXPECT_EQ(ql::port::SettingInt("AnsiCodePage", 936), 65001);
    // A value that is present but empty counts as not set.
    EXPECT_EQ(ql::port::Setting("Empty", "def"), "def");
    settings.Set("AnsiCodePage", "1252");  // rewritten between calls: read again
    EXPECT_EQ(ql::port::SettingInt("AnsiCodePage", 936), 1252);
    settings.Set("AnsiCodePage", "12x");
    // The whole text must be a number: "12x" is not read as 12 but falls back to the default.
    EXPECT_EQ(ql::port::SettingInt("AnsiCodePage", 936), 936);
    // The elements are left open, so 950 must not be picked out of the broken file; the default
    // comes back instead.
    qltest::WriteFile(settings.Path(), "<QuilloraSettings><AnsiCodePage>950");  // does not parse
    EXPECT_EQ(ql::port::Setting("AnsiCodePage", "936"), "936");
}

// The folder is dropped, ".dll" in either case becomes ".so" and "lib" goes in front, while the
// case of the base name stays, since file names on Linux are case-sensitive. A name that already
// ends in ".so" is left as it is.
TEST(DynLib, WindowsNamesMapToSharedObjects) {
    EXPECT_EQ(ql::port::DynLib::SharedObjectName("VNLog.dll"), "libVNLog.so");
    EXPECT_EQ(ql::port::DynLib::SharedObjectName("ZUVeruvIvo.DLL"), "libZUVeruvIvo.so");
    EXPECT_EQ(ql::port::DynLib::SharedObjectName("C:\\Windows\\tsadll.dll"), "libtsadll.so");
    EXPECT_EQ(ql::port::DynLib::SharedObjectName("libfoo.so"), "libfoo.so");
}

TEST(DynLib, LoadFromLooksOnlyInTheGivenFolders) {
    qltest::TestFolder folder;
    ql::port::DynLib lib;
    // The library exists in OutDir(), but that folder is not in the list, so this must fail. The
    // next call adds it after the empty folder, which shows that the search goes on past a folder
    // without the file.
    EXPECT_FALSE(lib.LoadFrom({folder.Path()}, "VNLog.dll"));
    ASSERT_TRUE(lib.LoadFrom({folder.Path(), qltest::OutDir()}, "VNLog.dll"));
    EXPECT_NE(lib.Symbol("ExtendOutputDebugString"), nullptr);
    EXPECT_EQ(lib.Symbol("NoSuchEntry"), nullptr);
}

TEST(Files, NewFilesArePrivateAndLinksAreNotFollowed) {
    qltest::TestFolder folder;
    ql::port::File f;
    ASSERT_TRUE(f.Open(folder / "new", ql::port::File::Mode::CreateTruncate));
    f.Close();
    struct stat st {};
    ASSERT_EQ(::stat((folder / "new").c_str(), &st), 0);
    // The mask keeps the permission bits and drops the file type that st_mode also holds.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    qltest::WriteFile(folder / "target", "secret");
    ASSERT_EQ(::symlink((folder / "target").c_str(), (folder / "link").c_str()), 0);
    EXPECT_FALSE(f.Open(folder / "link", ql::port::File::Mode::CreateTruncate));
    // Refusing the link is not enough: CreateTruncate must not have emptied the file behind it
    // either.
    EXPECT_EQ(qltest::ReadFile(folder / "target"), "secret");
    EXPECT_FALSE(f.Open(folder / "target", ql::port::File::Mode::CreateExclusive));
}

TEST(Files, CopyMoveAndAtomicWrite) {
    qltest::TestFolder folder;
    std::string big(3 << 20, 'q');
    // One odd byte in 3 MiB of equal ones makes a shifted or repeated block show up in the
    // comparison.
    big[12345] = '!';
    qltest::WriteFile(folder / "src", big);
    ASSERT_TRUE(ql::port::CopyFile(folder / "src", folder / "dst"));
    EXPECT_EQ(qltest::ReadFile(folder / "dst"), big);
    // Copying a file onto itself is refused, as opening the destination for writing could empty
    // the source.
    EXPECT_FALSE(ql::port::CopyFile(folder / "src", folder / "src"));
    EXPECT_FALSE(ql::port::CopyFile(folder / "missing", folder / "dst2"));
    // A missing source must not leave an empty destination behind.
    EXPECT_FALSE(qltest::Exists(folder / "dst2"));

    ql::port::File out;
    ASSERT_TRUE(out.Open(folder / "part", ql::port::File::Mode::CreateTruncate));
    // Bytes 12340 to 12349 hold the odd byte at index 5, so a wrong offset would be seen.
    ASSERT_TRUE(ql::port::CopyRange(folder / "src", 12340, 10, out));
    // Two bytes are left from this offset and ten are asked for, so the call fails. It may still
    // have written those two, which is why just the first ten bytes of the file are compared
    // below.
    EXPECT_FALSE(ql::port::CopyRange(folder / "src", static_cast<long long>(big.size()) - 2, 10, out));
    out.Close();
    EXPECT_EQ(qltest::ReadFile(folder / "part").substr(0, 10), big.substr(12340, 10));

    ASSERT_TRUE(ql::port::WriteFileAtomically(folder / "atomic", "abc", 3));
    EXPECT_EQ(qltest::ReadFile(folder / "atomic"), "abc");
    ASSERT_TRUE(ql::port::MoveFile(folder / "atomic", folder / "moved"));
    EXPECT_FALSE(qltest::Exists(folder / "atomic"));
    EXPECT_EQ(qltest::ListFolder(folder.Path()).size(), 4u);  // src dst part moved: no leftovers
}

}  // namespace
