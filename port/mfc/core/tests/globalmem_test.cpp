#include "qnmfc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace {

TEST(GlobalMemTest, MoveableBlockLocksToZeroedBytes)
{
    HGLOBAL h = GlobalAlloc(GHND, 255);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalSize(h), 255u);
    char* p = static_cast<char*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 255; ++i)
        ASSERT_EQ(p[i], 0);
    EXPECT_EQ(GlobalHandle(p), h);
    EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 1u);
    EXPECT_EQ(GlobalLock(h), p);
    EXPECT_TRUE(GlobalUnlock(h));
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
    EXPECT_FALSE(GlobalUnlock(h));  // not locked any more
    EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(GlobalMemTest, ReAllocKeepsContentAndZeroFillsOnRequest)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
    std::memcpy(GlobalLock(h), "abcd", 4);
    EXPECT_EQ(GlobalReAlloc(h, 64, GMEM_ZEROINIT), nullptr) << "a locked block must not move";
    GlobalUnlock(h);
    ASSERT_EQ(GlobalReAlloc(h, 64, GMEM_ZEROINIT), h);
    EXPECT_EQ(GlobalSize(h), 64u);
    const char* p = static_cast<const char*>(GlobalLock(h));
    EXPECT_EQ(std::memcmp(p, "abcd", 4), 0);
    for (int i = 4; i < 64; ++i)
        ASSERT_EQ(p[i], 0);
    GlobalUnlock(h);

    ASSERT_EQ(GlobalReAlloc(h, 0, GMEM_MOVEABLE), h);
    EXPECT_EQ(GlobalLock(h), nullptr);  // discarded: the handle stays, the bytes are gone
    GlobalFree(h);
}

TEST(GlobalMemTest, FixedBlockIsItsOwnPointer)
{
    HGLOBAL h = GlobalAlloc(GPTR, 8);
    EXPECT_EQ(GlobalLock(h), h);
    EXPECT_EQ(GlobalReAlloc(h, 16, 0), nullptr) << "a fixed block grows only when it may move";
    HGLOBAL moved = GlobalReAlloc(h, 16, GMEM_MOVEABLE | GMEM_ZEROINIT);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(GlobalSize(moved), 16u);
    GlobalFree(moved);
    EXPECT_EQ(GlobalFree(nullptr), nullptr);
    EXPECT_EQ(GlobalLock(nullptr), nullptr);
}

TEST(GlobalMemTest, BlockFilledOnOneThreadIsReadOnAnother)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 32);
    std::thread writer([h] {
        std::strcpy(static_cast<char*>(GlobalLock(h)), "node dll");
        GlobalUnlock(h);
    });
    writer.join();
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(h)), "node dll");
    GlobalUnlock(h);
    GlobalFree(h);
}

}  // namespace
