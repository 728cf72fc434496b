#include "FrameDecoder.h"

#include <algorithm>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace qnavi {

namespace {

constexpr int kMaxSide = 8192;
constexpr long long kMaxPixels = 16ll * 1024 * 1024;
// FFmpeg's default conversion, as its command line runs it: libswscale's
// unscaled converters, several times cheaper than the bit-exact scaler
// with full chroma interpolation (the module README says how far the two
// differ).
constexpr int kSwsFlags = SWS_BICUBIC;

std::uint32_t Stride(int width, int bits)
{
    return std::uint32_t(((long long)width * bits + 31) / 32 * 4);
}

// Expands an n-bit channel value to 8 bits by repeating its bits, as
// libswscale does for 15- and 16-bit RGB.
std::uint8_t Widen(std::uint32_t v, int n)
{
    if (n <= 0)
        return 0;
    if (n >= 8)
        return std::uint8_t(v >> (n - 8));
    std::uint32_t r = 0;
    int filled = 0;
    while (filled < 8) {
        r = (r << n) | v;
        filled += n;
    }
    return std::uint8_t(r >> (filled - 8));
}

struct Mask {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    explicit Mask(std::uint32_t m = 0) : mask(m)
    {
        if (!m)
            return;
        while (!((m >> shift) & 1))
            ++shift;
        while (shift + bits < 32 && ((m >> (shift + bits)) & 1))
            ++bits;
    }
    std::uint8_t Get(std::uint32_t v) const { return Widen((v & mask) >> shift, bits); }
};

// What the stream's format says, checked.
struct SourceFormat {
    BITMAPINFOHEADER bih{};
    int width = 0;
    int height = 0;        // absolute
    bool topDown = false;  // uncompressed rows stored top row first
    bool raw = false;      // decoded by our own code
    int bits = 0;
    std::vector<RGBQUAD> palette; // initial table (raw up to 8 bits, or for PAL8 codecs)
    Mask masks[3];                // red, green, blue for BI_BITFIELDS
    bool bitfields = false;
    std::vector<std::uint8_t> extra; // bytes after the 40-byte header

    bool Read(const StreamDesc& s)
    {
        if (s.header.fccType != streamtypeVIDEO || s.format.size() < 40)
            return false;
        std::memcpy(&bih, s.format.data(), 40);
        width = bih.biWidth;
        long long h = bih.biHeight;
        if (width <= 0 || h == 0 || h < -kMaxSide || h > kMaxSide || width > kMaxSide)
            return false;
        height = int(h < 0 ? -h : h);
        if ((long long)width * height > kMaxPixels)
            return false;
        bits = bih.biBitCount;
        std::size_t headerSize = std::max<std::size_t>(40, std::min<std::size_t>(bih.biSize, s.format.size()));
        extra.assign(s.format.begin() + 40, s.format.end());
        DWORD c = bih.biCompression;
        bool plain = c == BI_RGB || c == mmioFOURCC('D', 'I', 'B', ' ') || c == mmioFOURCC('R', 'G', 'B', ' ');
        if (plain && (bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32)) {
            raw = true;
        } else if (c == BI_BITFIELDS && (bits == 16 || bits == 32)) {
            raw = true;
            bitfields = true;
            // The three masks follow a 40-byte header (or sit inside a
            // larger one at the same place).
            if (s.format.size() < 52)
                return false;
            masks[0] = Mask(Le32(s.format.data() + 40));
            masks[1] = Mask(Le32(s.format.data() + 44));
            masks[2] = Mask(Le32(s.format.data() + 48));
        }
        if (raw) {
            topDown = bih.biHeight < 0;
        }
        if (bits <= 8 && bits > 0) {
            std::size_t entries = std::size_t(1) << bits;
            if (bih.biClrUsed && bih.biClrUsed < entries)
                entries = bih.biClrUsed;
            std::size_t avail = (s.format.size() - headerSize) / 4;
            palette.assign(std::size_t(1) << bits, RGBQUAD{0, 0, 0, 0});
            std::size_t n = std::min(entries, avail);
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint8_t* q = s.format.data() + headerSize + 4 * i;
                palette[i] = RGBQUAD{q[0], q[1], q[2], 0};
            }
        }
        if (raw && bits == 16 && !bitfields) {
            masks[0] = Mask(0x7C00);
            masks[1] = Mask(0x03E0);
            masks[2] = Mask(0x001F);
        }
        return true;
    }
};

enum class OutKind { Rgb24, Rgb32, Native };

class Decoder : public FrameDecoder {
public:
    Decoder(const ByteSource& src, const StreamDesc& stream, SourceFormat fmt, OutKind kind)
        : m_src(src), m_stream(stream), m_fmt(std::move(fmt)), m_kind(kind)
    {
        const std::size_t n = m_stream.chunks.size();
        m_sampleRank.assign(n, -1);
        int last = -1;
        for (std::size_t i = 0; i < n; ++i) {
            if (m_stream.chunks[i].size > 0) {
                last = int(m_nonEmpty.size());
                m_nonEmpty.push_back(std::uint32_t(i));
            }
            m_sampleRank[i] = last;
        }
        m_pal = m_fmt.palette;
    }
    ~Decoder() override
    {
        av_frame_free(&m_held);
        av_packet_free(&m_packet);
        avcodec_free_context(&m_ctx);
        sws_freeContext(m_sws);
    }

    bool Init()
    {
        int outBits = m_kind == OutKind::Rgb32 ? 32 : 24;
        std::size_t table = 0;
        DWORD compression = BI_RGB;
        if (m_kind == OutKind::Native) {
            outBits = m_fmt.bits;
            if (outBits <= 8)
                table = m_pal.size() * 4;
            if (m_fmt.bitfields) {
                compression = BI_BITFIELDS;
                table = 12;
            }
        }
        m_outBits = outBits;
        m_outStride = Stride(m_fmt.width, outBits);
        std::size_t bytes = std::size_t(m_outStride) * std::size_t(m_fmt.height);
        // The pixels are allocated with the first frame that decodes, so a
        // header claiming a huge picture costs nothing until data backs it.
        m_dib.assign(40 + table, 0);
        m_table = table;
        m_bytes = bytes;
        BITMAPINFOHEADER h{};
        h.biSize = 40;
        h.biWidth = m_fmt.width;
        h.biHeight = m_fmt.height;
        h.biPlanes = 1;
        h.biBitCount = WORD(outBits);
        h.biCompression = compression;
        h.biSizeImage = DWORD(bytes);
        h.biClrUsed = outBits <= 8 ? DWORD(m_pal.size()) : 0;
        std::memcpy(m_dib.data(), &h, 40);
        if (compression == BI_BITFIELDS) {
            for (int i = 0; i < 3; ++i)
                std::memcpy(m_dib.data() + 40 + 4 * i, &m_fmt.masks[i].mask, 4);
        }
        return m_fmt.raw || OpenCodec();
    }

    void EnsureBits()
    {
        if (m_into != nullptr) {
            m_bits = m_into;
            return;
        }
        if (m_dib.size() < 40 + m_table + m_bytes)
            m_dib.resize(40 + m_table + m_bytes);
        m_bits = m_dib.data() + 40 + m_table;
    }

    const BITMAPINFOHEADER* Format() const override
    {
        return m_table ? nullptr : reinterpret_cast<const BITMAPINFOHEADER*>(m_dib.data());
    }

    bool FrameInto(long sample, void* bits, std::size_t bytes) override
    {
        if (m_table || bits == nullptr || bytes < m_bytes)
            return false;
        // Every writer of the pixels goes through EnsureBits: pointed at
        // the caller's rows for this one frame.
        m_into = static_cast<std::uint8_t*>(bits);
        const bool ok = Frame(sample) != nullptr;
        m_into = nullptr;
        m_bits = nullptr;
        return ok;
    }

    const void* Frame(long sample) override
    {
        if (sample < 0 || std::size_t(sample) >= m_sampleRank.size())
            return nullptr;
        UpdatePalette(std::uint32_t(sample));
        int slot = m_sampleRank[std::size_t(sample)];
        if (slot < 0) {
            // A dropped frame before any picture: black.
            EnsureBits();
            std::memset(m_bits, 0, std::size_t(m_outStride) * std::size_t(m_fmt.height));
            WriteTable();
            return m_dib.data();
        }
        bool ok = m_fmt.raw ? RawFrame(m_nonEmpty[std::size_t(slot)]) : CodecFrame(slot);
        if (!ok)
            return nullptr;
        WriteTable();
        return m_dib.data();
    }

private:
    // ---- palettes --------------------------------------------------------
    void UpdatePalette(std::uint32_t sample)
    {
        const auto& changes = m_stream.paletteChanges;
        if (changes.empty() || m_pal.empty())
            return;
        std::size_t target = std::size_t(
            std::upper_bound(changes.begin(), changes.end(), sample,
                             [](std::uint32_t s, const PaletteChange& c) { return s < c.beforeSample; }) -
            changes.begin());
        if (target < m_palApplied) {
            m_pal = m_fmt.palette;
            m_palApplied = 0;
        }
        for (; m_palApplied < target; ++m_palApplied) {
            const PaletteChange& c = changes[m_palApplied];
            std::uint8_t buf[4 + 256 * 4];
            std::size_t n = std::min<std::size_t>(c.size, sizeof buf);
            if (n < 4 || !m_src.Read(c.offset, buf, n))
                continue;
            std::size_t first = buf[0];
            std::size_t count = buf[1] ? buf[1] : 256;
            count = std::min({count, (n - 4) / 4, 256 - first});
            for (std::size_t i = 0; i < count && first + i < m_pal.size(); ++i) {
                const std::uint8_t* e = buf + 4 + 4 * i; // red, green, blue, flags
                m_pal[first + i] = RGBQUAD{e[2], e[1], e[0], 0};
            }
        }
    }

    void WriteTable()
    {
        if (m_kind == OutKind::Native && m_outBits <= 8)
            std::memcpy(m_dib.data() + 40, m_pal.data(), m_pal.size() * 4);
    }

    // ---- uncompressed ----------------------------------------------------
    bool ReadChunk(std::uint32_t index)
    {
        const Chunk& c = m_stream.chunks[index];
        m_chunk.resize(c.size);
        return m_src.Read(c.offset, m_chunk.data(), c.size);
    }

    bool RawFrame(std::uint32_t chunkIndex)
    {
        const int w = m_fmt.width, h = m_fmt.height, bits = m_fmt.bits;
        const Chunk& c = m_stream.chunks[chunkIndex];
        // 24-bit rows without padding: the chunk is the picture, read
        // straight into it (top-down rows turned over by the read itself).
        if (bits == 24 && m_outBits == 24 && m_outStride == std::uint32_t(w) * 3 &&
            c.size >= std::size_t(m_outStride) * std::size_t(h)) {
            EnsureBits();
            if (!m_fmt.topDown)
                return m_src.Read(c.offset, m_bits, std::size_t(m_outStride) * std::size_t(h));
            return m_src.ReadRows(c.offset, m_outStride, std::size_t(h), m_bits + std::size_t(h - 1) * m_outStride,
                                  -std::ptrdiff_t(m_outStride));
        }
        if (!ReadChunk(chunkIndex))
            return false;
        // Rows are 4-byte aligned as in a DIB; rows packed without padding
        // are taken when the chunk holds exactly that.
        std::size_t stride = Stride(w, bits);
        std::size_t tight = (std::size_t(w) * std::size_t(bits) + 7) / 8;
        if (m_chunk.size() < stride * std::size_t(h)) {
            if (m_chunk.size() < tight * std::size_t(h))
                return false;
            stride = tight;
        }
        EnsureBits();
        for (int y = 0; y < h; ++y) {
            // Output row y counts from the bottom.
            int srcRow = m_fmt.topDown ? h - 1 - y : y;
            const std::uint8_t* s = m_chunk.data() + std::size_t(srcRow) * stride;
            std::uint8_t* d = m_bits + std::size_t(y) * m_outStride;
            if (m_kind == OutKind::Native || (bits == 24 && m_outBits == 24)) {
                std::memcpy(d, s, tight);
                continue;
            }
            const int step = m_outBits / 8;
            if (bits == 8) {
                for (int x = 0; x < w; ++x, d += step) {
                    const RGBQUAD& q = m_pal[s[x]];
                    d[0] = q.rgbBlue, d[1] = q.rgbGreen, d[2] = q.rgbRed;
                    if (step == 4)
                        d[3] = 0;
                }
                continue;
            }
            if ((bits == 24 || (bits == 32 && !m_fmt.bitfields)) && step == 4) {
                const int from = bits / 8;
                for (int x = 0; x < w; ++x, d += 4, s += from)
                    d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 0;
                continue;
            }
            for (int x = 0; x < w; ++x, d += step) {
                std::uint8_t b, g, r;
                switch (bits) {
                case 1:
                case 4:
                case 8: {
                    int per = 8 / bits;
                    int idx = (s[x / per] >> ((per - 1 - x % per) * bits)) & ((1 << bits) - 1);
                    const RGBQUAD& q = m_pal[std::size_t(idx)];
                    b = q.rgbBlue, g = q.rgbGreen, r = q.rgbRed;
                    break;
                }
                case 16: {
                    std::uint32_t v = Le16(s + 2 * x);
                    r = m_fmt.masks[0].Get(v), g = m_fmt.masks[1].Get(v), b = m_fmt.masks[2].Get(v);
                    break;
                }
                case 24:
                    b = s[3 * x], g = s[3 * x + 1], r = s[3 * x + 2];
                    break;
                default: {
                    if (m_fmt.bitfields) {
                        std::uint32_t v = Le32(s + 4 * x);
                        r = m_fmt.masks[0].Get(v), g = m_fmt.masks[1].Get(v), b = m_fmt.masks[2].Get(v);
                    } else {
                        b = s[4 * x], g = s[4 * x + 1], r = s[4 * x + 2];
                    }
                }
                }
                d[0] = b, d[1] = g, d[2] = r;
                if (step == 4)
                    d[3] = 0;
            }
        }
        return true;
    }

    // ---- compressed ------------------------------------------------------
    bool OpenCodec()
    {
        const AVCodecTag* const tags[] = {avformat_get_riff_video_tags(), nullptr};
        AVCodecID id = av_codec_get_id(tags, m_fmt.bih.biCompression);
        if (id == AV_CODEC_ID_NONE)
            id = av_codec_get_id(tags, m_stream.header.fccHandler);
        if (id == AV_CODEC_ID_NONE || id == AV_CODEC_ID_RAWVIDEO)
            return false;
        const AVCodec* codec = avcodec_find_decoder(id);
        if (!codec)
            return false;
        m_ctx = avcodec_alloc_context3(codec);
        m_packet = av_packet_alloc();
        m_held = av_frame_alloc();
        if (!m_ctx || !m_packet || !m_held)
            return false;
        m_ctx->width = m_fmt.width;
        m_ctx->height = m_fmt.height;
        m_ctx->codec_tag = m_fmt.bih.biCompression;
        m_ctx->bits_per_coded_sample = m_fmt.bits;
        m_ctx->thread_count = 1;
        // Pictures far larger than the format are refused by the decoder
        // before it allocates them (those of another size fail their sample
        // anyway); the slack covers decoders' aligned buffers.
        m_ctx->max_pixels = std::int64_t(m_fmt.width) * m_fmt.height * 4 + 65536;
        if (!m_fmt.extra.empty() && m_fmt.extra.size() < (1u << 24)) {
            m_ctx->extradata = static_cast<std::uint8_t*>(av_mallocz(m_fmt.extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
            if (!m_ctx->extradata)
                return false;
            std::memcpy(m_ctx->extradata, m_fmt.extra.data(), m_fmt.extra.size());
            m_ctx->extradata_size = int(m_fmt.extra.size());
        }
        if (avcodec_open2(m_ctx, codec, nullptr) < 0)
            return false;
        const AVCodecDescriptor* d = avcodec_descriptor_get(id);
        m_intraOnly = d && (d->props & AV_CODEC_PROP_INTRA_ONLY);
        m_reorder = d && (d->props & AV_CODEC_PROP_REORDER);
        const std::size_t n = m_nonEmpty.size();
        m_key.assign(n, false);
        for (std::size_t r = 0; r < n; ++r)
            m_key[r] = m_intraOnly || r == 0 || m_stream.chunks[m_nonEmpty[r]].key;
        m_slotOfCoded.resize(n);
        m_codedOfSlot.resize(n);
        for (std::size_t r = 0; r < n; ++r)
            m_slotOfCoded[r] = m_codedOfSlot[r] = int(r);
        if (!m_reorder)
            return true;
        // With key frames from the index the order is learnt a GOP at a
        // time as pictures come out; without them (a file without index)
        // one pass also finds the key frames random access starts from.
        for (std::size_t r = 0; r < n; ++r)
            if (m_key[r])
                m_regionStart.push_back(int(r));
        if (m_regionStart.size() < 2) {
            m_regionStart.clear();
            FindDisplayOrder();
            return true;
        }
        m_lazy = true;
        std::fill(m_codedOfSlot.begin(), m_codedOfSlot.end(), -1);
        std::fill(m_slotOfCoded.begin(), m_slotOfCoded.end(), -1);
        StartSession(0);
        return true;
    }

    // ---- display order learnt lazily ---------------------------------------
    // A key frame's rank is taken to be a cut: every picture coded before
    // it is shown before every picture coded from it on (the B pictures
    // after an open GOP's key frame are shown before it, but after all of
    // the GOP before). The ranks from one key frame to the next (a region)
    // then fill exactly the display slots of the same numbers, and the m-th
    // picture of a region to come out has slot start + m. A decode that
    // starts at the key frame of a region sees the pictures of every later
    // region from their first (those of its own region may lack a
    // reference). Anything that breaks this - a region's pictures out of
    // turn, one missing, one twice - turns to the whole-stream pass, so the
    // slots are always those a sequential decode gives.
    int RegionOf(int rank) const
    {
        return int(std::upper_bound(m_regionStart.begin(), m_regionStart.end(), rank) - m_regionStart.begin()) - 1;
    }
    int RegionSize(int region) const
    {
        const int end = std::size_t(region + 1) < m_regionStart.size() ? m_regionStart[std::size_t(region + 1)]
                                                                     : int(m_nonEmpty.size());
        return end - m_regionStart[std::size_t(region)];
    }
    // The first region whose every picture the decoder gives since it
    // started at `m_sessionFrom`.
    int FirstSeenRegion() const { return m_sessionFrom == 0 ? 0 : RegionOf(m_sessionFrom) + 1; }

    void StartSession(int from)
    {
        m_sessionFrom = from;
        m_sessionRegion = -1;
        m_sessionSeen = 0;
    }

    // The display slot of the picture coded at rank `pts`, learnt when its
    // region is seen whole; -1 when not known. Sets m_orderBroken when the
    // stream is not cut at its key frames.
    int SlotOfPicture(int pts)
    {
        if (!m_lazy)
            return m_slotOfCoded[std::size_t(pts)];
        const int region = RegionOf(pts);
        const int first = FirstSeenRegion();
        if (region < m_sessionRegion)
            return Broken();
        if (region > m_sessionRegion) {
            if (m_sessionRegion >= first && m_sessionSeen < RegionSize(m_sessionRegion))
                return Broken(); // a picture of the region left behind is missing
            if (std::max(m_sessionRegion + 1, first) < region)
                return Broken(); // a whole region gave nothing
            m_sessionRegion = region;
            m_sessionSeen = 0;
        }
        if (region < first)
            return m_slotOfCoded[std::size_t(pts)];
        if (m_sessionSeen >= RegionSize(region))
            return Broken();
        const int slot = m_regionStart[std::size_t(region)] + m_sessionSeen++;
        int& knownSlot = m_slotOfCoded[std::size_t(pts)];
        int& knownCoded = m_codedOfSlot[std::size_t(slot)];
        if ((knownSlot >= 0 && knownSlot != slot) || (knownCoded >= 0 && knownCoded != pts))
            return Broken();
        knownSlot = slot;
        knownCoded = pts;
        return slot;
    }

    int Broken()
    {
        m_orderBroken = true;
        return -1;
    }

    // Pictures of a codec that reorders come out in display order: one
    // pass over the stream tells which coded chunk each display slot shows.
    void FindDisplayOrder()
    {
        const int n = int(m_nonEmpty.size());
        avcodec_flush_buffers(m_ctx);
        std::fill(m_codedOfSlot.begin(), m_codedOfSlot.end(), -1);
        std::fill(m_slotOfCoded.begin(), m_slotOfCoded.end(), -1);
        int slot = 0;
        auto take = [&](AVFrame* f) {
            long long pts = f->pts;
            if (pts >= 0 && pts < n && m_slotOfCoded[std::size_t(pts)] < 0 && slot < n) {
                m_slotOfCoded[std::size_t(pts)] = slot;
                m_codedOfSlot[std::size_t(slot)] = int(pts);
                if (f->key_frame)
                    m_key[std::size_t(pts)] = true;
                ++slot;
            }
        };
        for (int r = 0; r <= n; ++r) {
            if (r < n) {
                if (!SendRank(r))
                    continue;
            } else {
                avcodec_send_packet(m_ctx, nullptr);
            }
            while (avcodec_receive_frame(m_ctx, m_held) >= 0) {
                take(m_held);
                av_frame_unref(m_held);
            }
        }
        avcodec_flush_buffers(m_ctx);
        m_nextFeed = 0;
        m_heldSlot = -1;
        m_drained = false;
        m_ended = false;
        m_lazy = false;
        m_orderBroken = false;
    }

    bool SendRank(int rank)
    {
        if (!ReadChunk(m_nonEmpty[std::size_t(rank)]))
            return false;
        av_packet_unref(m_packet);
        if (av_new_packet(m_packet, int(m_chunk.size())) < 0)
            return false;
        std::memcpy(m_packet->data, m_chunk.data(), m_chunk.size());
        m_packet->pts = m_packet->dts = rank;
        if (m_key[std::size_t(rank)])
            m_packet->flags |= AV_PKT_FLAG_KEY;
        int rc = avcodec_send_packet(m_ctx, m_packet);
        av_packet_unref(m_packet);
        return rc >= 0;
    }

    int KeyBefore(int rank) const
    {
        while (rank > 0 && !m_key[std::size_t(rank)])
            --rank;
        return rank;
    }

    // Where decoding starts for the picture coded in `coded`: its key
    // frame, or for reordering codecs the key frame before that, so the
    // pictures shown before their key frame have both references.
    int StartFor(int coded) const
    {
        int k = KeyBefore(coded);
        if (m_reorder && k > 0)
            k = KeyBefore(k - 1);
        return k;
    }

    bool DecodeSlot(int slot)
    {
        if (slot == m_heldSlot)
            return true;
        int coded = m_codedOfSlot[std::size_t(slot)];
        int start;
        bool reachable = true; // the decoder's run gives the slot when it goes on
        if (coded >= 0) {
            start = StartFor(coded);
        } else if (m_lazy) {
            // Not learnt yet: the slot lies in the region of the same
            // numbers, seen whole from the key frame before it.
            const int region = RegionOf(slot);
            start = StartFor(m_regionStart[std::size_t(region)]);
            reachable = region >= FirstSeenRegion() && region >= m_sessionRegion;
        } else {
            return false;
        }
        // A drained decoder still hands out the pictures it holds; only
        // its end needs a new start.
        bool goOn = !m_ended && m_heldSlot < slot && start <= m_nextFeed && reachable;
        if (!goOn) {
            avcodec_flush_buffers(m_ctx);
            m_nextFeed = start;
            m_heldSlot = -1;
            m_drained = false;
            m_ended = false;
            StartSession(start);
        }
        const int n = int(m_nonEmpty.size());
        for (;;) {
            int rc = avcodec_receive_frame(m_ctx, m_held);
            if (rc >= 0) {
                long long pts = m_held->pts;
                int got = (pts >= 0 && pts < n) ? SlotOfPicture(int(pts)) : -1;
                if (m_orderBroken) {
                    av_frame_unref(m_held);
                    FindDisplayOrder();
                    return DecodeSlot(slot);
                }
                if (got < 0) {
                    av_frame_unref(m_held);
                    continue;
                }
                m_heldSlot = got;
                if (got == slot)
                    return true;
                if (got > slot)
                    return false; // that picture was lost
                av_frame_unref(m_held);
                continue;
            }
            if (rc == AVERROR_EOF) {
                m_drained = m_ended = true;
                return false;
            }
            if (rc != AVERROR(EAGAIN))
                return false;
            if (m_nextFeed < n) {
                SendRank(m_nextFeed++);
            } else if (!m_drained) {
                avcodec_send_packet(m_ctx, nullptr);
                m_drained = true;
            } else {
                return false;
            }
        }
    }

    bool CodecFrame(int slot)
    {
        if (!DecodeSlot(slot)) {
            m_heldSlot = -1;
            av_frame_unref(m_held);
            return false;
        }
        AVFrame* f = m_held;
        const int w = m_fmt.width, h = m_fmt.height;
        // A picture of another size than the format's is a damaged sample.
        if (f->width != w || f->height != h)
            return false;
        EnsureBits();
        const int step = m_outBits / 8;
        if (f->format == AV_PIX_FMT_PAL8) {
            // The stream's palette (with its changes) colours the indexes.
            std::vector<RGBQUAD> pal = m_pal;
            pal.resize(256, RGBQUAD{0, 0, 0, 0});
            for (int y = 0; y < h; ++y) {
                const std::uint8_t* s = f->data[0] + std::ptrdiff_t(y) * f->linesize[0];
                std::uint8_t* d = m_bits + std::size_t(h - 1 - y) * m_outStride;
                for (int x = 0; x < w; ++x, d += step) {
                    const RGBQUAD& q = pal[s[x]];
                    d[0] = q.rgbBlue, d[1] = q.rgbGreen, d[2] = q.rgbRed;
                }
            }
            return true;
        }
        int fmtNumber;
        std::memcpy(&fmtNumber, &f->format, sizeof fmtNumber);
        if (fmtNumber < 0 || fmtNumber >= AV_PIX_FMT_NB)
            return false;
        m_sws = sws_getCachedContext(m_sws, f->width, f->height, AVPixelFormat(fmtNumber), w, h, AV_PIX_FMT_BGR24,
                                     kSwsFlags, nullptr, nullptr, nullptr);
        if (!m_sws)
            return false;
        int *invTable, *table, srcFull, dstFull, brightness, contrast, saturation;
        if (sws_getColorspaceDetails(m_sws, &invTable, &srcFull, &table, &dstFull, &brightness, &contrast,
                                     &saturation) >= 0) {
            // Read as plain ints: a damaged stream can put any number here.
            int space, range;
            std::memcpy(&space, &f->colorspace, sizeof space);
            std::memcpy(&range, &f->color_range, sizeof range);
            if (space < 0 || space >= AVCOL_SPC_NB)
                space = SWS_CS_DEFAULT;
            int full = range == AVCOL_RANGE_JPEG ? 1 : range == AVCOL_RANGE_MPEG ? 0 : srcFull;
            sws_setColorspaceDetails(m_sws, sws_getCoefficients(space), full, table, dstFull, brightness, contrast,
                                     saturation);
        }
        if (step == 3) {
            // Bottom-up: the last row first, walking back.
            std::uint8_t* planes[4] = {m_bits + std::size_t(h - 1) * m_outStride, nullptr, nullptr, nullptr};
            int strides[4] = {-int(m_outStride), 0, 0, 0};
            return sws_scale(m_sws, f->data, f->linesize, 0, f->height, planes, strides) > 0;
        }
        const std::size_t rowBytes = std::size_t(w) * 3;
        m_rgb.resize(rowBytes * std::size_t(h) + 64);
        std::uint8_t* planes[4] = {m_rgb.data(), nullptr, nullptr, nullptr};
        int strides[4] = {int(rowBytes), 0, 0, 0};
        if (sws_scale(m_sws, f->data, f->linesize, 0, f->height, planes, strides) <= 0)
            return false;
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* s = m_rgb.data() + std::size_t(y) * rowBytes;
            std::uint8_t* d = m_bits + std::size_t(h - 1 - y) * m_outStride;
            for (int x = 0; x < w; ++x, d += 4, s += 3)
                d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 0;
        }
        return true;
    }

    const ByteSource& m_src;
    const StreamDesc& m_stream;
    SourceFormat m_fmt;
    OutKind m_kind;
    int m_outBits = 24;
    std::uint32_t m_outStride = 0;
    std::size_t m_table = 0; // bytes of colour table or masks
    std::size_t m_bytes = 0; // bytes of pixels
    std::vector<std::uint8_t> m_dib;
    std::uint8_t* m_bits = nullptr;
    std::uint8_t* m_into = nullptr; // the caller's rows during FrameInto
    std::vector<std::uint8_t> m_chunk;
    std::vector<std::uint8_t> m_rgb;

    std::vector<int> m_sampleRank;         // sample -> rank of the chunk it shows, -1 none
    std::vector<std::uint32_t> m_nonEmpty; // rank -> chunk index
    std::vector<RGBQUAD> m_pal;
    std::size_t m_palApplied = 0;

    AVCodecContext* m_ctx = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_held = nullptr; // picture of m_heldSlot
    SwsContext* m_sws = nullptr;
    bool m_intraOnly = false;
    bool m_reorder = false;
    std::vector<bool> m_key;         // by rank
    std::vector<int> m_slotOfCoded;  // rank of the coded chunk -> display slot
    std::vector<int> m_codedOfSlot;
    bool m_lazy = false;            // display order learnt as pictures come out
    bool m_orderBroken = false;     // the stream is not cut at its key frames
    std::vector<int> m_regionStart; // rank of each key frame
    int m_sessionFrom = 0;          // rank the decoder started at
    int m_sessionRegion = -1;       // region of the last picture it gave
    int m_sessionSeen = 0;          // pictures of that region it gave
    int m_nextFeed = 0;
    int m_heldSlot = -1;
    bool m_drained = false; // the end of the stream was sent
    bool m_ended = false;   // and the decoder has given its last picture
};

void QuietLibraries()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_ERROR); });
}

} // namespace

std::unique_ptr<FrameDecoder> FrameDecoder::Create(const ByteSource& source, const StreamDesc& stream,
                                                   LPBITMAPINFOHEADER wanted)
{
    QuietLibraries();
    SourceFormat fmt;
    if (!fmt.Read(stream))
        return nullptr;
    OutKind kind;
    if (wanted == nullptr) {
        kind = fmt.raw ? OutKind::Native : OutKind::Rgb24;
    } else if (wanted == AVIGETFRAMEF_BESTDISPLAYFMT) {
        kind = OutKind::Rgb24;
    } else {
        const BITMAPINFOHEADER& w = *wanted;
        long long wh = w.biHeight < 0 ? -(long long)w.biHeight : w.biHeight;
        if (w.biSize < 40 || w.biCompression != BI_RGB || (w.biBitCount != 24 && w.biBitCount != 32) ||
            w.biWidth != fmt.width || wh != fmt.height)
            return nullptr;
        kind = w.biBitCount == 24 ? OutKind::Rgb24 : OutKind::Rgb32;
    }
    auto d = std::make_unique<Decoder>(source, stream, std::move(fmt), kind);
    if (!d->Init())
        return nullptr;
    return d;
}

} // namespace qnavi
