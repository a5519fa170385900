/*
 * Checks VOK_SyncArray holding _SERVER_LIST entries. An empty array gives null from GetAt, and
 * once it has elements any index past the end gives the first element. Duplicates are kept,
 * RemoveAll returns to the empty state, and Add stores a copy, so later changes to the caller's
 * value do not reach the list.
 */
#include "client/directory/VOK_SyncArray.h"
#include "client/directory/ServerList.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using VOK::VOK_Util::VOK_SyncArray;

TEST(VOK_SyncArray, EmptyArrayHasNoElements) {
    VOK_SyncArray<_SERVER_LIST> list;
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetAt(0), nullptr);
    // static_cast<unsigned>(-1) is UINT_MAX, the largest possible index.
    EXPECT_EQ(list.GetAt(static_cast<unsigned>(-1)), nullptr);
    EXPECT_TRUE(list.RemoveAll());
}

TEST(VOK_SyncArray, OutOfRangeIndexesGiveTheFirstElement) {
    VOK_SyncArray<_SERVER_LIST> list;
    ASSERT_TRUE(list.Add({"one", "1.1.1.1"}));
    ASSERT_TRUE(list.Add({"two", "2.2.2.2"}));
    ASSERT_TRUE(list.Add({"two", "2.2.2.2"})); // duplicates stay
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetAt(2)->strName, "two");
    EXPECT_EQ(list.GetAt(1)->strAddr, "2.2.2.2");
    for (unsigned index : {3u, 4u, UINT_MAX, static_cast<unsigned>(-1)})
        EXPECT_EQ(list.GetAt(index)->strName, "one") << index;
    EXPECT_TRUE(list.RemoveAll());
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetAt(0), nullptr);
}

TEST(VOK_SyncArray, AddKeepsACopy) {
    VOK_SyncArray<_SERVER_LIST> list;
    _SERVER_LIST server{"name", "addr"};
    list.Add(server);
    server.strName = "changed";
    EXPECT_EQ(list.GetAt(0)->strName, "name");
}

} // namespace
