// The handles of the layer and the calls on them.
#include "AviParser.h"
#include "FrameDecoder.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <string>

using namespace qnavi;

namespace {

// Counts AVIFileInit calls minus AVIFileExit calls, never going below zero; no other code shown
// here reads it.
std::atomic<int> s_initCount{0};
// Each of the three handle types raises this count in its constructor and lowers it in its
// destructor, so QnAviLiveObjects reports how many handles are still open.
std::atomic<int> s_liveObjects{0};
// Set by QnAviRefuseNextFrameOpens; each AVIStreamGetFrameOpen call uses up one unit and returns
// null while the count is positive.
std::atomic<int> s_refuseFrameOpens{0};

} // namespace

// Owns the byte source and the parsed contents. It starts with the opener's single reference and
// is deleted when AVIFileRelease brings the count to zero.
struct QnAviFile {
    std::atomic<ULONG> refs{1};
    std::unique_ptr<ByteSource> source;
    AviContents contents;
    QnAviFile() { ++s_liveObjects; }
    ~QnAviFile() { --s_liveObjects; }
};

// Keeps a reference on its file, because desc points into file->contents.streams and must stay
// valid for as long as the stream does.
struct QnAviStream {
    std::atomic<ULONG> refs{1};
    PAVIFILE file;
    const StreamDesc* desc;
    QnAviStream(PAVIFILE f, const StreamDesc* d) : file(f), desc(d)
    {
        ++f->refs;
        ++s_liveObjects;
    }
    ~QnAviStream()
    {
        AVIFileRelease(file);
        --s_liveObjects;
    }
};

struct QnAviGetFrame {
    PAVISTREAM stream;
    std::unique_ptr<FrameDecoder> decoder;
    QnAviGetFrame(PAVISTREAM s, std::unique_ptr<FrameDecoder> d) : stream(s), decoder(std::move(d))
    {
        ++s->refs;
        ++s_liveObjects;
    }
    ~QnAviGetFrame()
    {
        // The decoder was built from the file's source and this stream's description, so it is
        // destroyed first, before the release that may free them.
        decoder.reset();
        AVIStreamRelease(stream);
        --s_liveObjects;
    }
};

namespace {

// On success *file receives a handle holding one reference. On failure *file is left untouched,
// and the unique_ptr frees the half-built object together with its source.
HRESULT OpenSource(PAVIFILE* file, std::unique_ptr<ByteSource> source)
{
    if (!source)
        return AVIERR_FILEOPEN;
    // Memory running out is a refused file, never an exception in the
    // caller's thread.
    try {
        auto f = std::make_unique<QnAviFile>();
        f->source = std::move(source);
        if (!ParseAvi(*f->source, f->contents))
            return AVIERR_FILEREAD;
        *file = f.release();
        return AVIERR_OK;
    } catch (const std::bad_alloc&) {
        return AVIERR_MEMORY;
    }
}

// Rectangle of the stream's frames; an empty one is taken from the format.
RECT FrameRect(const StreamDesc& s)
{
    // Example: rcFrame of all zeros has zero width, so the size comes from the BITMAPINFOHEADER in
    // 'strf'. A height of -480 (a top-down picture) becomes 480, and INT32_MIN, which cannot be
    // negated, becomes INT32_MAX.
    RECT r{s.header.rcFrame[0], s.header.rcFrame[1], s.header.rcFrame[2], s.header.rcFrame[3]};
    if (r.right == r.left || r.bottom == r.top) {
        r = RECT{0, 0, 0, 0};
        if (s.header.fccType == streamtypeVIDEO && s.format.size() >= 40) {
            LONG w = LONG(Le32(s.format.data() + 4));
            LONG h = LONG(Le32(s.format.data() + 8));
            r.right = w;
            r.bottom = h < 0 ? (h == INT32_MIN ? INT32_MAX : -h) : h;
        }
    }
    return r;
}

} // namespace

void AVIFileInit()
{
    ++s_initCount;
}

void AVIFileExit()
{
    if (s_initCount > 0)
        --s_initCount;
}

HRESULT AVIFileOpen(PAVIFILE* file, LPCSTR path, UINT mode, const void* handler)
{
    if (!file)
        return AVIERR_BADPARAM;
    *file = nullptr;
    // Only the built-in reader is used, so any handler argument is rejected.
    if (!path || handler)
        return AVIERR_BADPARAM;
    if (mode & 0x0003) // OF_WRITE / OF_READWRITE: the layer only reads
        return AVIERR_READONLY;
    std::string p(path);
    // "dir\\a.avi" is opened as "dir/a.avi".
    std::replace(p.begin(), p.end(), '\\', '/');
    return OpenSource(file, OpenFileSource(p));
}

HRESULT QnAviFileOpenMemory(PAVIFILE* file, const void* data, std::size_t size)
{
    if (!file)
        return AVIERR_BADPARAM;
    *file = nullptr;
    // The buffer is read in place, never copied, so it must outlive the file and every stream and
    // frame handle taken from it.
    return OpenSource(file, MemorySource(data, size));
}

ULONG AVIFileRelease(PAVIFILE file)
{
    if (!file)
        return 0;
    ULONG left = --file->refs;
    if (left == 0)
        delete file;
    return left;
}

HRESULT AVIFileInfo(PAVIFILE file, AVIFILEINFO* info, LONG size)
{
    if (!file || !info || size < 0)
        return AVIERR_BADPARAM;
    const AviContents& c = file->contents;
    AVIFILEINFO i{};
    i.dwMaxBytesPerSec = c.main.dwMaxBytesPerSec;
    // Only these three header flags are passed on; HASINDEX is also set whenever the parser built
    // the chunk lists from an index.
    i.dwFlags = c.main.dwFlags & (AVIFILEINFO_HASINDEX | AVIFILEINFO_MUSTUSEINDEX | AVIFILEINFO_ISINTERLEAVED);
    if (c.hadIndex)
        i.dwFlags |= AVIFILEINFO_HASINDEX;
    i.dwCaps = AVIFILECAPS_CANREAD;
    i.dwStreams = DWORD(c.streams.size());
    i.dwSuggestedBufferSize = c.main.dwSuggestedBufferSize;
    i.dwWidth = c.main.dwWidth;
    i.dwHeight = c.main.dwHeight;
    // Frame rate is 1,000,000 over microseconds per frame: 40000 gives 25 frames a second.
    i.dwScale = c.main.dwMicroSecPerFrame;
    i.dwRate = 1000000;
    i.dwLength = c.main.dwTotalFrames;
    std::strcpy(i.szFileType, "AVI file");
    // A caller passing a smaller structure receives only its leading bytes.
    std::memcpy(info, &i, std::size_t(std::min<LONG>(size, sizeof i)));
    return AVIERR_OK;
}

HRESULT AVIFileGetStream(PAVIFILE file, PAVISTREAM* stream, DWORD type, LONG index)
{
    if (!stream)
        return AVIERR_BADPARAM;
    *stream = nullptr;
    if (!file || index < 0)
        return AVIERR_BADPARAM;
    // The index counts only streams of the requested type, and type 0 matches every stream. With a
    // video type and index 1, the second video stream is returned.
    for (const StreamDesc& s : file->contents.streams) {
        if (type != 0 && s.header.fccType != type)
            continue;
        if (index-- == 0) {
            *stream = new (std::nothrow) QnAviStream(file, &s);
            return *stream ? AVIERR_OK : AVIERR_MEMORY;
        }
    }
    return AVIERR_NODATA;
}

LONG AVIStreamStart(PAVISTREAM stream)
{
    if (!stream)
        return -1;
    // Clamped so the value stays a positive LONG.
    return LONG(std::min<DWORD>(stream->desc->header.dwStart, 0x3FFFFFFF));
}

LONG AVIStreamLength(PAVISTREAM stream)
{
    if (!stream)
        return -1;
    // The length is the number of indexed chunks, not the header's dwLength.
    return LONG(std::min<std::size_t>(stream->desc->chunks.size(), 0x3FFFFFFF));
}

HRESULT AVIStreamInfo(PAVISTREAM stream, AVISTREAMINFO* info, LONG size)
{
    if (!stream || !info || size < 0)
        return AVIERR_BADPARAM;
    const StreamDesc& s = *stream->desc;
    AVISTREAMINFO i{};
    i.fccType = s.header.fccType;
    i.fccHandler = s.header.fccHandler;
    i.dwFlags = s.header.dwFlags;
    i.wPriority = s.header.wPriority;
    i.wLanguage = s.header.wLanguage;
    i.dwScale = s.header.dwScale;
    i.dwRate = s.header.dwRate;
    i.dwStart = DWORD(AVIStreamStart(stream));
    i.dwLength = DWORD(AVIStreamLength(stream));
    i.dwInitialFrames = s.header.dwInitialFrames;
    i.dwSuggestedBufferSize = s.header.dwSuggestedBufferSize;
    i.dwQuality = s.header.dwQuality;
    i.dwSampleSize = s.header.dwSampleSize;
    i.rcFrame = FrameRect(s);
    i.dwFormatChangeCount = DWORD(s.paletteChanges.size());
    // Copying at most size - 1 characters into the zeroed structure keeps the name terminated.
    std::strncpy(i.szName, s.name.c_str(), sizeof i.szName - 1);
    std::memcpy(info, &i, std::size_t(std::min<LONG>(size, sizeof i)));
    return AVIERR_OK;
}

ULONG AVIStreamRelease(PAVISTREAM stream)
{
    if (!stream)
        return 0;
    ULONG left = --stream->refs;
    if (left == 0)
        delete stream;
    return left;
}

PGETFRAME AVIStreamGetFrameOpen(PAVISTREAM stream, LPBITMAPINFOHEADER wanted)
{
    if (!stream)
        return nullptr;
    // The loop decrements only while the count is positive. When refuse is still positive
    // afterwards, this call took one unit and is refused.
    int refuse = s_refuseFrameOpens.load();
    while (refuse > 0 && !s_refuseFrameOpens.compare_exchange_weak(refuse, refuse - 1)) {
    }
    if (refuse > 0)
        return nullptr;
    try {
        auto decoder = FrameDecoder::Create(*stream->file->source, *stream->desc, wanted);
        if (!decoder)
            return nullptr;
        // If this allocation throws, the unique_ptr frees the decoder before the handler below
        // returns null.
        return new QnAviGetFrame(stream, std::move(decoder));
    } catch (const std::bad_alloc&) {
        return nullptr; // as a decompressor that refuses the format
    }
}

LPVOID AVIStreamGetFrame(PGETFRAME frames, LONG pos)
{
    if (!frames)
        return nullptr;
    // Positions are absolute: with a stream start of 10, pos 12 is sample 2.
    long sample = long(pos) - AVIStreamStart(frames->stream);
    try {
        return const_cast<void*>(frames->decoder->Frame(sample));
    } catch (const std::bad_alloc&) {
        return nullptr; // a sample that cannot be decoded
    }
}

const BITMAPINFOHEADER* QnAviStreamFrameFormat(PGETFRAME frames)
{
    return frames ? frames->decoder->Format() : nullptr;
}

BOOL QnAviStreamGetFrameInto(PGETFRAME frames, LONG pos, void* bits, std::size_t bytes)
{
    if (!frames)
        return FALSE;
    long sample = long(pos) - AVIStreamStart(frames->stream);
    try {
        return frames->decoder->FrameInto(sample, bits, bytes);
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
}

HRESULT AVIStreamGetFrameClose(PGETFRAME frames)
{
    if (!frames)
        return AVIERR_BADHANDLE;
    // Deleting the handle also drops its reference on the stream.
    delete frames;
    return AVIERR_OK;
}

void QnAviRefuseNextFrameOpens(int count)
{
    // Replaces any pending count rather than adding to it.
    s_refuseFrameOpens = count;
}

int QnAviLiveObjects()
{
    return s_liveObjects;
}
