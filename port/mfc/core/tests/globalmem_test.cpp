/*
 * Tests the global memory block calls. Moveable handles are locked to pointers, and a lock count
 * is kept in the flags. Reallocation is refused while a block is locked. A block of size zero is
 * discarded while its handle stays valid. A fixed block's handle is its own pointer. Blocks are
 * used across threads, and large blocks are freed and handed out again.
 */
#include "qnmfc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace {

TEST(GlobalMemTest, MoveableBlockLocksToZeroedBytes)
{
    // GHND asks for a moveable block whose bytes start zeroed.
    HGLOBAL h = GlobalAlloc(GHND, 255);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalSize(h), 255u);
    char* p = static_cast<char*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 255; ++i)
        ASSERT_EQ(p[i], 0);
    // GlobalHandle maps a locked pointer back to the handle it came from.
    EXPECT_EQ(GlobalHandle(p), h);
    EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 1u);
    // A second lock returns the same pointer and raises the count to 2.
    EXPECT_EQ(GlobalLock(h), p);
    EXPECT_TRUE(GlobalUnlock(h));
    // The unlock that brings the count to zero returns FALSE but leaves the last error at
    // NO_ERROR, which tells it apart from a failure.
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
    EXPECT_FALSE(GlobalUnlock(h));  // not locked any more
    EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(GlobalMemTest, ReAllocKeepsContentAndZeroFillsOnRequest)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
    std::memcpy(GlobalLock(h), "abcd", 4);
    // A locked block may not move, so growing it returns null and leaves the handle as it was.
    EXPECT_EQ(GlobalReAlloc(h, 64, GMEM_ZEROINIT), nullptr) << "a locked block must not move";
    GlobalUnlock(h);
    // Once unlocked, the handle stays the same across growth; bytes 0..3 are kept and 4..63 are
    // zeroed.
    ASSERT_EQ(GlobalReAlloc(h, 64, GMEM_ZEROINIT), h);
    EXPECT_EQ(GlobalSize(h), 64u);
    const char* p = static_cast<const char*>(GlobalLock(h));
    EXPECT_EQ(std::memcmp(p, "abcd", 4), 0);
    for (int i = 4; i < 64; ++i)
        ASSERT_EQ(p[i], 0);
    GlobalUnlock(h);

    // Reallocating to size 0 discards the bytes but keeps the handle, so a later lock yields null.
    ASSERT_EQ(GlobalReAlloc(h, 0, GMEM_MOVEABLE), h);
    EXPECT_EQ(GlobalLock(h), nullptr);  // discarded: the handle stays, the bytes are gone
    GlobalFree(h);
}

TEST(GlobalMemTest, FixedBlockIsItsOwnPointer)
{
    // GPTR asks for a fixed, zeroed block, and locking it returns the handle itself.
    HGLOBAL h = GlobalAlloc(GPTR, 8);
    EXPECT_EQ(GlobalLock(h), h);
    EXPECT_EQ(GlobalReAlloc(h, 16, 0), nullptr) << "a fixed block grows only when it may move";
    // With GMEM_MOVEABLE the fixed block may be moved, so the returned handle can differ from h.
    HGLOBAL moved = GlobalReAlloc(h, 16, GMEM_MOVEABLE | GMEM_ZEROINIT);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(GlobalSize(moved), 16u);
    GlobalFree(moved);
    // A null handle is accepted by free and lock, and both return null.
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
    // Joining the writer makes its bytes visible to this thread before they are read.
    writer.join();
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(h)), "node dll");
    GlobalUnlock(h);
    GlobalFree(h);
}

}  // namespace

// Large blocks of one size are handed out again after they are freed: a
// block that comes back must still honour GMEM_ZEROINIT and a smaller fixed
// block that was shrunk in place must never be handed out as a bigger one.
TEST(GlobalMemTest, RecycledLargeBlocksAreZeroedOnRequest)
{
    // 640*480*3 = 921600 bytes, the size reused in every round.
    constexpr SIZE_T kFrame = 640 * 480 * 3;
    for (UINT flags : {UINT(GMEM_MOVEABLE), UINT(GMEM_FIXED)}) {
        SCOPED_TRACE(flags);
        for (int round = 0; round < 3; ++round) {
            HGLOBAL dirty = GlobalAlloc(flags, kFrame);
            ASSERT_NE(dirty, nullptr);
            // Filled with 0xA5 so that a recycled block handed out without zeroing would show
            // nonzero bytes below.
            std::memset(GlobalLock(dirty), 0xA5, kFrame);
            GlobalUnlock(dirty);
            GlobalFree(dirty);

            HGLOBAL clean = GlobalAlloc(flags | GMEM_ZEROINIT, kFrame);
            ASSERT_NE(clean, nullptr);
            const auto* p = static_cast<const unsigned char*>(GlobalLock(clean));
            // Samples one byte in every 4093 plus the last byte, rather than reading all 921600.
            for (SIZE_T i = 0; i < kFrame; i += 4093)
                ASSERT_EQ(p[i], 0) << "byte " << i;
            ASSERT_EQ(p[kFrame - 1], 0);
            GlobalUnlock(clean);
            GlobalFree(clean);
        }
    }

    HGLOBAL shrunk = GlobalAlloc(GMEM_FIXED, kFrame);
    // Shrinking a fixed block with no flags keeps it in place, so the same handle comes back.
    ASSERT_EQ(GlobalReAlloc(shrunk, kFrame / 2, 0), shrunk);
    GlobalFree(shrunk);
    HGLOBAL half = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, kFrame / 2);
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(GlobalSize(half), kFrame / 2);
    // For a fixed block the handle is the pointer, so the last byte of the half size can be
    // written straight through it.
    static_cast<unsigned char*>(half)[kFrame / 2 - 1] = 1;  // the whole asked size is usable
    GlobalFree(half);
}
