/*
 * Builds the AVI in three steps. Open writes a header of the fixed size kHeaderBytes. Add appends
 * each frame as a chunk at the end of the file and records its offset and size. Close appends the
 * idx1 index and rewrites the header with the final counts. Because the header never changes size,
 * Headers can seek to 0 and overwrite it in place. m_ok gathers every failed write, so Close
 * abandons the temporary instead of committing it.
 */
#include "AviWriter.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace qncap {
namespace {

void Put32(std::vector<unsigned char>& b, DWORD v)
{
    // Little-endian, low byte first: 0x12345678 is written as 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void Put16(std::vector<unsigned char>& b, WORD v)
{
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}
void PutTag(std::vector<unsigned char>& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

// The header area has a fixed size, so it is written once before the
// frames and again, complete, on Close.
constexpr long kHeaderBytes = 12 + 8 + 4 + (8 + 56) + 12 + (8 + 56) + (8 + 40) + 12;

} // namespace

bool AviWriter::Open(const std::string& path, const BITMAPINFOHEADER& format, DWORD microSecPerFrame)
{
    Close();
    if (!m_save.Begin(path.c_str()))
        return false;
    // The stream runs on a duplicate, so fclose of m_file later closes only the duplicate and
    // m_save's own descriptor stays open.
    const int fd = ::fcntl(m_save.Fd(), F_DUPFD_CLOEXEC, 0);
    m_file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!m_file) {
        const int failure = errno;
        if (fd >= 0)
            ::close(fd);
        m_save.Abandon();
        errno = failure;
        return false;
    }
    m_format = format;
    // Zero falls back to 33333 us, about 30 frames per second with the rate of 1000000 written in
    // Headers.
    m_usPerFrame = microSecPerFrame ? microSecPerFrame : 33333;
    m_index.clear();
    m_largest = 0;
    m_ok = true;
    Headers();
    // The movi LIST header ends with its 4-byte tag, so 'movi' sits at byte 220 and the first
    // frame, at 224, gets offset 4.
    m_moviStart = kHeaderBytes - 4;  // offsets count from the 'movi' tag
    if (!m_ok)
        Close();
    return m_ok;
}

void AviWriter::Headers()
{
    const bool compressed = m_format.biCompression != BI_RGB;
    std::vector<unsigned char> h;
    long moviBytes = 4;
    for (const Entry& e : m_index)
        moviBytes += 8 + static_cast<long>((e.size + 1) & ~1u);
    const DWORD idxBytes = static_cast<DWORD>(8 + 16 * m_index.size());
    PutTag(h, "RIFF");
    Put32(h, static_cast<DWORD>(kHeaderBytes - 8 + moviBytes + (m_index.empty() ? 0 : idxBytes)));
    PutTag(h, "AVI ");
    PutTag(h, "LIST");
    Put32(h, 4 + (8 + 56) + 12 + (8 + 56) + (8 + 40));
    PutTag(h, "hdrl");
    PutTag(h, "avih");
    Put32(h, 56);
    Put32(h, m_usPerFrame);
    Put32(h, 0);  // max bytes per second
    Put32(h, 0);  // padding granularity
    Put32(h, 0x10);  // AVIF_HASINDEX
    Put32(h, static_cast<DWORD>(m_index.size()));
    Put32(h, 0);
    Put32(h, 1);
    Put32(h, m_largest);
    Put32(h, static_cast<DWORD>(m_format.biWidth));
    Put32(h, static_cast<DWORD>(m_format.biHeight < 0 ? -m_format.biHeight : m_format.biHeight));
    for (int i = 0; i < 4; ++i)
        Put32(h, 0);
    PutTag(h, "LIST");
    Put32(h, 4 + (8 + 56) + (8 + 40));
    PutTag(h, "strl");
    PutTag(h, "strh");
    Put32(h, 56);
    PutTag(h, "vids");
    if (compressed)
        Put32(h, m_format.biCompression);
    else
        PutTag(h, "DIB ");
    Put32(h, 0);  // flags
    Put16(h, 0);  // priority
    Put16(h, 0);  // language
    Put32(h, 0);  // initial frames
    Put32(h, m_usPerFrame);  // scale
    Put32(h, 1000000);       // rate: rate / scale frames per second
    Put32(h, 0);  // start
    Put32(h, static_cast<DWORD>(m_index.size()));
    Put32(h, m_largest);
    Put32(h, 0xFFFFFFFFu);  // quality
    Put32(h, 0);            // sample size
    for (int i = 0; i < 4; ++i)
        Put16(h, 0);  // frame rectangle
    PutTag(h, "strf");
    Put32(h, 40);
    const auto* f = reinterpret_cast<const unsigned char*>(&m_format);
    h.insert(h.end(), f, f + 40);
    PutTag(h, "LIST");
    Put32(h, static_cast<DWORD>(moviBytes));
    PutTag(h, "movi");
    // A header of any other size would overwrite the first frame when it is rewritten, so it
    // counts as a failure.
    if (static_cast<long>(h.size()) != kHeaderBytes)
        m_ok = false;
    std::fseek(m_file, 0, SEEK_SET);
    if (std::fwrite(h.data(), 1, h.size(), m_file) != h.size())
        m_ok = false;
}

bool AviWriter::Add(const void* data, DWORD bytes)
{
    if (!m_file)
        return false;
    std::fseek(m_file, 0, SEEK_END);
    const long at = std::ftell(m_file);
    std::vector<unsigned char> c;
    // '00db' marks uncompressed frames of stream 00 and '00dc' compressed ones; Close makes the
    // same choice for the index.
    PutTag(c, m_format.biCompression == BI_RGB ? "00db" : "00dc");
    Put32(c, bytes);
    const auto* p = static_cast<const unsigned char*>(data);
    c.insert(c.end(), p, p + bytes);
    if (bytes & 1)
        c.push_back(0);
    if (std::fwrite(c.data(), 1, c.size(), m_file) != c.size()) {
        m_ok = false;
        return false;
    }
    // A chunk that failed to write gets no index entry; the offset is counted from the 'movi' tag.
    m_index.push_back(Entry{static_cast<DWORD>(at - m_moviStart), bytes});
    if (bytes > m_largest)
        m_largest = bytes;
    return true;
}

bool AviWriter::Close()
{
    if (!m_file)
        return true;
    // The index goes after the last frame, and only when there are frames; then the header is
    // rewritten with the final counts and largest size.
    std::fseek(m_file, 0, SEEK_END);
    if (!m_index.empty()) {
        std::vector<unsigned char> idx;
        PutTag(idx, "idx1");
        Put32(idx, static_cast<DWORD>(16 * m_index.size()));
        for (const Entry& e : m_index) {
            PutTag(idx, m_format.biCompression == BI_RGB ? "00db" : "00dc");
            Put32(idx, 0x10);  // key frame
            Put32(idx, e.offset);
            Put32(idx, e.size);
        }
        if (std::fwrite(idx.data(), 1, idx.size(), m_file) != idx.size())
            m_ok = false;
    }
    Headers();
    if (std::fclose(m_file) != 0)
        m_ok = false;
    m_file = nullptr;
    if (!m_ok) {
        // errno is kept across Abandon so the caller sees why a write or the close failed.
        const int failure = errno;
        m_save.Abandon();
        errno = failure;
        return false;
    }
    m_ok = m_save.Commit();
    return m_ok;
}

} // namespace qncap
