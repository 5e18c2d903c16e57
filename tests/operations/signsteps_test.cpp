// The steps the signing exports share, seen alone: the host's position array as the find-text
// exports read it, and the QR road's signer name cut to the export's buffer.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "operations/signsteps.h"

namespace {

// Runs each host array through ReadHostPositions. A refused array must come back with count 0 and
// no pointer, so a caller cannot walk storage whose count was rejected. The INT_MAX / 9 row claims
// room for INT_MAX entries, so the check of count against room lets it pass and a separate limit
// has to refuse it.
TEST(HostPositions, AnArrayThatCannotBeTrustedHoldsNone) {
    TextSignPosition items[2] = {{1, 10, 20}, {2, 30, 40}};
    struct Case {
        const char* name;
        QlHostArray array;
        int count;
    } cases[] = {
        {"two positions", {items, 2, 2, 0, 0}, 2},
        {"room for more", {items, 1, 2, 0, 0}, 1},
        {"empty", {items, 0, 2, 0, 0}, 0},
        {"a negative count", {items, -1, 2, 0, 0}, 0},
        {"a count above the room", {items, 3, 2, 0, 0}, 0},
        {"no storage with a count", {nullptr, 2, 2, 0, 0}, 0},
        {"more than the object numbers hold", {items, INT_MAX / 9, INT_MAX, 0, 0}, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ql::HostPositions p = ql::ReadHostPositions(&c.array);
        EXPECT_EQ(p.count, c.count);
        // The empty row also expects a null pointer, although its array points at items.
        EXPECT_EQ(p.data, c.count ? items : nullptr);
    }
    EXPECT_EQ(ql::ReadHostPositions(nullptr).count, 0);
}

// The limit is 127 bytes, and a two-byte character must not be split by it. 70 such characters
// keep 63, which is 126 bytes; with one "a" in front the same 63 fit exactly, 127 in all. Text
// without "@" gives an empty name.
TEST(QrSignerName, TheSealTextBeforeItsFirstAtNeverCutInsideACharacter) {
    const std::string gbk = "\xd5\xc5";  // one two-byte character
    std::string longGbk;
    for (int i = 0; i < 70; ++i) longGbk += gbk;  // 140 bytes
    struct Case {
        const char* name;
        std::string text, name_;
    } cases[] = {
        {"name before @", "Zhang San@Unit@2030", "Zhang San"},
        {"no @", "Zhang San", ""},
        {"@ first", "@Unit", ""},
        {"127 bytes kept", std::string(130, 'a') + "@", std::string(127, 'a')},
        {"two-byte characters whole", longGbk + "@x", longGbk.substr(0, 126)},
        {"odd start then two-byte", "a" + longGbk + "@", "a" + longGbk.substr(0, 126)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ql::QrSignerName(c.text), c.name_);
    }
}

}  // namespace
