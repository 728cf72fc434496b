// The RIFF side of the layer: reads an AVI file's headers and builds, for
// each stream, the list of its chunks (samples and palette changes). Every
// size and count read from the file is checked against the bytes left in
// its parent before anything is allocated or read.
#pragma once

#include "qnavifile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qnavi {

// Where the file's bytes come from: a file descriptor or caller's memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t Size() const = 0;
    // Reads exactly `n` bytes at `at`; false when they are not all there.
    virtual bool Read(std::uint64_t at, void* into, std::size_t n) const = 0;
    // Reads `rows` rows of `rowBytes` each from `at` on, the first into
    // `firstRow`, each next one `step` bytes further (a negative step turns
    // them over); false when they are not all there.
    virtual bool ReadRows(std::uint64_t at, std::size_t rowBytes, std::size_t rows, std::uint8_t* firstRow,
                          std::ptrdiff_t step) const
    {
        for (std::size_t r = 0; r < rows; ++r)
            if (!Read(at + r * rowBytes, firstRow + std::ptrdiff_t(r) * step, rowBytes))
                return false;
        return true;
    }
};

std::unique_ptr<ByteSource> OpenFileSource(const std::string& path);
std::unique_ptr<ByteSource> MemorySource(const void* data, std::size_t size);

// One indexed chunk of a stream: its data (after the 8-byte header).
struct Chunk {
    std::uint64_t offset;
    std::uint32_t size;
    bool key;
};

// A '##pc' chunk, applied before sample `beforeSample`.
struct PaletteChange {
    std::uint32_t beforeSample;
    std::uint64_t offset;
    std::uint32_t size;
};

struct StreamHeader {
    DWORD fccType = 0;
    DWORD fccHandler = 0;
    DWORD dwFlags = 0;
    WORD wPriority = 0;
    WORD wLanguage = 0;
    DWORD dwInitialFrames = 0;
    DWORD dwScale = 0;
    DWORD dwRate = 0;
    DWORD dwStart = 0;
    DWORD dwLength = 0;
    DWORD dwSuggestedBufferSize = 0;
    DWORD dwQuality = 0;
    DWORD dwSampleSize = 0;
    std::int16_t rcFrame[4] = {0, 0, 0, 0}; // left, top, right, bottom
};

struct StreamDesc {
    StreamHeader header;
    std::vector<std::uint8_t> format; // the 'strf' bytes
    std::string name;                 // 'strn'
    std::uint64_t superIndexAt = 0;   // 'indx' data, 0 = none
    std::uint32_t superIndexSize = 0;
    std::vector<Chunk> chunks;
    std::vector<PaletteChange> paletteChanges;
};

struct MainHeader {
    DWORD dwMicroSecPerFrame = 0;
    DWORD dwMaxBytesPerSec = 0;
    DWORD dwFlags = 0;
    DWORD dwTotalFrames = 0;
    DWORD dwStreams = 0;
    DWORD dwSuggestedBufferSize = 0;
    DWORD dwWidth = 0;
    DWORD dwHeight = 0;
};

struct AviContents {
    MainHeader main;
    std::vector<StreamDesc> streams;
    bool hadIndex = false; // idx1 or OpenDML indexes were used
};

// Parses the headers and the index; false when the file is not an AVI
// file or has no usable header list.
bool ParseAvi(const ByteSource& source, AviContents& out);

inline std::uint32_t Le32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
inline std::uint16_t Le16(const std::uint8_t* p)
{
    return std::uint16_t(p[0] | p[1] << 8);
}

} // namespace qnavi
