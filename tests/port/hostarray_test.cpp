// The host array view: appends grow the host's storage by its own rule, and an array that cannot
// be trusted is refused, never written through.
#include <gtest/gtest.h>

#include <cstdlib>

#include "port/hostarray.h"

namespace {

using ql::port::HostArray;

TEST(HostArray, AppendGrowsByTheArraysRule) {
    struct Case {
        int32_t growBy;
        int32_t appended;
        int32_t capacity;  // after the appends
    } cases[] = {
        {0, 1, 4},      // default step: at least 4
        {0, 5, 8},
        {3, 4, 6},      // nGrowBy elements at a time
        {-1, 40, 40},   // below 0 counts as the default
        {0, 100, 109},  // from 32 on the step is nSize / 8
    };
    for (const Case& c : cases) {
        QlHostArray a{};
        a.nGrowBy = c.growBy;
        HostArray<int32_t> view(&a);
        for (int32_t i = 0; i < c.appended; ++i) ASSERT_TRUE(view.Append(i * 7));
        EXPECT_EQ(a.nSize, c.appended);
        EXPECT_GE(a.nMaxSize, a.nSize);
        EXPECT_EQ(a.nMaxSize, c.capacity) << c.growBy << " " << c.appended;
        for (int32_t i = 0; i < c.appended; ++i) EXPECT_EQ(static_cast<int32_t*>(a.pData)[i], i * 7);
        std::free(a.pData);  // the host releases the storage with free()
    }
}

TEST(HostArray, KeepsTheHostsElementsAndAppendsAfterThem) {
    QlHostArray a{};
    a.pData = std::malloc(2 * sizeof(int32_t));
    a.nMaxSize = 2;
    a.nSize = 2;
    static_cast<int32_t*>(a.pData)[0] = 11;
    static_cast<int32_t*>(a.pData)[1] = 12;
    HostArray<int32_t> view(&a);
    ASSERT_TRUE(view.Append(13));
    ASSERT_EQ(a.nSize, 3);
    EXPECT_EQ(view.Data()[0], 11);
    EXPECT_EQ(view.Data()[1], 12);
    EXPECT_EQ(view.Data()[2], 13);
    std::free(a.pData);
}

TEST(HostArray, RefusesAnArrayItCannotTrust) {
    int32_t storage[2] = {};
    QlHostArray cases[] = {
        {nullptr, 1, 1, 0, 0},  // a size without storage
        {storage, -1, 2, 0, 0}, // a negative size
        {storage, 3, 2, 0, 0},  // more in use than allocated
    };
    for (QlHostArray& a : cases) {
        QlHostArray before = a;
        HostArray<int32_t> view(&a);
        EXPECT_FALSE(view.Valid());
        EXPECT_FALSE(view.Append(1));
        EXPECT_EQ(a.pData, before.pData);
        EXPECT_EQ(a.nSize, before.nSize);
        EXPECT_EQ(view.Size(), 0);
    }
    EXPECT_FALSE(HostArray<int32_t>(nullptr).Append(1));
}

}  // namespace
