// Replays the multi-file list fuzz target over its seeds with any compiler, as CI does: lists made
// by the library itself, hand-made ones with odd entries, and every prefix of each.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "foundation/base64.h"
#include "foundation/globalparam.h"
#include "services/multifilelist.h"
#include "support/testenv.h"

// Declared by hand because the test itself plays the fuzzing engine's part and calls the target
// directly; C linkage has to match the definition or the link fails.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// A list entry is a whole XML text in Base64 inside a file element, so hand-made inner documents
// are encoded here; the "nested entries" seed goes through it twice.
std::string Entry(const std::string& inner) { return "<file>" + ql::Base64EncodeString(inner) + "</file>"; }

// The folder is joined to the file name without a separator, so it has to end with one. Failures
// are reported with EXPECT because ASSERT cannot be used in a function that returns a value.
std::vector<std::pair<std::string, std::string>> Seeds(const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> seeds;
    std::string made;
    // The cipher library is looked for beside this library only: the fakes' folder.
    std::snprintf(ql::g_szModulePath, sizeof ql::g_szModulePath, "%slibQuillora.so", qltest::OutDir().c_str());
    qltest::WriteFile(folder + "doc.bin", std::string(300, 'd'));
    EXPECT_EQ(ql::AddCurFileInfoToList(made, 1, 100, folder + "doc.bin"), 0);
    seeds.emplace_back("made by the library", made);
    // The 20-byte SHA-1 digest of the three letters "abc", which is why the entry built from it
    // says filelen 3.
    const std::string sha1abc = ql::Base64EncodeString(std::string("\xA9\x99\x3E\x36\x47\x06\x81\x6A\xBA\x3E"
                                                                   "\x25\x71\x78\x50\xC2\x6C\x9C\xD0\xD8\x9D", 20));
    seeds.emplace_back("a signed entry", "<files>" + Entry("<HashParams><hashvalue>" + sha1abc +
                                                           "</hashvalue><filelen>3</filelen><signdata>c2ln</signdata></HashParams>") +
                                             "</files>");
    seeds.emplace_back("an empty hash value", "<files>" + Entry("<HashParams><hashvalue/><signdata>eA==</signdata></HashParams>") + "</files>");
    seeds.emplace_back("an entry that is not XML", "<files>" + Entry("<HashParams><hash") + "<file>@@@</file></files>");
    seeds.emplace_back("nested entries", "<files>" + Entry("<files>" + Entry("<HashParams/>") + "</files>") + "</files>");
    seeds.emplace_back("entities and a declaration", "<?xml version=\"1.0\"?><files><file>&#65;&amp;&lt;</file><x/></files>");
    seeds.emplace_back("another root", "<list><file>AAAA</file></list>");
    seeds.emplace_back("empty", "");
    return seeds;
}

TEST(MultiFileListFuzz, SeedsReplay) {
    qltest::TestFolder folder;
    qltest::ScopedEnv tmp("TMPDIR", folder.Path());
    for (const auto& [name, bytes] : Seeds(folder.Path())) {
        SCOPED_TRACE(name);
        // The bound is inclusive, so both the empty input and the complete list are run: a seed of
        // 10 bytes makes 11 calls, the empty seed one.
        for (size_t n = 0; n <= bytes.size(); ++n)
            EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), n), 0);
    }
}

}  // namespace
