/*
 * Reads a GIF87a or GIF89a file whole into memory on Open, then decodes its images one at a time
 * from a shared read position. FindImage walks the blocks from that position and picks up graphic
 * control settings. At the trailer it wraps to the first block, so repeated calls cycle an
 * animation. DecodeImage allocates one block holding a bitmap header with palette, the index
 * pixels, the LZW tables and the joined code bytes, and RunLzw fills the pixels from the codes.
 * TakeIt turns a decoded image into a 32-bit device bitmap, while GetNextDib draws the next image
 * over a background on a screen-sized 24-bit DIB.
 */
#include "Gif89Reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <thread>

namespace {

// LZW codes are at most 12 bits wide, so the string table never needs more than 4096 entries.
constexpr int kTableSize = 4096;
// The bitmap header is always followed by a full 256-entry palette; entries past the image's
// colour count stay zero.
constexpr std::size_t kHeaderBytes = sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD);
// Prefix and length (16 bits each), suffix and first pixel (8 bits each).
constexpr std::size_t kTableBytes = kTableSize * 6;
// The bit reader loads 8 bytes at a time, possibly past the last data byte.
constexpr std::size_t kCodePad = 8;

// Spin lock over an atomic_flag: the constructor yields until it sets the flag, and the destructor
// clears it, so the flag is held for exactly the scope.
struct BusyScope {
    explicit BusyScope(std::atomic_flag& f) : flag(f)
    {
        while (flag.test_and_set(std::memory_order_acquire))
            std::this_thread::yield();
    }
    ~BusyScope() { flag.clear(std::memory_order_release); }
    std::atomic_flag& flag;
};

// Reads exactly n bytes, retrying reads that a signal interrupts. Returns false on end of file or
// any other error, possibly with part of the buffer filled.
bool ReadAll(int fd, unsigned char* to, std::size_t n)
{
    while (n) {
        const ssize_t got = ::read(fd, to, n);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        to += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

// GIF stores 16-bit fields low byte first: the bytes 0x34 0x12 give 0x1234.
inline unsigned Le16(const unsigned char* p) { return p[0] | (p[1] << 8); }

} // namespace

// The pointers are nulled first because Reset deletes them.
CGif89Reader::CGif89Reader()
{
    m_pGlobalTable = nullptr;
    m_pData = nullptr;
    m_pBlock = nullptr;
    Reset();
}

CGif89Reader::~CGif89Reader()
{
    FreeBlock();
    delete[] m_pGlobalTable;
    delete[] m_pData;
}

// Returns to the state before Open: buffers freed, fields zeroed and the interlace pass at 1, so a
// failed Open keeps nothing from an earlier file.
void CGif89Reader::Reset()
{
    FreeBlock();
    delete[] m_pGlobalTable;
    delete[] m_pData;
    m_nScreenWidth = m_nScreenHeight = m_nBackgroundIndex = 0;
    m_nGlobalColors = 0;
    m_pGlobalTable = nullptr;
    m_pData = nullptr;
    m_nDataSize = m_nPos = 0;
    m_nDisposal = m_bTransparent = m_nTransparentIndex = m_nDelay = 0;
    m_crTransparent = 0;
    m_bKeyValid = false;
    m_nLeft = m_nTop = m_nWidth = m_nHeight = m_nFlags = m_nStride = m_nKeptWidth = m_nKeptRows = 0;
    m_pPixels = nullptr;
    m_nPixelSize = 0;
    m_nCodeWidth = m_nInitCodeWidth = 0;
    m_pCodes = nullptr;
    m_nCodeBits = m_nBitPos = 0;
    m_nSubBlockLength = m_nSubBlockPos = 0;
    m_nRow = m_nColumn = 0;
    m_nPass = 1;
}

// Returns 1 once the header, the optional global colour table and the rest of the file are read;
// otherwise returns 0.
int CGif89Reader::Open(const char* path)
{
    Reset();
    if (!path)
        return 0;
    std::string why;
    const int fd = QnOpenDataFile(path, &why);
    if (fd < 0) {
        if (errno == ENODEV || errno == EISDIR)
            std::fprintf(stderr, "CGif89Reader::Open() %s: %s\n", path, why.c_str());
        return 0;
    }
    // Closes the descriptor on every return below, successful or not.
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    // Only regular files are read, since their size from fstat bounds every later read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    if (st.st_size > kMaxFileBytes) {
        std::fprintf(stderr, "CGif89Reader::Open() %s: file of %lld bytes is larger than %lld bytes\n", path,
                     static_cast<long long>(st.st_size), kMaxFileBytes);
        return 0;
    }

    unsigned char head[13];
    // The 13 bytes are six of signature and version, then width, height, flags, background index
    // and aspect ratio.
    if (st.st_size < 13 || !ReadAll(fd, head, sizeof head))
        return 0;
    if (std::memcmp(head, "GIF8", 4) != 0 || (head[4] != '7' && head[4] != '9') || head[5] != 'a')
        return 0;
    const int width = static_cast<int>(Le16(head + 6));
    const int height = static_cast<int>(Le16(head + 8));
    // The product is taken in 64 bits, so two 16-bit sizes cannot overflow before the limit check.
    if (width == 0 || height == 0 || static_cast<long long>(width) * height > kMaxPixels) {
        std::fprintf(stderr, "CGif89Reader::Open() %s: logical screen %dx%d is outside 1..%lld pixels\n", path,
                     width, height, kMaxPixels);
        return 0;
    }
    std::size_t rest = static_cast<std::size_t>(st.st_size) - 13;
    if (head[10] & 0x80) {
        // Flag bits 0 to 2 give the table size: 7 yields 2 << 7 = 256 colours, 768 bytes.
        const int colors = 2 << (head[10] & 7);
        const std::size_t bytes = static_cast<std::size_t>(colors) * 3;
        auto* table = new unsigned char[bytes];
        // The table must fit in what is left of the file before it is read.
        if (rest < bytes || !ReadAll(fd, table, bytes)) {
            delete[] table;
            return 0;
        }
        m_pGlobalTable = table;
        m_nGlobalColors = colors;
        rest -= bytes;
    }
    // Everything after the header and global table stays in memory; all later parsing reads this
    // buffer with m_nPos as the cursor.
    auto* data = new (std::nothrow) unsigned char[rest + 1];
    if (!data || !ReadAll(fd, data, rest)) {
        delete[] data;
        // Reset also frees the global table read above.
        Reset();
        return 0;
    }
    m_pData = data;
    m_nDataSize = rest;
    m_nPos = 0;
    m_nScreenWidth = width;
    m_nScreenHeight = height;
    m_nBackgroundIndex = head[11];
    return 1;
}

int CGif89Reader::ReadByte()
{
    // Returns -1 at the end of the data, so callers can tell the end from a zero byte.
    return m_nPos < m_nDataSize ? m_pData[m_nPos++] : -1;
}

// Passes data sub-blocks up to and including the zero-length terminator;
// false when the data ends first (the read position is then at the end).
bool CGif89Reader::SkipSubBlocks()
{
    for (;;) {
        if (m_nPos >= m_nDataSize)
            return false;
        const std::size_t n = m_pData[m_nPos++];
        if (n == 0)
            return true;
        // The check compares against the remaining length, so a sub-block that runs past the end
        // cannot push the position beyond the data.
        if (n > m_nDataSize - m_nPos) {
            m_nPos = m_nDataSize;
            return false;
        }
        m_nPos += n;
    }
}

// Leaves m_nPos just after an image separator (0x2C) and returns true, or returns false when the
// data ends, is malformed or holds no image.
bool CGif89Reader::FindImage()
{
    if (!m_pData)
        return false;
    // A graphic control extension applies to the next image only: an image
    // without one of its own has no transparency. The delay stays as the
    // player's pace.
    m_nDisposal = m_bTransparent = m_nTransparentIndex = 0;
    // A trailer or zero byte restarts the scan at the first block, so after the last frame the
    // next call returns the first one. Meeting a second one in the same call means there is no
    // image between them.
    int wraps = 0;
    for (;;) {
        const int b = ReadByte();
        // Running out of data without a trailer also makes the next call start from the first
        // block.
        if (b < 0) {
            m_nPos = 0;
            return false;
        }
        if (b == 0x2C)
            return true;
        if (b == 0x3B || b == 0x00) {
            m_nPos = 0;
            if (++wraps == 2)
                return false;
            continue;
        }
        // Any byte other than an image, trailer or extension introducer stops the scan.
        if (b != 0x21)
            return false;
        const int label = ReadByte();
        if (label <= 0)
            return false;
        switch (label) {
        // Graphic control extension: a size byte, then packed flags, a 16-bit delay and the
        // transparent index. The four fields must be in the data before they are read; the size is
        // checked after.
        case 0xF9: {
            const int size = ReadByte();
            if (size < 0 || m_nDataSize - m_nPos < 4)
                return false;
            const unsigned char* f = m_pData + m_nPos;
            m_nDisposal = f[0] & 0x1C;
            m_bTransparent = f[0] & 1;
            m_nDelay = static_cast<int>(Le16(f + 1));
            m_nTransparentIndex = f[3];
            if (static_cast<std::size_t>(size) > m_nDataSize - m_nPos) {
                m_nPos = m_nDataSize;
                return false;
            }
            m_nPos += static_cast<std::size_t>(size);
            break;
        }
        // Plain text and application extensions have a fixed-size header before their sub-blocks;
        // a comment goes straight to its sub-blocks.
        case 0x01:
        case 0xFF: {
            const int size = ReadByte();
            if (size < 0 || static_cast<std::size_t>(size) > m_nDataSize - m_nPos) {
                m_nPos = m_nDataSize;
                return false;
            }
            m_nPos += static_cast<std::size_t>(size);
            break;
        }
        case 0xFE:
            break;
        // An unknown extension label ends the search rather than being skipped.
        default:
            return false;
        }
        if (!SkipSubBlocks())
            return false;
    }
}

// Pixels, tables and codes all live in the one block, so only the block is deleted and the other
// pointers are just cleared.
void CGif89Reader::FreeBlock()
{
    delete[] m_pBlock;
    m_pBlock = nullptr;
    m_pPixels = nullptr;
    m_pCodes = nullptr;
    m_nPixelSize = 0;
    m_nCodeBits = m_nBitPos = 0;
}

// Decodes the image whose descriptor starts at m_nPos; with clipToScreen, only the part on the
// logical screen is kept. Returns false on truncated data, a bad size or code size, a failed
// allocation or a bad LZW code.
bool CGif89Reader::DecodeImage(bool clipToScreen)
{
    FreeBlock();
    // The image descriptor is 9 bytes: left, top, width, height and flags.
    if (m_nDataSize - m_nPos < 9) {
        m_nPos = m_nDataSize;
        return false;
    }
    const unsigned char* d = m_pData + m_nPos;
    m_nLeft = static_cast<int>(Le16(d));
    m_nTop = static_cast<int>(Le16(d + 2));
    m_nWidth = static_cast<int>(Le16(d + 4));
    m_nHeight = static_cast<int>(Le16(d + 6));
    m_nFlags = d[8];
    m_nPos += 9;

    const unsigned char* table = m_pGlobalTable;
    int colors = m_nGlobalColors;
    // A local colour table replaces the global one for this image only and is used in place in the
    // data buffer.
    if (m_nFlags & 0x80) {
        colors = 2 << (m_nFlags & 7);
        const std::size_t bytes = static_cast<std::size_t>(colors) * 3;
        if (bytes > m_nDataSize - m_nPos) {
            m_nPos = m_nDataSize;
            return false;
        }
        table = m_pData + m_nPos;
        m_nPos += bytes;
    }
    const int minCodeSize = ReadByte();
    if (minCodeSize < 0)
        return false;

    // Join the data sub-blocks first: the codes are then read straight from
    // one buffer, and the read position ends after the image's terminator
    // whether or not the image decodes.
    const std::size_t dataStart = m_nPos;
    // The first pass only counts code bytes, clamping a last sub-block that runs past the data
    // end, so the buffer can be sized before anything is copied.
    std::size_t codeBytes = 0;
    for (std::size_t p = m_nPos; p < m_nDataSize;) {
        const std::size_t n = m_pData[p++];
        if (n == 0)
            break;
        codeBytes += std::min(n, m_nDataSize - p);
        p += n;
    }

    const long long area = static_cast<long long>(m_nWidth) * m_nHeight;
    // Code sizes outside 1 to 8 cannot describe 8-bit indices. Skipping the sub-blocks still
    // leaves the read position after this image.
    if (area == 0 || area > kMaxPixels || minCodeSize < 1 || minCodeSize > 8) {
        SkipSubBlocks();
        return false;
    }
    // A frame shows only what lies on the logical screen: a huge image on a
    // small screen (or the reverse) must not cost its whole area.
    m_nKeptWidth = m_nWidth;
    m_nKeptRows = m_nHeight;
    if (clipToScreen) {
        // Example: with a screen width of 100, left 80 and an image width of 50, 20 columns are
        // kept; with left 120, none are.
        m_nKeptWidth = std::clamp(m_nScreenWidth - m_nLeft, 0, m_nWidth);
        m_nKeptRows = std::clamp(m_nScreenHeight - m_nTop, 0, m_nHeight);
    }
    // Rows are padded to a multiple of 4 bytes, as in a DIB: 21 columns give a stride of 24.
    m_nStride = (m_nKeptWidth + 3) & ~3;
    m_nPixelSize = static_cast<std::size_t>(m_nStride) * static_cast<std::size_t>(m_nKeptRows);
    // Block layout: header with palette, pixels, LZW tables, joined codes, then padding for the
    // 8-byte loads in GetCode.
    const std::size_t total = kHeaderBytes + m_nPixelSize + kTableBytes + codeBytes + kCodePad;
    m_pBlock = new (std::nothrow) unsigned char[total];
    if (!m_pBlock) {
        SkipSubBlocks();
        return false;
    }

    auto* bih = reinterpret_cast<BITMAPINFOHEADER*>(m_pBlock);
    // Clearing the whole header also makes unused palette entries black.
    std::memset(bih, 0, kHeaderBytes);
    bih->biSize = sizeof(BITMAPINFOHEADER);
    bih->biWidth = m_nKeptWidth;
    bih->biHeight = m_nKeptRows;
    bih->biPlanes = 1;
    bih->biBitCount = 8;
    bih->biCompression = BI_RGB;
    bih->biSizeImage = static_cast<DWORD>(m_nPixelSize);
    bih->biClrUsed = 256;
    bih->biClrImportant = 256;
    auto* quads = reinterpret_cast<RGBQUAD*>(m_pBlock + sizeof(BITMAPINFOHEADER));
    for (int i = 0; i < colors; ++i) {
        quads[i].rgbRed = table[i * 3];
        quads[i].rgbGreen = table[i * 3 + 1];
        quads[i].rgbBlue = table[i * 3 + 2];
    }
    // An index beyond the table has no colour, so it cannot name the key.
    m_bKeyValid = m_bTransparent && m_nTransparentIndex < colors;
    m_crTransparent = 0;
    if (m_bKeyValid) {
        const RGBQUAD& q = quads[m_nTransparentIndex];
        m_crTransparent = RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
    }

    m_pPixels = m_pBlock + kHeaderBytes;
    // Pixels the codes never reach stay at index 0.
    std::memset(m_pPixels, 0, m_nPixelSize);
    unsigned char* codes = m_pPixels + m_nPixelSize + kTableBytes;
    std::size_t filled = 0;
    // Second pass: rewinds to the first sub-block and copies the code bytes together, ending after
    // the terminator.
    m_nPos = dataStart;
    for (;;) {
        if (m_nPos >= m_nDataSize)
            break;
        const std::size_t n = m_pData[m_nPos++];
        if (n == 0)
            break;
        const std::size_t take = std::min(n, m_nDataSize - m_nPos);
        std::memcpy(codes + filled, m_pData + m_nPos, take);
        filled += take;
        m_nPos += take;
    }
    // The zeroed padding makes a load near the last code byte read zeros.
    std::memset(codes + filled, 0, kCodePad);
    m_pCodes = codes;
    m_nCodeBits = filled * 8;
    m_nBitPos = 0;
    m_nSubBlockLength = m_nSubBlockPos = 0;

    m_nRow = m_nColumn = 0;
    m_nPass = 1;
    if (!RunLzw(minCodeSize)) {
        FreeBlock();
        return false;
    }
    return true;
}

// Reads the next code of m_nCodeWidth bits, least significant bit first. With bit position 13 and
// width 9, it loads 8 bytes from byte 1, shifts right by 5 and keeps 9 bits. At most 12 + 7 bits
// are needed, well inside the 64 loaded.
int CGif89Reader::GetCode()
{
    const int clear = 1 << (m_nInitCodeWidth - 1);
    // Running out of bits returns the end code, which stops RunLzw with the pixels decoded so far.
    if (m_nBitPos + static_cast<std::size_t>(m_nCodeWidth) > m_nCodeBits)
        return clear + 1;
    std::uint64_t v;
    std::memcpy(&v, m_pCodes + (m_nBitPos >> 3), sizeof v);
    const int code = static_cast<int>((v >> (m_nBitPos & 7)) & ((1u << m_nCodeWidth) - 1));
    m_nBitPos += static_cast<std::size_t>(m_nCodeWidth);
    return code;
}

// Returns the next data byte across sub-block boundaries, tracking them with m_nSubBlockLength and
// m_nSubBlockPos; returns 255 at a terminator or at the data end.
int CGif89Reader::GetByte()
{
    if (m_nSubBlockPos >= m_nSubBlockLength) {
        if (m_nPos >= m_nDataSize || m_pData[m_nPos] == 0)
            return 255;
        m_nSubBlockLength = m_pData[m_nPos++];
        m_nSubBlockPos = 0;
    }
    if (m_nPos >= m_nDataSize)
        return 255;
    ++m_nSubBlockPos;
    return m_pData[m_nPos++];
}

// Moves to the next row. Rows go in order, or, for interlaced images, rows 0, 8, 16 and so on in
// pass 1, then from 4 in steps of 8, from 2 in steps of 4, and from 1 in steps of 2.
void CGif89Reader::NextRow()
{
    static const int kStep[5] = {0, 8, 8, 4, 2};
    static const int kStart[5] = {0, 0, 4, 2, 1};
    m_nColumn = 0;
    if (!(m_nFlags & 0x40)) {
        ++m_nRow;
        return;
    }
    // Example with height 3: after row 0, row 8 and pass 2's start row 4 are out of range, so pass
    // 3 starts at row 2; after it, pass 4 starts at row 1.
    m_nRow += kStep[m_nPass];
    // Short images have empty passes; skipping them keeps every later row in
    // its place.
    while (m_nRow >= m_nHeight && m_nPass < 4) {
        ++m_nPass;
        m_nRow = kStart[m_nPass];
    }
}

// Writes an index only inside the kept area, but advances the column over the full image width so
// clipped columns still count.
void CGif89Reader::Output(unsigned char index)
{
    if (m_nRow < m_nKeptRows && m_nColumn < m_nKeptWidth)
        m_pPixels[static_cast<std::size_t>(m_nRow) * static_cast<std::size_t>(m_nStride) + m_nColumn] = index;
    if (++m_nColumn == m_nWidth)
        NextRow();
}

// Decodes the joined codes into m_pPixels. Returns false on a code that is neither in the table
// nor the next one to be added; the end code or passing the last needed row returns true.
bool CGif89Reader::RunLzw(int minCodeSize)
{
    // The four tables follow the pixels in the block: prefix and length as 16-bit arrays, then
    // suffix and first as byte arrays, 6 bytes per entry.
    unsigned char* base = m_pPixels + m_nPixelSize;
    auto* prefix = reinterpret_cast<std::uint16_t*>(base);
    auto* length = prefix + kTableSize;
    unsigned char* suffix = reinterpret_cast<unsigned char*>(length + kTableSize);
    unsigned char* first = suffix + kTableSize;

    const int clear = 1 << minCodeSize;
    const int end = clear + 1;
    // Roots are the single indices below clear: minimum code size 2 gives roots 0 to 3, clear 4,
    // end 5 and a first new entry of 6.
    for (int i = 0; i < clear; ++i) {
        prefix[i] = 0;
        length[i] = 1;
        suffix[i] = first[i] = static_cast<unsigned char>(i);
    }
    m_nInitCodeWidth = minCodeSize + 1;
    m_nCodeWidth = m_nInitCodeWidth;
    int next = clear + 2;
    int limit = 1 << m_nCodeWidth;
    int prev = -1;
    unsigned char stack[kTableSize];

    const int width = m_nWidth;
    // Rows come in order unless interlaced: past the last kept one the rest
    // of the data shows nothing.
    const int lastRow = (m_nFlags & 0x40) ? m_nHeight : m_nKeptRows;
    while (m_nRow < lastRow) {
        const int code = GetCode();
        if (code == clear) {
            m_nCodeWidth = m_nInitCodeWidth;
            next = clear + 2;
            limit = 1 << m_nCodeWidth;
            prev = -1;
            continue;
        }
        if (code == end)
            break;
        if (prev < 0) {
            // After a clear, the first code must be a root, as there is no previous string to
            // extend.
            if (code > clear)
                return false;
            Output(static_cast<unsigned char>(code));
            prev = code;
            continue;
        }
        int pixel;
        // A code already in the table starts with its own first pixel; the code about to be added
        // starts with the previous string's first pixel.
        if (code < next)
            pixel = first[code];
        else if (code == next && next < kTableSize)
            pixel = first[prev];
        else
            return false;
        // At 4096 entries the table stays full, and codes keep their width until the next clear.
        if (next < kTableSize) {
            prefix[next] = static_cast<std::uint16_t>(prev);
            length[next] = static_cast<std::uint16_t>(length[prev] + 1);
            suffix[next] = static_cast<unsigned char>(pixel);
            first[next] = first[prev];
            // With minimum code size 2, width 3 holds codes up to 7; once entry 7 is added, next
            // reaches 8 and the width becomes 4. 12 bits is the cap.
            if (++next == limit && m_nCodeWidth < 12) {
                ++m_nCodeWidth;
                limit <<= 1;
            }
        }
        prev = code;

        // The string is written from its last pixel back to its first: in
        // place when it fits in the current row, through the stack otherwise.
        const int n = length[code];
        const bool inRow = m_nColumn + n <= width;
        // Strings landing outside the kept rows or columns are counted but not written.
        if (inRow && (m_nRow >= m_nKeptRows || m_nColumn >= m_nKeptWidth)) {
            m_nColumn += n;
            if (m_nColumn == width)
                NextRow();
        } else if (inRow && m_nColumn + n <= m_nKeptWidth) {
            // The whole string lies inside the kept part of this row, so it is written straight
            // into the pixels, back to front.
            unsigned char* out = m_pPixels + static_cast<std::size_t>(m_nRow) * m_nStride + m_nColumn + n - 1;
            int c = code;
            for (int k = n; k > 1; --k) {
                *out-- = suffix[c];
                c = prefix[c];
            }
            *out = static_cast<unsigned char>(c);
            m_nColumn += n;
            if (m_nColumn == width)
                NextRow();
        } else {
            // A string that wraps to the next row or crosses the kept edge is unwound onto the
            // stack and written through Output, which handles row changes and clipping.
            int c = code;
            for (int k = n - 1; k > 0; --k) {
                stack[k] = suffix[c];
                c = prefix[c];
            }
            stack[0] = static_cast<unsigned char>(c);
            for (int k = 0; k < n; ++k)
                Output(stack[k]);
        }
    }
    return true;
}

// Decodes the image at the read position without clipping and returns a new device bitmap the
// caller owns, or null; the pixel block is freed either way.
HBITMAP CGif89Reader::TakeIt()
{
    if (!DecodeImage(false))
        return nullptr;
    const auto* quads = reinterpret_cast<const RGBQUAD*>(m_pBlock + sizeof(BITMAPINFOHEADER));
    std::uint32_t colors[256];
    // Palette entries become 0x00RRGGBB values; indices past the image's colour count map to
    // black.
    for (int i = 0; i < 256; ++i)
        colors[i] = quads[i].rgbBlue | (quads[i].rgbGreen << 8) | (quads[i].rgbRed << 16);
    // The layer's device bitmaps take 32-bit rows, top row first.
    auto* rows = new (std::nothrow) std::uint32_t[static_cast<std::size_t>(m_nWidth) * m_nHeight];
    HBITMAP result = nullptr;
    if (rows) {
        for (int y = 0; y < m_nHeight; ++y) {
            const unsigned char* src = m_pPixels + static_cast<std::size_t>(y) * m_nStride;
            std::uint32_t* dst = rows + static_cast<std::size_t>(y) * m_nWidth;
            for (int x = 0; x < m_nWidth; ++x)
                dst[x] = colors[src[x]];
        }
        CBitmap bitmap;
        // Detach hands the handle out, so destroying the CBitmap does not delete it.
        if (bitmap.CreateBitmap(m_nWidth, m_nHeight, 1, 32, rows))
            result = static_cast<HBITMAP>(bitmap.Detach());
        delete[] rows;
    }
    FreeBlock();
    return result;
}

// Rewinds to the first block, so the search starts from the first image.
HBITMAP CGif89Reader::FirstImage()
{
    m_nPos = 0;
    return NextImage();
}

HBITMAP CGif89Reader::NextImage()
{
    if (!FindImage())
        return nullptr;
    return TakeIt();
}

// Returns a new screen-sized 24-bit DIB with the next image drawn over the background colour, or
// null without data or when the DIB cannot be made. If no image decodes, the DIB holds only the
// background. Each call starts from a plain background, so earlier frames do not show through.
CDib* CGif89Reader::GetNextDib(COLORREF background)
{
    if (!m_pData)
        return nullptr;
    auto* dib = new CDib;
    if (!dib->Create24Bits(m_nScreenWidth, m_nScreenHeight)) {
        delete dib;
        return nullptr;
    }
    const int sw = m_nScreenWidth, sh = m_nScreenHeight;
    // 24-bit rows are padded to 4 bytes: a width of 5 gives 15 bytes and a stride of 16.
    const std::size_t stride = (static_cast<std::size_t>(sw) * 3 + 3) & ~std::size_t(3);
    auto* bits = reinterpret_cast<unsigned char*>(dib->GetBits());
    // DIB pixels are stored blue, green, red.
    const unsigned char bg[3] = {GetBValue(background), GetGValue(background), GetRValue(background)};
    for (std::size_t x = 0; x < static_cast<std::size_t>(sw); ++x)
        std::memcpy(bits + x * 3, bg, 3);
    // The first row is filled once and copied to every other row.
    for (int y = 1; y < sh; ++y)
        std::memcpy(bits + y * stride, bits, static_cast<std::size_t>(sw) * 3);

    // The flag is held across finding, decoding and drawing, so callers sharing this reader take
    // turns on its read position and pixel block.
    BusyScope busy(m_busy);
    if (FindImage() && DecodeImage(true)) {
        const auto* quads = reinterpret_cast<const RGBQUAD*>(m_pBlock + sizeof(BITMAPINFOHEADER));
        // Only the transparent index is left out: another index of the same
        // colour (a table padded with black) is a colour like any other.
        bool keyed[256];
        for (int i = 0; i < 256; ++i)
            keyed[i] = m_bKeyValid && i == m_nTransparentIndex;
        // Clipping in DecodeImage keeps x1 within the screen width and m_nTop + r within the
        // screen height.
        const int x0 = m_nLeft;
        const int x1 = m_nLeft + m_nKeptWidth;
        for (int r = 0; r < m_nKeptRows; ++r) {
            const unsigned char* src = m_pPixels + static_cast<std::size_t>(r) * m_nStride;
            // Rows of the DIB run bottom-up.
            unsigned char* dst = bits + static_cast<std::size_t>(sh - 1 - (m_nTop + r)) * stride;
            for (int x = x0; x < x1; ++x) {
                const unsigned char i = src[x - x0];
                if (keyed[i])
                    continue;
                unsigned char* p = dst + static_cast<std::size_t>(x) * 3;
                p[0] = quads[i].rgbBlue;
                p[1] = quads[i].rgbGreen;
                p[2] = quads[i].rgbRed;
            }
        }
        FreeBlock();
    }
    return dib;
}
