// Test helpers for the GIF decoder and player: Debian's packaged ImageMagick
// and giflib tools make and decode GIFs independently of our decoder.
#pragma once

#include "imagemagick.h"
#include "qnbase/dib.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace giftest {

using Bytes = std::vector<std::uint8_t>;

// Programs of the installed Debian packages, found with dpkg -L so that a
// stand-in earlier on PATH is never used; empty when not installed.
const std::string& ConvertTool();
const std::string& GiftextTool();

// Runs the program argv[0] (no shell) and keeps its standard output; true
// when it exits with status 0.
using qntest::Run;
bool Convert(const std::vector<std::string>& args);

// ImageMagick's frame `index` of `file` flattened onto white as 8-bit RGB,
// top row first; empty on failure.
Bytes MagickFrame(const std::filesystem::path& file, int index);
// The number of frames ImageMagick finds in `file`.
int MagickFrameCount(const std::filesystem::path& file);

// A 24-bit CDib as 8-bit RGB, top row first.
Bytes DibRgb(const CDib& dib);

Bytes ReadFile(const std::filesystem::path& file);
void WriteFile(const std::filesystem::path& file, const Bytes& bytes);

// A fresh folder under the test's own HOME, removed at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// A GIF assembled byte by byte, for layouts no encoder writes.
struct GifBuilder {
    Bytes bytes;
    // Header and logical screen; `table` (3 bytes an entry, 2^n entries)
    // becomes the global colour table when not empty.
    GifBuilder(const char* signature, int width, int height, const Bytes& table);
    void Gce(int flags, int delay, int transparentIndex);
    // Image descriptor, optional local table, minimum code size and the
    // codes packed least-significant bit first with the given widths.
    void Image(int left, int top, int width, int height, int flags, const Bytes& localTable, int minCodeSize,
               const std::vector<std::pair<int, int>>& codesAndWidths);
    void Trailer() { bytes.push_back(0x3B); }
};

} // namespace giftest
