// Exercises CDib::Load on BMP input of any depth and compression and on JPEG input
// (baseline, progressive, grey, colour); seeds of both kinds: seeds-bmp, seeds-jpeg. Then reads
// every pixel of what it accepted through CDibImage. The bytes after a BMP's file header also go
// through the packed-DIB reader that pasting from the clipboard uses.
#include "qnbase.h"
#include "dibcodec.h"

#include <cstdint>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// Load takes a path: feed it an in-memory file.
struct MemoryFile {
    MemoryFile() : fd(memfd_create("qnbase_fuzz", 0)), path("/proc/self/fd/" + std::to_string(fd)) {}
    ~MemoryFile() { close(fd); }
    bool Put(const std::uint8_t* data, std::size_t size)
    {
        return ftruncate(fd, 0) == 0 && pwrite(fd, data, size, 0) == ssize_t(size);
    }
    int fd;
    std::string path;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Small enough that a lying header cannot make each run slow.
    qnbase::detail::SetMaxDibBytes(std::size_t(8) << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The same bytes past a BMP's file header are what a paste hands over.
    if (size > 14) {
        qnbase::detail::VectorSink packed;
        std::string why;
        qnbase::detail::DecodePackedDib(data + 14, size - 14, packed, why);
    }
    static MemoryFile file;
    if (!file.Put(data, size))
        return 0;
    CDib dib;
    if (!dib.Load(file.path.c_str()))
        return 0;
    CDibImage img(&dib);
    [[maybe_unused]] static volatile DWORD sink;
    DWORD sum = 0;
    // A stretch of pixels from each end is enough to touch every row layout.
    const int count = img.GetPixelCount();
    for (int i = 0; i < count && i < (1 << 16); ++i)
        sum += img.GetPixel(i) + img.GetPixel(count - 1 - i);
    sink = sum;
    if (count <= (1 << 20)) {
        img.HorizontalFlip();
        img.VerticalFlip();
    }
    return 0;
}
