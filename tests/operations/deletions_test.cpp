// The watermark list as the deletion reads it: one entry per "|", an empty entry ends the list,
// and a last entry without its "|" is kept.
#include <gtest/gtest.h>

#include "operations/deletions.h"

namespace {

TEST(WatermarkList, EntriesUpToTheFirstEmptyOne) {
    struct Case {
        std::string list;
        std::vector<std::string> entries;
    } cases[] = {
        {"5 0 R|6 0 R|", {"5 0 R", "6 0 R"}},
        {"5 0 R|6 0 R", {"5 0 R", "6 0 R"}},  // no closing "|": the entry is still a watermark
        {"5 0 R||6 0 R|", {"5 0 R"}},
        {"|5 0 R|", {}},
        {"", {}},
        {"7 1 R|\n", {"7 1 R"}},
    };
    for (const Case& c : cases) EXPECT_EQ(ql::WatermarkEntries(c.list), c.entries) << c.list;
}

}  // namespace
