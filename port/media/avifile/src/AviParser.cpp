#include "AviParser.h"

#include <algorithm>
#include <cstring>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace qnavi {

namespace {

class FileSource : public ByteSource {
public:
    FileSource(int fd, std::uint64_t size) : m_fd(fd), m_size(size) {}
    ~FileSource() override { ::close(m_fd); }
    std::uint64_t Size() const override { return m_size; }
    bool Read(std::uint64_t at, void* into, std::size_t n) const override
    {
        if (at > m_size || n > m_size - at)
            return false;
        auto* p = static_cast<char*>(into);
        while (n > 0) {
            ssize_t got = ::pread(m_fd, p, n, static_cast<off_t>(at));
            if (got <= 0)
                return false;
            p += got;
            at += std::uint64_t(got);
            n -= std::size_t(got);
        }
        return true;
    }
    // One system call for many rows: a top-down picture read into a
    // bottom-up frame costs no more than a plain read.
    bool ReadRows(std::uint64_t at, std::size_t rowBytes, std::size_t rows, std::uint8_t* firstRow,
                  std::ptrdiff_t step) const override
    {
        if (at > m_size || (rows && rowBytes > (m_size - at) / rows))
            return false;
        constexpr std::size_t kBatch = 512; // below IOV_MAX
        iovec vec[kBatch];
        for (std::size_t done = 0; done < rows;) {
            const std::size_t n = std::min(kBatch, rows - done);
            for (std::size_t i = 0; i < n; ++i)
                vec[i] = iovec{firstRow + std::ptrdiff_t(done + i) * step, rowBytes};
            const std::size_t want = n * rowBytes;
            const ssize_t got = ::preadv(m_fd, vec, int(n), static_cast<off_t>(at + done * rowBytes));
            if (got < 0 || std::size_t(got) != want) {
                // A short read (or none): the rows one by one.
                for (std::size_t i = 0; i < n; ++i)
                    if (!Read(at + (done + i) * rowBytes, vec[i].iov_base, rowBytes))
                        return false;
            }
            done += n;
        }
        return true;
    }

private:
    int m_fd;
    std::uint64_t m_size;
};

class BufferSource : public ByteSource {
public:
    BufferSource(const void* data, std::size_t size) : m_data(static_cast<const std::uint8_t*>(data)), m_size(size) {}
    std::uint64_t Size() const override { return m_size; }
    bool Read(std::uint64_t at, void* into, std::size_t n) const override
    {
        if (at > m_size || n > m_size - at)
            return false;
        if (n)
            std::memcpy(into, m_data + at, n);
        return true;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
};

constexpr std::uint32_t Tag(const char (&s)[5])
{
    return std::uint32_t(std::uint8_t(s[0])) | std::uint32_t(std::uint8_t(s[1])) << 8 |
           std::uint32_t(std::uint8_t(s[2])) << 16 | std::uint32_t(std::uint8_t(s[3])) << 24;
}

constexpr std::uint32_t kAviIfKeyframe = 0x10;
constexpr int kMaxListDepth = 8;

// Stream number of a chunk id "NNxx", or -1.
int StreamOf(std::uint32_t id)
{
    int a = int(id & 0xFF) - '0';
    int b = int((id >> 8) & 0xFF) - '0';
    if (a < 0 || a > 9 || b < 0 || b > 9)
        return -1;
    return a * 10 + b;
}

bool IsPaletteChange(std::uint32_t id)
{
    return ((id >> 16) & 0xFFFF) == ('p' | 'c' << 8);
}

struct Parser {
    Parser(const ByteSource& s, AviContents& o) : src(s), out(o), fileSize(s.Size()) {}
    const ByteSource& src;
    AviContents& out;
    std::uint64_t fileSize;
    std::uint64_t idx1At = 0;
    std::uint32_t idx1Size = 0;
    bool idx1Cut = false; // the file ends inside it
    std::uint64_t firstMovi = 0; // position of the first 'movi' type field
    bool haveMovi = false;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> moviRanges; // data ranges of movi lists
    StreamDesc* current = nullptr;
    bool sawHeaderList = false;

    bool ReadAt(std::uint64_t at, void* into, std::size_t n) const { return src.Read(at, into, n); }

    void Walk(std::uint64_t begin, std::uint64_t end, int depth)
    {
        std::uint64_t p = begin;
        while (p + 8 <= end) {
            std::uint8_t head[12];
            if (!ReadAt(p, head, 8))
                return;
            std::uint32_t id = Le32(head);
            std::uint64_t size = Le32(head + 4);
            std::uint64_t data = p + 8;
            const bool cut = size > end - data;
            if (cut)
                size = end - data; // a truncated chunk keeps what is there
            if (id == Tag("LIST") && size >= 4 && ReadAt(data, head + 8, 4)) {
                std::uint32_t type = Le32(head + 8);
                if (type == Tag("movi")) {
                    if (!haveMovi) {
                        firstMovi = data;
                        haveMovi = true;
                    }
                    moviRanges.emplace_back(data + 4, data + size);
                } else if (depth < kMaxListDepth && (type == Tag("hdrl") || type == Tag("strl"))) {
                    if (type == Tag("hdrl"))
                        sawHeaderList = true;
                    if (type == Tag("strl") && out.streams.size() < 100) {
                        out.streams.emplace_back();
                        current = &out.streams.back();
                    } else if (type == Tag("strl")) {
                        current = nullptr;
                    }
                    Walk(data + 4, data + size, depth + 1);
                    if (type == Tag("strl"))
                        current = nullptr;
                }
            } else if (id == Tag("avih")) {
                std::uint8_t h[56] = {};
                ReadAt(data, h, std::size_t(std::min<std::uint64_t>(size, sizeof h)));
                MainHeader& m = out.main;
                m.dwMicroSecPerFrame = Le32(h);
                m.dwMaxBytesPerSec = Le32(h + 4);
                m.dwFlags = Le32(h + 12);
                m.dwTotalFrames = Le32(h + 16);
                m.dwStreams = Le32(h + 24);
                m.dwSuggestedBufferSize = Le32(h + 28);
                m.dwWidth = Le32(h + 32);
                m.dwHeight = Le32(h + 36);
            } else if (id == Tag("strh") && current) {
                std::uint8_t h[56] = {};
                ReadAt(data, h, std::size_t(std::min<std::uint64_t>(size, sizeof h)));
                StreamHeader& s = current->header;
                s.fccType = Le32(h);
                s.fccHandler = Le32(h + 4);
                s.dwFlags = Le32(h + 8);
                s.wPriority = Le16(h + 12);
                s.wLanguage = Le16(h + 14);
                s.dwInitialFrames = Le32(h + 16);
                s.dwScale = Le32(h + 20);
                s.dwRate = Le32(h + 24);
                s.dwStart = Le32(h + 28);
                s.dwLength = Le32(h + 32);
                s.dwSuggestedBufferSize = Le32(h + 36);
                s.dwQuality = Le32(h + 40);
                s.dwSampleSize = Le32(h + 44);
                for (int i = 0; i < 4; ++i)
                    s.rcFrame[i] = std::int16_t(Le16(h + 48 + 2 * i));
            } else if (id == Tag("strf") && current) {
                current->format.resize(std::size_t(size));
                if (!ReadAt(data, current->format.data(), current->format.size()))
                    current->format.clear();
            } else if (id == Tag("strn") && current) {
                char name[64] = {};
                ReadAt(data, name, std::size_t(std::min<std::uint64_t>(size, 63)));
                current->name.assign(name, strnlen(name, 63));
            } else if (id == Tag("indx") && current) {
                current->superIndexAt = data;
                current->superIndexSize = std::uint32_t(size);
            } else if (id == Tag("idx1") && idx1At == 0) {
                idx1At = data;
                idx1Size = std::uint32_t(size);
                idx1Cut = cut;
            }
            p = data + size + (size & 1);
        }
    }

    bool Fits(std::uint64_t at, std::uint64_t size) const { return at <= fileSize && size <= fileSize - at; }

    void AddChunk(int stream, std::uint32_t id, std::uint64_t at, std::uint32_t size, bool key)
    {
        if (stream < 0 || std::size_t(stream) >= out.streams.size() || !Fits(at, size))
            return;
        StreamDesc& s = out.streams[std::size_t(stream)];
        if (IsPaletteChange(id))
            s.paletteChanges.push_back({std::uint32_t(s.chunks.size()), at, size});
        else
            s.chunks.push_back({at, size, key});
    }

    // Standard indexes already read, by position: a super index may name
    // one many times, and each reading would add its chunks again.
    std::set<std::uint64_t> standardIndexesRead;
    // Entries the standard indexes may still list. Each entry of a sound
    // file takes 8 bytes of it (and names a chunk with an 8-byte header),
    // so no sound file lists more than its size / 8; indexes that overlap
    // each other can, and would cost time and memory out of all proportion
    // to the file.
    std::uint64_t standardEntriesLeft = 0;

    // OpenDML: the super index of each stream and its standard indexes.
    bool ReadSuperIndexes()
    {
        standardEntriesLeft = fileSize / 8;
        bool any = false;
        for (std::size_t n = 0; n < out.streams.size(); ++n) {
            StreamDesc& s = out.streams[n];
            if (s.superIndexSize < 24)
                continue;
            std::uint8_t h[24];
            if (!ReadAt(s.superIndexAt, h, 24) || h[3] != 0x00)
                continue;
            std::uint32_t entryBytes = std::uint32_t(Le16(h)) * 4;
            if (entryBytes < 16)
                continue;
            std::uint64_t inUse = std::min<std::uint64_t>(Le32(h + 4), (s.superIndexSize - 24) / entryBytes);
            for (std::uint64_t e = 0; e < inUse; ++e) {
                std::uint8_t entry[16];
                if (!ReadAt(s.superIndexAt + 24 + e * entryBytes, entry, 16))
                    break;
                std::uint64_t at = std::uint64_t(Le32(entry)) | std::uint64_t(Le32(entry + 4)) << 32;
                ReadStandardIndex(int(n), at);
            }
            any = any || !s.chunks.empty();
        }
        return any;
    }

    void ReadStandardIndex(int stream, std::uint64_t at)
    {
        std::uint8_t h[32];
        if (!standardIndexesRead.insert(at).second || !ReadAt(at, h, 32))
            return;
        std::uint64_t size = Le32(h + 4);
        if (size < 24 || !Fits(at + 8, size) || h[8 + 3] != 0x01)
            return;
        std::uint32_t entryBytes = std::uint32_t(Le16(h + 8)) * 4;
        if (entryBytes < 8)
            return;
        std::uint32_t id = Le32(h + 8 + 8);
        std::uint64_t base = std::uint64_t(Le32(h + 8 + 12)) | std::uint64_t(Le32(h + 8 + 16)) << 32;
        std::uint64_t inUse = std::min<std::uint64_t>(Le32(h + 8 + 4), (size - 24) / entryBytes);
        inUse = std::min(inUse, standardEntriesLeft);
        standardEntriesLeft -= inUse;
        std::uint64_t first = at + 8 + 24;
        std::vector<std::uint8_t> block;
        const std::uint64_t perBlock = 4096;
        for (std::uint64_t e = 0; e < inUse; e += perBlock) {
            std::uint64_t n = std::min(perBlock, inUse - e);
            block.resize(std::size_t(n * entryBytes));
            if (!ReadAt(first + e * entryBytes, block.data(), block.size()))
                return;
            for (std::uint64_t i = 0; i < n; ++i) {
                const std::uint8_t* en = block.data() + i * entryBytes;
                std::uint32_t sz = Le32(en + 4);
                AddChunk(stream, id, base + Le32(en), sz & 0x7FFFFFFFu, (sz & 0x80000000u) == 0);
            }
        }
    }

    bool ReadIdx1()
    {
        std::uint64_t entries = idx1Size / 16;
        if (entries == 0)
            return false;
        // Offsets are relative to the 'movi' type field, or absolute: the
        // first entry whose chunk header is found at one of them decides.
        std::uint64_t base = firstMovi;
        for (std::uint64_t e = 0; e < std::min<std::uint64_t>(entries, 16); ++e) {
            std::uint8_t en[16], at[4];
            if (!ReadAt(idx1At + e * 16, en, 16))
                break;
            std::uint32_t id = Le32(en);
            if (id == Tag("rec ") || StreamOf(id) < 0)
                continue;
            std::uint64_t off = Le32(en + 8);
            if (haveMovi && ReadAt(firstMovi + off, at, 4) && Le32(at) == id) {
                base = firstMovi;
                break;
            }
            if (ReadAt(off, at, 4) && Le32(at) == id) {
                base = 0;
                break;
            }
        }
        std::vector<std::uint8_t> block;
        const std::uint64_t perBlock = 4096;
        for (std::uint64_t e = 0; e < entries; e += perBlock) {
            std::uint64_t n = std::min(perBlock, entries - e);
            block.resize(std::size_t(n * 16));
            if (!ReadAt(idx1At + e * 16, block.data(), block.size()))
                break;
            for (std::uint64_t i = 0; i < n; ++i) {
                const std::uint8_t* en = block.data() + i * 16;
                std::uint32_t id = Le32(en);
                AddChunk(StreamOf(id), id, base + Le32(en + 8) + 8, Le32(en + 12), (Le32(en + 4) & kAviIfKeyframe) != 0);
            }
        }
        for (const StreamDesc& s : out.streams)
            if (!s.chunks.empty())
                return true;
        return false;
    }

    // Where the chunks an index listed end: a walk of the movi lists for
    // what a cut index lost starts there.
    std::uint64_t EndOfIndexedChunks() const
    {
        std::uint64_t last = 0;
        for (const StreamDesc& s : out.streams) {
            for (const Chunk& c : s.chunks)
                last = std::max(last, c.offset + c.size);
            for (const PaletteChange& c : s.paletteChanges)
                last = std::max(last, c.offset + c.size);
        }
        return last;
    }

    // The movi lists walked, 'rec ' lists entered: with no usable index
    // every chunk, after a cut index the chunks whose data starts at or
    // past `from`.
    void ScanMovi(std::uint64_t begin, std::uint64_t end, int depth, std::uint64_t from = 0)
    {
        std::uint64_t p = begin;
        while (p + 8 <= end) {
            std::uint8_t head[12];
            if (!ReadAt(p, head, 8))
                return;
            std::uint32_t id = Le32(head);
            std::uint64_t size = Le32(head + 4);
            std::uint64_t data = p + 8;
            if (size > end - data)
                return; // cut short: not a sample
            if (id == Tag("LIST")) {
                if (depth < kMaxListDepth && size >= 4 && ReadAt(data, head + 8, 4) && Le32(head + 8) == Tag("rec "))
                    ScanMovi(data + 4, data + size, depth + 1, from);
            } else if (((id >> 16) & 0xFFFF) != ('i' | 'x' << 8) && StreamOf(id) >= 0 && data >= from) {
                AddChunk(StreamOf(id), id, data, std::uint32_t(size), false);
            }
            p = data + size + (size & 1);
        }
    }
};

} // namespace

std::unique_ptr<ByteSource> OpenFileSource(const std::string& path)
{
    // A pipe or device is refused without blocking (errno ENODEV).
    std::uint64_t size = 0;
    const int fd = QnOpenDataFile(path.c_str(), nullptr, &size);
    if (fd < 0)
        return nullptr;
    return std::make_unique<FileSource>(fd, size);
}

std::unique_ptr<ByteSource> MemorySource(const void* data, std::size_t size)
{
    return std::make_unique<BufferSource>(data, size);
}

bool ParseAvi(const ByteSource& source, AviContents& out)
{
    Parser p(source, out);
    std::uint8_t head[12];
    if (!source.Read(0, head, 12) || Le32(head) != Tag("RIFF") || Le32(head + 8) != Tag("AVI "))
        return false;
    // A RIFF size past the end of the file, or too small to hold anything,
    // is taken as "to the end of the file".
    std::uint64_t riffSize = Le32(head + 4);
    std::uint64_t riffEnd = (riffSize < 4 || riffSize > p.fileSize - 8) ? p.fileSize : 8 + riffSize;
    // A size that ends inside a chunk is too small: the RIFF reaches at
    // least to that chunk's end.
    for (std::uint64_t q = 12; q + 8 <= riffEnd;) {
        if (!source.Read(q, head, 8))
            break;
        std::uint64_t next = q + 8 + Le32(head + 4);
        next += next & 1;
        if (next > riffEnd)
            riffEnd = std::min(next, p.fileSize);
        q = next;
    }
    p.Walk(12, riffEnd, 0);
    // Further RIFF 'AVIX' lists (OpenDML); anything else that follows a
    // first RIFF whose size was damaged is read as if it belonged to it.
    std::uint64_t at = riffEnd + (riffEnd & 1);
    while (at + 12 <= p.fileSize) {
        if (!source.Read(at, head, 12))
            break;
        std::uint64_t size = Le32(head + 4);
        std::uint64_t end = std::min<std::uint64_t>(at + 8 + size, p.fileSize);
        if (Le32(head) == Tag("RIFF") && Le32(head + 8) == Tag("AVIX")) {
            p.Walk(at + 12, end, 0);
        } else if (Le32(head) == Tag("LIST") || Le32(head) == Tag("idx1") || Le32(head) == Tag("JUNK")) {
            p.Walk(at, end, 0);
        } else {
            break;
        }
        at = end + (end & 1);
    }
    if (!p.sawHeaderList || out.streams.empty())
        return false;
    out.hadIndex = p.ReadSuperIndexes();
    if (!out.hadIndex && p.idx1At != 0) {
        out.hadIndex = p.ReadIdx1();
        // A file cut inside its trailing index still holds every chunk the
        // lost entries listed: the movi lists give them.
        if (out.hadIndex && p.idx1Cut) {
            const std::uint64_t from = p.EndOfIndexedChunks();
            for (const auto& r : p.moviRanges)
                p.ScanMovi(r.first, r.second, 0, from);
        }
    }
    if (!out.hadIndex) {
        for (StreamDesc& s : out.streams) {
            s.chunks.clear();
            s.paletteChanges.clear();
        }
        for (const auto& r : p.moviRanges)
            p.ScanMovi(r.first, r.second, 0);
    }
    return true;
}

} // namespace qnavi
