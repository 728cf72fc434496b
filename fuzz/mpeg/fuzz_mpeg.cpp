// Exercises LLMpegReader::Open and 50 NextFrameImage calls on arbitrary
// bytes: system layer, header loop, every picture and macroblock type,
// prediction at picture edges, dithering and the rewind at the end.
#include "LLMpegReader.h"
#include "MpegMessages.h"

#include <cstdint>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// Open takes a path: feed it an in-memory file.
struct MemoryFile {
    MemoryFile() : fd(memfd_create("mpeg_fuzz", 0)), path("/proc/self/fd/" + std::to_string(fd)) {}
    ~MemoryFile() { close(fd); }
    bool Put(const std::uint8_t* data, std::size_t size)
    {
        return ftruncate(fd, 0) == 0 && pwrite(fd, data, size, 0) == ssize_t(size);
    }
    int fd;
    std::string path;
};

void Quiet(const char*, const char*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static MemoryFile file;
    static const bool quiet = (mpeg::SetMessageHook(&Quiet), true);
    (void)quiet;
    if (!file.Put(data, size))
        return 0;
    LLMpegReader reader;
    if (!reader.Open(file.path.c_str()))
        return 0;
    const std::size_t bytes = static_cast<std::size_t>(reader.CodedWidth()) * reader.CodedHeight();
    // Huge pictures (up to 4096x4096) are decoded too, but only a few times
    // and the largest without dithering, which takes the same path as for
    // small ones: instrumented, fifty of them would take minutes.
    if (bytes > (1u << 20)) {
        MpegFramePlanes planes;
        reader.NextFramePlanes(&planes);
        return 0;
    }
    const int calls = bytes > (1u << 16) ? 3 : 50;
    volatile unsigned sink = 0;
    for (int i = 0; i < calls; ++i) {
        unsigned char* image = reader.NextFrameImage();
        if (!image)
            break;
        // Reading the ends of the buffer lets ASan check its size.
        sink = sink + image[0] + image[bytes - 1];
    }
    reader.Close();
    return 0;
}
