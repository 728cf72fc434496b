/*
 * Checks C1dArray's size and capacity rules. Shrinking and regrowing within capacity reuses the
 * buffer and keeps old values, while growing past capacity reallocates to exactly the count.
 * Copies are deep and sized to the count, and RemoveAll keeps storage while FreeAll releases it.
 */
#include <gtest/gtest.h>

#include "neuronkit.h"

TEST(C1dArray, ResizeWithinCapacityOnlySetsTheCount) {
    C1dArray<double> a(4);
    EXPECT_EQ(a.GetSize(), 4);
    EXPECT_EQ(a.GetCapacity(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(a[i], 0.0) << "new elements are value-initialised";
        a[i] = i + 1.5;
    }
    // Kept to prove that the later regrow to 4 leaves the buffer in place.
    const double* buffer = a.GetData();

    ASSERT_TRUE(a.Resize(2));
    EXPECT_EQ(a.GetSize(), 2);
    EXPECT_EQ(a.GetCapacity(), 4);
    ASSERT_TRUE(a.Resize(4));
    EXPECT_EQ(a.GetData(), buffer);
    EXPECT_EQ(a[3], 4.5) << "elements past the count keep their values";
}

TEST(C1dArray, ResizeBeyondCapacityReallocatesToExactlyTheCount) {
    C1dArray<double> a(3);
    a[0] = 1;
    a[1] = 2;
    a[2] = 3;
    ASSERT_TRUE(a.Resize(7));
    EXPECT_EQ(a.GetCapacity(), 7);
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(a[2], 3);
    EXPECT_EQ(a[6], 0.0);
    // A negative size is refused and leaves the count at 7.
    EXPECT_FALSE(a.Resize(-1));
    EXPECT_EQ(a.GetSize(), 7);
}

TEST(C1dArray, AddGrowsAndCopiesAreDeep) {
    C1dArray<SPair> pairs;
    for (int i = 0; i < 9; ++i) {
        SPair p;
        p.m_input.Resize(1);
        p.m_input[0] = i;
        pairs.Add(p);
    }
    // Adding an element of the array itself while the buffer moves.
    pairs.Add(pairs[0]);
    ASSERT_EQ(pairs.GetSize(), 10);
    EXPECT_GE(pairs.GetCapacity(), 10);
    EXPECT_EQ(pairs[9].m_input[0], 0.0);
    EXPECT_EQ(pairs[8].m_input[0], 8.0);

    C1dArray<SPair> copy(pairs);
    copy[3].m_input[0] = -1;
    EXPECT_EQ(pairs[3].m_input[0], 3.0);
    EXPECT_EQ(copy.GetCapacity(), 10) << "a copy holds the counted elements only";

    // Appending the array to itself doubles it, and element 13 is the copy of element 3, which was
    // set to -1.
    copy.Append(copy);
    ASSERT_EQ(copy.GetSize(), 20);
    EXPECT_EQ(copy[13].m_input[0], -1.0);

    copy.RemoveAll();
    EXPECT_EQ(copy.GetSize(), 0);
    EXPECT_EQ(copy.GetCapacity(), 20);
    copy.FreeAll();
    EXPECT_EQ(copy.GetCapacity(), 0);
    EXPECT_EQ(copy.GetData(), nullptr);
}
