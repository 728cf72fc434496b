/*
 * Finds the packaged ImageMagick and giflib programs through dpkg file listings and runs them to
 * decode GIF frames into flat RGB. DibRgb turns a CDib into the same layout, so decoder output can
 * be compared byte for byte. TempDir and the file helpers hold test files. GifBuilder only
 * appends, so blocks are emitted in file order: constructor, then Gce and Image blocks, then
 * Trailer.
 */
#include "gif_tools.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace giftest {

namespace {

// Returns the first listed path ending in suffix, or empty when dpkg fails or nothing matches.
std::string FromPackage(const char* package, const std::string& suffix)
{
    Bytes listing;
    if (!Run({"/usr/bin/dpkg", "-L", package}, &listing))
        return {};
    std::istringstream lines(std::string(listing.begin(), listing.end()));
    std::string line;
    while (std::getline(lines, line))
        if (line.size() >= suffix.size() && line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0)
            return line;
    return {};
}

} // namespace

const std::string& ConvertTool()
{
    // A function-local static, so dpkg runs at most once per process and an empty result stays
    // cached.
    static const std::string tool = FromPackage("imagemagick-6.q16", "/bin/convert-im6.q16");
    return tool;
}

const std::string& GiftextTool()
{
    static const std::string tool = FromPackage("giflib-tools", "/bin/giftext");
    return tool;
}

bool Convert(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{ConvertTool()};
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(argv);
}

Bytes MagickFrame(const std::filesystem::path& file, int index)
{
    Bytes rgb;
    // The "[n]" suffix makes ImageMagick read only frame n.
    const std::string frame = file.string() + "[" + std::to_string(index) + "]";
    if (!Run({ConvertTool(), frame, "-background", "white", "-flatten", "-depth", "8", "rgb:-"}, &rgb))
        return {};
    return rgb;
}

int MagickFrameCount(const std::filesystem::path& file)
{
    Bytes text;
    if (!Run({ConvertTool(), file.string(), "-format", "%n\\n", "info:-"}, &text))
        return 0;
    // atoi reads only the leading number and gives 0 for empty output.
    return std::atoi(std::string(text.begin(), text.end()).c_str());
}

Bytes DibRgb(const CDib& dib)
{
    Bytes rgb;
    const int w = dib.Width(), h = dib.Height();
    // Rows are padded to four bytes: width 5 needs 15 bytes, rounded up to 16.
    const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) & ~std::size_t(3);
    const auto* bits = reinterpret_cast<const std::uint8_t*>(dib.GetBits());
    for (int y = 0; y < h; ++y) {
        // Stored rows run bottom-up, so output row y reads stored row h-1-y.
        const std::uint8_t* row = bits + static_cast<std::size_t>(h - 1 - y) * stride;
        for (int x = 0; x < w; ++x) {
            // Stored blue-green-red order is written out as red-green-blue.
            rgb.push_back(row[x * 3 + 2]);
            rgb.push_back(row[x * 3 + 1]);
            rgb.push_back(row[x * 3]);
        }
    }
    return rgb;
}

Bytes ReadFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& file, const Bytes& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TempDir::TempDir()
{
    const char* home = std::getenv("HOME");
    // Falls back to /tmp when HOME is unset or empty. mkdtemp fills in XXXXXX in place; on failure
    // m_path stays empty.
    std::string pattern = std::string(home && *home ? home : "/tmp") + "/gif.XXXXXX";
    if (::mkdtemp(pattern.data()))
        m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The error_code overload keeps a failed or empty removal from throwing out of the destructor.
    std::filesystem::remove_all(m_path, ec);
}

GifBuilder::GifBuilder(const char* signature, int width, int height, const Bytes& table)
{
    // Six signature bytes, then width and height as little-endian 16-bit values.
    bytes.assign(signature, signature + 6);
    bytes.push_back(static_cast<std::uint8_t>(width));
    bytes.push_back(static_cast<std::uint8_t>(width >> 8));
    bytes.push_back(static_cast<std::uint8_t>(height));
    bytes.push_back(static_cast<std::uint8_t>(height >> 8));
    // Finds the smallest n with 3·2^n bytes ≥ table size: 48 bytes (16 entries) gives bits 4 and
    // size field 3, i.e. 2^(3+1) entries.
    int bits = 0;
    while (table.size() > (3u << bits))
        ++bits;
    // 0xF0 sets the global-table flag and full colour resolution; 0x70 keeps the resolution
    // without a table.
    bytes.push_back(table.empty() ? 0x70 : static_cast<std::uint8_t>(0xF0 | (bits - 1)));
    // Background colour index and pixel aspect ratio, both zero.
    bytes.push_back(0);
    bytes.push_back(0);
    bytes.insert(bytes.end(), table.begin(), table.end());
}

void GifBuilder::Gce(int flags, int delay, int transparentIndex)
{
    // Graphic control extension: introducer, label, block size 4, packed flags, little-endian
    // delay, transparent index, terminator.
    const std::uint8_t gce[] = {0x21, 0xF9, 4, static_cast<std::uint8_t>(flags), static_cast<std::uint8_t>(delay),
                                static_cast<std::uint8_t>(delay >> 8), static_cast<std::uint8_t>(transparentIndex),
                                0};
    bytes.insert(bytes.end(), std::begin(gce), std::end(gce));
}

void GifBuilder::Image(int left, int top, int width, int height, int flags, const Bytes& localTable,
                       int minCodeSize, const std::vector<std::pair<int, int>>& codesAndWidths)
{
    const int v[] = {left, top, width, height};
    bytes.push_back(0x2C);
    for (int x : v) {
        bytes.push_back(static_cast<std::uint8_t>(x));
        bytes.push_back(static_cast<std::uint8_t>(x >> 8));
    }
    bytes.push_back(static_cast<std::uint8_t>(flags));
    // The table is copied as given; `flags` must announce it and its size.
    bytes.insert(bytes.end(), localTable.begin(), localTable.end());
    bytes.push_back(static_cast<std::uint8_t>(minCodeSize));
    Bytes packed;
    std::uint32_t acc = 0;
    int n = 0;
    // Least-significant-bit-first packing: codes 4 and 1, each 3 bits wide, give acc 4, then
    // 4|1<<3 = 12 at 6 bits. These bits become one final byte 0x0C.
    for (auto [code, width] : codesAndWidths) {
        acc |= static_cast<std::uint32_t>(code) << n;
        n += width;
        while (n >= 8) {
            packed.push_back(static_cast<std::uint8_t>(acc));
            acc >>= 8;
            n -= 8;
        }
    }
    // Leftover bits fill a last partial byte.
    if (n)
        packed.push_back(static_cast<std::uint8_t>(acc));
    // Sub-blocks of at most 255 bytes, each behind its length: 300 bytes become 255 and 45, then a
    // zero block ends the data.
    for (std::size_t i = 0; i < packed.size(); i += 255) {
        const std::size_t len = std::min<std::size_t>(255, packed.size() - i);
        bytes.push_back(static_cast<std::uint8_t>(len));
        bytes.insert(bytes.end(), packed.begin() + static_cast<long>(i), packed.begin() + static_cast<long>(i + len));
    }
    bytes.push_back(0);
}

} // namespace giftest
