// Fuzz target: CGif89Reader::Open on arbitrary bytes, then frames read round
// the animation both as composed DIBs and as device bitmaps. Must not crash,
// hang or leak on any input.
#include "Gif89Reader.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// The reader takes a path: the bytes go into one in-memory file for the
// whole run.
const std::string& MemoryFile()
{
    static const std::string path = [] {
        const int fd = memfd_create("gif89", 0);
        return "/proc/self/fd/" + std::to_string(fd);
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& path = MemoryFile();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    CGif89Reader reader;
    if (!reader.Open(path.c_str()))
        return 0;
    // Screens up to the limit are legal, but composing very large ones only
    // slows the search down without reaching new code.
    if (static_cast<long long>(reader.GetScreenWidth()) * reader.GetScreenHeight() <= (1 << 20))
        for (int i = 0; i < 6; ++i)
            delete reader.GetNextDib(0x808080);
    for (int i = 0; i < 3; ++i) {
        CBitmap frame;
        frame.Attach(i == 0 ? reader.FirstImage() : reader.NextImage());
    }
    return 0;
}
