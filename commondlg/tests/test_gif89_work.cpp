// What a composed GIF frame costs is bounded by the logical screen, not by
// what an image descriptor claims: a tiny file naming a 4096 x 4096 image on
// a 16 x 16 screen must not make the reader take the image's area in memory
// for every frame. The program counts its own largest allocation, so it is
// a test program of its own.
#include "Gif89Reader.h"
#include "support/gif_tools.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

namespace {

std::atomic<std::size_t> g_largest{0};

void* Take(std::size_t size)
{
    std::size_t seen = g_largest.load(std::memory_order_relaxed);
    while (size > seen && !g_largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
    return std::malloc(size ? size : 1);
}

} // namespace

void* operator new(std::size_t size)
{
    if (void* p = Take(size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Take(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Take(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

TEST(Gif89Work, AHugeImageOnASmallScreenCostsTheScreen)
{
    const giftest::Bytes table = {0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
    giftest::GifBuilder g("GIF89a", 16, 16, table);
    for (int flags : {0, 0x40})
        g.Image(0, 0, 4096, 4096, flags, {}, 2, {{4, 3}, {1, 3}, {5, 3}});
    g.Trailer();
    giftest::TempDir dir;
    const auto path = dir / "huge.gif";
    giftest::WriteFile(path, g.bytes);

    CGif89Reader reader;
    ASSERT_EQ(reader.Open(path.c_str()), 1);
    for (int frame = 0; frame < 2; ++frame) {
        g_largest = 0;
        std::unique_ptr<CDib> dib(reader.GetNextDib(0x808080));
        ASSERT_TRUE(dib);
        EXPECT_LT(g_largest.load(), std::size_t(1) << 20) << "frame " << frame;
    }
}
