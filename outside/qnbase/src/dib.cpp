#include "qnbase/dib.h"

#include "dibcodec.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qnbase::detail;

IMPLEMENT_DYNAMIC(CDib, CObject)

namespace {

// Decoders write straight into a global block; the block is freed again
// unless the CDib adopts it.
class GlobalSink final : public DibSink {
public:
    ~GlobalSink() override
    {
        if (m_block) {
            GlobalUnlock(m_block);
            GlobalFree(m_block);
        }
    }
    std::uint8_t* Allocate(std::size_t bytes) override
    {
        m_block = GlobalAlloc(GMEM_MOVEABLE, bytes);
        return m_block ? static_cast<std::uint8_t*>(GlobalLock(m_block)) : nullptr;
    }
    // Hands the (still once-locked) block over.
    HGLOBAL Release()
    {
        HGLOBAL block = m_block;
        if (block)
            GlobalUnlock(block);
        m_block = 0;
        return block;
    }

private:
    HGLOBAL m_block = 0;
};

// The whole file, read into memory: a mapping would turn a file that
// another program cuts or rewrites while it is decoded into SIGBUS.
class FileBytes {
public:
    bool Open(LPCSTR path, std::string& why)
    {
        std::string refused;
        if (QnReadDataFile(path, m_bytes, MaxDibBytes(), &refused))
            return true;
        switch (errno) {
        case EISDIR:
        case ENODEV:
            why = refused;
            break;
        case EFBIG:
            why = "file is larger than the image size limit";
            break;
        case EIO:
            why = "cannot read the file";
            break;
        case ENOMEM:
            why = "not enough memory for the file";
            break;
        default:
            why = "cannot open the file";
        }
        return false;
    }
    const std::uint8_t* Data() const { return m_bytes.data.get(); }
    std::size_t Size() const { return m_bytes.size; }

private:
    QnDataBytes m_bytes;
};

bool EndsWithNoCase(const std::string& s, const char* tail)
{
    const std::size_t n = std::strlen(tail);
    if (s.size() < n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i])
            return false;
    return true;
}

// Header checks shared by every way an image gets in: sane sides and a
// packed size under the limit.
std::int64_t PackedBytes(const BITMAPINFOHEADER& h)
{
    const std::int64_t image = DibImageBytes(h);
    if (image < 0)
        return -1;
    const std::int64_t height = h.biHeight < 0 ? -std::int64_t(h.biHeight) : h.biHeight;
    if (std::int64_t(h.biWidth) * height > kMaxPixels)
        return -1;
    const std::int64_t total = std::int64_t(sizeof(BITMAPINFOHEADER)) + DibTableBytes(h) + image;
    return total > std::int64_t(MaxDibBytes()) ? -1 : total;
}

} // namespace

CDib::CDib()
    : m_hDib(0), m_pPalette(NULL), m_size(0, 0), m_width(0), m_height(0), m_nColors(0),
      m_lpbi(NULL), m_bLocked(FALSE)
{
}

CDib::~CDib()
{
    Release();
}

void CDib::Release()
{
    if (m_hDib) {
        GlobalUnlock(m_hDib);
        GlobalFree(m_hDib);
    }
    m_hDib = 0;
    m_lpbi = NULL;
    m_bLocked = FALSE;
    m_size = CSize(0, 0);
    m_width = m_height = m_nColors = 0;
    m_roi = CRect();
}

void CDib::Free()
{
    Release();
    m_fileName.Empty();
}

HDIB CDib::Detach()
{
    HDIB block = m_hDib;
    if (block)
        GlobalUnlock(block);
    m_hDib = 0;
    Free();
    return block;
}

BOOL CDib::Adopt(HGLOBAL block)
{
    if (!block)
        return FALSE;
    auto* h = static_cast<LPBITMAPINFOHEADER>(GlobalLock(block));
    if (!h)
        return FALSE;
    const SIZE_T blockSize = GlobalSize(block);
    const std::int64_t packed = blockSize >= sizeof(BITMAPINFOHEADER) && h->biSize == sizeof(BITMAPINFOHEADER)
                                    ? PackedBytes(*h)
                                    : -1;
    if (packed < 0 || SIZE_T(packed) > blockSize) {
        GlobalUnlock(block);
        return FALSE;
    }
    Release();
    if (h->biCompression == BI_RGB || h->biCompression == BI_BITFIELDS)
        h->biSizeImage = DWORD(DibImageBytes(*h));
    m_hDib = block;
    m_lpbi = h;
    m_width = h->biWidth;
    m_height = h->biHeight < 0 ? -h->biHeight : h->biHeight;
    m_size = CSize(m_width, m_height);
    m_nColors = h->biBitCount <= 8 ? int(DibTableBytes(*h) / sizeof(RGBQUAD))
                                   : 1 << std::min<int>(h->biBitCount, 24);
    m_roi = CRect(0, 0, m_width, m_height);
    return TRUE;
}

int CDib::RawWidth() const
{
    return m_nColors < 257 ? (m_width + 3) & ~3 : (m_width + 1) & ~1;
}

LPSTR CDib::GetBits() const
{
    return m_lpbi ? FindDIBBits(m_lpbi) : NULL;
}

RGBQUAD* CDib::GetRgbQuad() const
{
    if (!m_lpbi || !PaletteSize(m_lpbi))
        return NULL;
    return reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(m_lpbi) + m_lpbi->biSize);
}

int CDib::GetRgbQuadSize() const
{
    return m_lpbi ? PaletteSize(m_lpbi) : 0;
}

DWORD CDib::GetBitmapInfoSize() const
{
    if (!m_lpbi)
        return 0;
    return DWORD(sizeof(BITMAPINFOHEADER)) + PaletteSize(m_lpbi) + m_lpbi->biSizeImage;
}

BOOL CDib::Create(const BITMAPINFO& info, const void* bits)
{
    const BITMAPINFOHEADER& in = info.bmiHeader;
    BITMAPINFOHEADER h = in;
    h.biSize = sizeof(BITMAPINFOHEADER);
    // 32-bit pixels are read as blue, green, red, unused: no masks kept.
    if (h.biBitCount == 32 && h.biCompression == BI_BITFIELDS)
        h.biCompression = BI_RGB;
    const std::int64_t packed = in.biSize >= sizeof(BITMAPINFOHEADER) && h.biPlanes <= 1 ? PackedBytes(h) : -1;
    // Only an image without given pixels starts black; given pixels are
    // copied over the whole image, so zeroing first would be wasted work.
    HGLOBAL block = packed > 0 ? GlobalAlloc(bits ? GMEM_MOVEABLE : GHND, SIZE_T(packed)) : 0;
    if (!block) {
        Free();
        return FALSE;
    }
    auto* out = static_cast<BYTE*>(GlobalLock(block));
    const std::size_t table = DibTableBytes(h);
    const std::int64_t image = DibImageBytes(h);
    h.biSizeImage = DWORD(image);
    std::memcpy(out, &h, sizeof h);
    const BYTE* src = reinterpret_cast<const BYTE*>(&info);
    if (h.biBitCount == 16 && h.biCompression == BI_BITFIELDS && in.biSize >= 52)
        std::memcpy(out + sizeof h, src + sizeof(BITMAPINFOHEADER), table);
    else if (table)
        std::memcpy(out + sizeof h, src + in.biSize, table);
    if (bits)
        std::memcpy(out + sizeof h + table, bits, std::size_t(image));
    GlobalUnlock(block);
    if (!Adopt(block)) {
        GlobalFree(block);
        Free();
        return FALSE;
    }
    return TRUE;
}

BOOL CDib::Create24Bits(int width, int height, const void* bits)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    if (width <= 0 || height <= 0) {
        Free();
        return FALSE;
    }
    return Create(info, bits);
}

BOOL CDib::Create24BitsToFill(int width, int height)
{
    BYTE* bits = NULL;
    std::size_t stride = 0;
    HDIB block = width > 0 && height > 0 ? NewDib24(width, height, &bits, &stride) : 0;
    if (!block || !Create(block)) {
        if (block)
            GlobalFree(block);
        Free();
        return FALSE;
    }
    return TRUE;
}

BOOL CDib::Create8Bits(int width, int height, const RGBQUAD* quads, const void* bits)
{
    if (width <= 0 || height <= 0) {
        Free();
        return FALSE;
    }
    // BITMAPINFO with a full table in one piece.
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[256];
    } info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = width;
    info.header.biHeight = height;
    info.header.biPlanes = 1;
    info.header.biBitCount = 8;
    info.header.biCompression = BI_RGB;
    for (int i = 0; i < 256; ++i)
        info.colours[i] = quads ? quads[i] : RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
    return Create(*reinterpret_cast<const BITMAPINFO*>(&info), bits);
}

BOOL CDib::Create(HDIB hDib)
{
    if (hDib && hDib == m_hDib)
        return TRUE;
    if (!Adopt(hDib)) {
        Free();
        return FALSE;
    }
    return TRUE;
}

namespace {

class FdReader final : public BmpPixelReader {
public:
    explicit FdReader(int fd) : m_fd(fd) {}
    std::int64_t ReadAt(std::uint64_t offset, std::uint8_t* to, std::size_t bytes) override
    {
        std::size_t done = 0;
        while (done < bytes) {
            const ssize_t n = pread(m_fd, to + done, bytes - done, off_t(offset + done));
            if (n == 0)
                break;
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return -1;
            }
            done += std::size_t(n);
        }
        return std::int64_t(done);
    }

private:
    int m_fd;
};

// Most BMPs store their rows exactly as a DIB holds them: reading them
// straight into the image's block saves mapping the file and copying every
// row through the mapping. Anything else (JPEG, pipes, run-length data)
// answers NeedWholeFile and takes the in-memory decoders.
DirectResult LoadBmpDirect(LPCSTR path, HGLOBAL& block, std::string& why)
{
    std::string refused;
    const int fd = QnOpenDataFile(path, &refused);
    if (fd < 0) {
        if (errno != EISDIR && errno != ENODEV)
            return DirectResult::NeedWholeFile;
        why = refused;
        return DirectResult::Failed;
    }
    DirectResult result = DirectResult::NeedWholeFile;
    struct stat st {};
    if (fstat(fd, &st) == 0 && std::uint64_t(st.st_size) <= MaxDibBytes()) {
        std::uint8_t head[4096];
        FdReader reader(fd);
        const std::int64_t avail = reader.ReadAt(0, head, std::min<std::size_t>(sizeof head, std::size_t(st.st_size)));
        if (avail >= 2 && head[0] == 'B' && head[1] == 'M') {
            GlobalSink sink;
            result = DecodeBmpDirect(head, std::size_t(avail), std::size_t(st.st_size), reader, sink, why);
            if (result == DirectResult::Done)
                block = sink.Release();
        }
    }
    close(fd);
    return result;
}

} // namespace

namespace {
// Why the calling thread's last Load failed.
thread_local std::string t_loadFailure;
} // namespace

const char* CDib::LastLoadFailure()
{
    return t_loadFailure.c_str();
}

BOOL CDib::Load(LPCSTR path)
{
    std::string why;
    if (!path || !*path) {
        t_loadFailure = "no file name";
        std::fprintf(stderr, "CDib::Load() -> no file name\n");
        return FALSE;
    }
    HGLOBAL direct = 0;
    switch (LoadBmpDirect(path, direct, why)) {
    case DirectResult::Done:
        if (Adopt(direct)) {
            m_fileName = path;
            return TRUE;
        }
        GlobalFree(direct);
        why = "decoded image is not valid";
        [[fallthrough]];
    case DirectResult::Failed:
        t_loadFailure = why;
        std::fprintf(stderr, "CDib::Load() -> %s: %s\n", path, why.c_str());
        return FALSE;
    case DirectResult::NeedWholeFile:
        why.clear();
        break;
    }
    FileBytes bytes;
    if (bytes.Open(path, why)) {
        GlobalSink sink;
        const bool ok = LooksLikeJpeg(bytes.Data(), bytes.Size())
                            ? DecodeJpeg(bytes.Data(), bytes.Size(), sink, why)
                            : DecodeBmp(bytes.Data(), bytes.Size(), sink, why);
        if (ok) {
            HGLOBAL block = sink.Release();
            if (Adopt(block)) {
                m_fileName = path;
                return TRUE;
            }
            GlobalFree(block);
            why = "decoded image is not valid";
        }
    }
    t_loadFailure = why;
    std::fprintf(stderr, "CDib::Load() -> %s: %s\n", path, why.c_str());
    return FALSE;
}

BOOL CDib::ReadPackedDib(const void* data, SIZE_T bytes, LPCSTR who)
{
    std::string why;
    GlobalSink sink;
    if (data && DecodePackedDib(static_cast<const std::uint8_t*>(data), bytes, sink, why)) {
        HGLOBAL block = sink.Release();
        if (Adopt(block)) {
            m_fileName.Empty();
            return TRUE;
        }
        GlobalFree(block);
        why = "decoded image is not valid";
    } else if (!data) {
        why = "no data";
    }
    std::fprintf(stderr, "%s -> %s\n", who, why.c_str());
    return FALSE;
}

BOOL CDib::Save(LPCSTR path)
{
    if (!path || !*path) {
        std::fprintf(stderr, "CDib::Save() -> no file name\n");
        return FALSE;
    }
    std::string why;
    std::vector<std::uint8_t> bytes;
    bool ok = false;
    if (!m_lpbi) {
        why = "no image";
    } else {
        const auto* dib = reinterpret_cast<const std::uint8_t*>(m_lpbi);
        const std::size_t size = GlobalSize(m_hDib);
        const std::string name(path);
        ok = EndsWithNoCase(name, ".jpg") || EndsWithNoCase(name, ".jpeg")
                 ? EncodeJpeg(dib, size, 90, bytes, why)
                 : EncodeBmp(dib, size, bytes, why);
    }
    // Through the save helper: the picture the user had stays whole until
    // the new one is on disk, and keeps its mode and its links.
    if (ok && !QnSaveWholeFile(path, bytes.data(), bytes.size())) {
        ok = false;
        why = std::string("cannot write the file: ") + std::strerror(errno);
    }
    if (!ok) {
        std::fprintf(stderr, "CDib::Save() -> %s: %s\n", path, why.c_str());
        return FALSE;
    }
    m_fileName = path;
    return TRUE;
}

BOOL CDib::Copy(CDib& source)
{
    if (&source == this)
        return IsValid();
    if (!source.m_hDib) {
        Free();
        return FALSE;
    }
    const SIZE_T size = GlobalSize(source.m_hDib);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!block) {
        Free();
        return FALSE;
    }
    std::memcpy(GlobalLock(block), source.m_lpbi, size);
    GlobalUnlock(block);
    if (!Adopt(block)) {
        GlobalFree(block);
        Free();
        return FALSE;
    }
    m_roi = source.m_roi;
    m_fileName = source.m_fileName;
    return TRUE;
}

LPBITMAPINFOHEADER CDib::Lock()
{
    if (!m_lpbi)
        return NULL;
    m_bLocked = TRUE;
    return m_lpbi;
}

void CDib::Unlock()
{
    m_bLocked = FALSE;
}

LPSTR FindDIBBits(LPCVOID lpbi)
{
    if (!lpbi)
        return NULL;
    const auto* h = static_cast<const BITMAPINFOHEADER*>(lpbi);
    return const_cast<LPSTR>(static_cast<const char*>(lpbi)) + h->biSize + PaletteSize(lpbi);
}

WORD PaletteSize(LPCVOID lpbi)
{
    if (!lpbi)
        return 0;
    return WORD(DibTableBytes(*static_cast<const BITMAPINFOHEADER*>(lpbi)));
}

HDIB NewDib24(int w, int h, BYTE** bits, std::size_t* stride)
{
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = w;
    header.biHeight = h;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    *bits = nullptr;
    *stride = 0;
    // The same limits as every other image: a size whose rows do not fit the
    // 32-bit image size would get a block smaller than the rows written.
    const std::int64_t packed = w > 0 && h > 0 ? PackedBytes(header) : -1;
    if (packed < 0)
        return 0;
    *stride = static_cast<std::size_t>(DibRowBytes(w, 24));
    header.biSizeImage = static_cast<DWORD>(*stride * static_cast<std::size_t>(h));
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(packed));
    if (!block)
        return 0;
    BYTE* at = static_cast<BYTE*>(GlobalLock(block));
    std::memcpy(at, &header, sizeof header);
    *bits = at + sizeof header;
    const std::size_t used = static_cast<std::size_t>(w) * 3;
    if (*stride > used)
        for (int y = 0; y < h; ++y)
            std::memset(*bits + static_cast<std::size_t>(y) * *stride + used, 0, *stride - used);
    GlobalUnlock(block);
    return block;
}
