/*
 * Tests CArray growth, shrinking, zeroing of new entries, adding an element of the array itself,
 * and inserting and removing in the middle. Tests CList positions kept through other edits, walks
 * in both directions, and reading the count while another thread changes the list.
 */
#include "qnmfc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// After each resize, the first three entries must keep their values and every later entry must
// read 0. The steps mix growing and shrinking with different growBy values.
TEST(CArrayTest, SetSizeGrowthKeepsOldEntriesAndZeroesNewOnes)
{
    CArray<int, int> a;
    a.SetSize(3);
    for (int i = 0; i < 3; ++i)
        a[i] = 10 + i;
    const struct {
        INT_PTR size;
        INT_PTR growBy;
    } steps[] = {{5, -1}, {4, -1}, {40, 0}, {41, 100}, {1000, -1}};
    for (const auto& step : steps) {
        a.SetSize(step.size, step.growBy);
        ASSERT_EQ(a.GetSize(), step.size);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(a[i], 10 + i) << "after SetSize(" << step.size << ")";
        for (INT_PTR i = 3; i < step.size; ++i)
            ASSERT_EQ(a[i], 0) << "entry " << i << " after SetSize(" << step.size << ")";
        // Entries past a shrink come back zeroed, not with their old values.
        for (INT_PTR i = 3; i < step.size; ++i)
            a[i] = -1;
        a.SetSize(3);
    }
    // Shrinking to zero releases the storage, so GetData returns null.
    a.SetSize(0);
    EXPECT_EQ(a.GetData(), nullptr);
}

TEST(CArrayTest, PointerEntriesStartNullLikeASlotArray)
{
    // Newly added pointer entries must start as nullptr, while existing ones keep their values.
    CArray<void*, void*> slots;
    slots.SetSize(4);
    slots[1] = &slots;
    slots.SetSize(9);
    EXPECT_EQ(slots[1], &slots);
    for (INT_PTR i = 4; i < 9; ++i)
        EXPECT_EQ(slots[i], nullptr);
}

TEST(CArrayTest, AddOfItsOwnElementSurvivesReallocation)
{
    CStringArray a;
    // The long string keeps its characters on the heap. a[0] is passed by reference into Add,
    // which may reallocate the storage that reference points into.
    a.Add("first entry, long enough to live on the heap");
    for (int i = 0; i < 200; ++i)
        a.Add(a[0]);
    ASSERT_EQ(a.GetSize(), 201);
    EXPECT_EQ(a[200], a[0]);
}

TEST(CArrayTest, InsertAndRemoveMoveTheTail)
{
    CStringArray a;
    for (const char* s : {"a", "b", "c"})
        a.Add(s);
    // InsertAt(1, "x", 2) inserts two copies at index 1. Inserting at 7 when the size is 5 fills
    // indexes 5 and 6 with empty strings.
    a.InsertAt(1, "x", 2);
    a.InsertAt(7, "end");  // past the end: the gap is filled with empty strings
    const char* expected[] = {"a", "x", "x", "b", "c", "", "", "end"};
    ASSERT_EQ(a.GetSize(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_STREQ(a[i], expected[i]) << i;
    // Removing 4 entries from index 1 drops "x", "x", "b" and "c", which leaves {"a", "", "",
    // "end"}.
    a.RemoveAt(1, 4);
    ASSERT_EQ(a.GetSize(), 4);
    EXPECT_STREQ(a[0], "a");
    EXPECT_STREQ(a[3], "end");
    EXPECT_EQ(a.GetUpperBound(), 3);
}

TEST(CListTest, PositionsWalkBothWaysAndSurviveOtherRemovals)
{
    CList<CString, const CString&> list(2);
    // The list is built as [b], then [a, b], then [a, b, d], then [a, b, c, d], and finally [0, a,
    // b, c, d]. Position b stays valid through every insert.
    const POSITION b = list.AddTail("b");
    list.AddHead("a");
    const POSITION d = list.AddTail("d");
    list.InsertAfter(b, "c");
    list.InsertBefore(list.GetHeadPosition(), "0");

    CString forward;
    for (POSITION pos = list.GetHeadPosition(); pos;)
        forward += list.GetNext(pos);
    EXPECT_STREQ(forward, "0abcd");
    CString backward;
    for (POSITION pos = list.GetTailPosition(); pos;)
        backward += list.GetPrev(pos);
    EXPECT_STREQ(backward, "dcba0");

    // After b is removed, the list is [0, a, c, d]: position d still reads "d", FindIndex(2) is
    // "c", and FindIndex(4) is past the end.
    list.RemoveAt(b);
    EXPECT_STREQ(list.GetAt(d), "d");
    EXPECT_EQ(list.Find("c"), list.FindIndex(2));
    EXPECT_EQ(list.Find("b"), nullptr);
    EXPECT_EQ(list.FindIndex(4), nullptr);
    EXPECT_STREQ(list.RemoveHead(), "0");
    EXPECT_STREQ(list.RemoveTail(), "d");
    EXPECT_EQ(list.GetCount(), 2);
    list.RemoveHead();
    list.RemoveHead();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetHeadPosition(), nullptr);
    list.AddTail("again");
    EXPECT_STREQ(list.GetHead(), list.GetTail());
}

TEST(CListTest, CountMayBeReadWhileAnotherThreadChangesTheList)
{
    CPtrList list;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done.load()) {
            const INT_PTR n = list.GetCount();
            ASSERT_GE(n, 0);
            ASSERT_LE(n, 8);
        }
    });
    int token = 0;
    for (int round = 0; round < 2000; ++round) {
        for (int i = 0; i < 8; ++i)
            list.AddTail(&token);
        while (!list.IsEmpty())
            list.RemoveHead();
    }
    done = true;
    reader.join();
}

}  // namespace
