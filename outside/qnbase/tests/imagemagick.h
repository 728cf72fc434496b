// Test helpers: run Debian's packaged ImageMagick to make test images and to
// decode them independently of qnbase.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qntest {

// The packaged convert binary, found through dpkg so that a stand-in program
// named `convert` earlier on PATH is never used. Empty when not installed.
const std::string& ConvertTool();

// Runs argv[0] with the arguments (no shell), capturing standard output.
// True when it exits with status 0.
bool Run(const std::vector<std::string>& argv, std::vector<std::uint8_t>* out = nullptr);

// `convert <args...>`; true on success.
bool Convert(const std::vector<std::string>& args);

// ImageMagick's own decoding of `file` as 8-bit RGB, top row first. With
// `despiteWarning` its output is taken even when it exits non-zero after a
// warning (its RLE4 reader reports end-of-file on complete files).
std::vector<std::uint8_t> MagickRgb(const std::filesystem::path& file, bool despiteWarning = false);

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& file);
void WriteBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace qntest
