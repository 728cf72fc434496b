// Bit input of the MPEG decoder: 2048-byte blocks from a file descriptor, the
// MPEG-1 system layer (video stream 0xE0 only) and an endless tail of
// sequence end codes (00 00 01 B7) after the last byte, so every parser
// meets a start code at the end of the data and can never run past it.
// Not thread-safe: one bitstream belongs to one decoder on one thread.
#pragma once

#include <cstdint>

namespace mpeg {

class MpegBitstream {
public:
    static constexpr int kBlockSize = 2048;

    MpegBitstream() = default;
    MpegBitstream(const MpegBitstream&) = delete;
    MpegBitstream& operator=(const MpegBitstream&) = delete;
    ~MpegBitstream();

    // Takes ownership of fd. systemStream selects the MPEG-1 system layer.
    void Attach(int fd, bool systemStream);
    void Detach();
    bool Attached() const { return fd_ >= 0; }
    // Back to the first byte of the file with empty buffers.
    void Rewind();
    // Switches between elementary and system stream reading, then rewinds.
    void Reset(bool systemStream)
    {
        system_ = systemStream;
        Rewind();
    }

    uint32_t ShowBits(int n)  // 1 <= n <= 32
    {
        if (avail_ < n)
            Refill();
        return static_cast<uint32_t>(bits_ >> (64 - n));
    }
    void FlushBits(int n)  // 0 <= n <= 32
    {
        if (avail_ < n)
            Refill();
        bits_ <<= n;
        avail_ -= n;
    }
    uint32_t GetBits(int n)  // 1 <= n <= 32
    {
        uint32_t v = ShowBits(n);
        bits_ <<= n;
        avail_ -= n;
        return v;
    }
    uint32_t GetBit() { return GetBits(1); }
    // The next 32 bits; afterwards at least 32 bits may be skipped with
    // SkipBuffered without another refill.
    uint32_t Peek32()
    {
        if (avail_ < 32)
            Refill();
        return static_cast<uint32_t>(bits_ >> 32);
    }
    void SkipBuffered(int n)  // only right after Peek32, n <= 32 in total
    {
        bits_ <<= n;
        avail_ -= n;
    }
    // Aligns to a byte and skips bytes until the next 24 bits are 0x000001.
    void NextStartCode();

    // The bit buffer as locals for a hot loop (the coefficient loop), so its
    // state stays in registers: Take() a window, use it with Fill32 and
    // Skip, and Put() it back before any other call on the stream.
    struct Window {
        uint64_t bits;  // left-aligned
        int avail;
        const uint8_t* p;
        const uint8_t* end;

        uint32_t Next32() const { return static_cast<uint32_t>(bits >> 32); }
        void Skip(int n)  // n <= avail
        {
            bits <<= n;
            avail -= n;
        }
    };
    Window Take() const { return Window{bits_, avail_, p_, end_}; }
    void Put(const Window& w)
    {
        bits_ = w.bits;
        avail_ = w.avail;
        p_ = w.p;
        end_ = w.end;
    }
    // At least 32 bits in w afterwards.
    void Fill32(Window& w)
    {
        if (w.avail >= 32)
            return;
        if (w.end - w.p >= 8) {
            FastRefill(w.bits, w.avail, w.p);
            return;
        }
        Put(w);
        Refill();
        w = Take();
    }

    // For a loop that looks a code up in every turn: returns the window's
    // bits as they stand (at least 32 of them, enough for the look-up) and
    // tops the window up behind them, so the look-up does not wait for the
    // refill's load and no test of the fill count decides the refill.
    uint64_t Ahead(Window& w)
    {
        if (__builtin_expect(static_cast<unsigned>(w.avail - 32) < 32u && w.end - w.p >= 8, 1)) {
            const uint64_t current = w.bits;
            FastRefill(w.bits, w.avail, w.p);
            return current;
        }
        Fill32(w);
        return w.bits;
    }

private:
    // Whole bytes from eight loaded at once, while eight remain in the
    // current run of video bytes. The bits below the buffered ones then hold
    // the start of the next byte, which the next refill writes again with the
    // same values, so they never need clearing.
    static void FastRefill(uint64_t& bits, int& avail, const uint8_t*& p)
    {
        uint64_t v;
        __builtin_memcpy(&v, p, 8);
        bits |= __builtin_bswap64(v) >> avail;
        const int bytes = (63 - avail) >> 3;
        p += bytes;
        avail += bytes * 8;
    }
    void Refill()
    {
        if (avail_ <= 56 && end_ - p_ >= 8) {
            FastRefill(bits_, avail_, p_);
            return;
        }
        while (avail_ <= 56) {
            uint32_t b = p_ < end_ ? *p_++ : SlowByte();
            bits_ |= static_cast<uint64_t>(b) << (56 - avail_);
            avail_ += 8;
        }
    }
    uint8_t SlowByte();
    // Raw file layer: the next byte of the file, or of the padding after it.
    uint8_t RawByte();
    bool ReadBlock();
    void NextPacket();
    void EndStream();

    int fd_ = -1;
    bool system_ = false;

    // Raw file block; padding after the last real byte.
    uint8_t block_[kBlockSize + 4] = {};
    const uint8_t* rawP_ = block_;
    const uint8_t* rawEnd_ = block_;
    const uint8_t* padStart_ = nullptr;  // first padding byte of the block, or null
    bool rawEof_ = false;
    bool rawPadSeen_ = false;

    // Video bytes that the bit buffer consumes from.
    const uint8_t* p_ = nullptr;
    const uint8_t* end_ = nullptr;
    int64_t packetLeft_ = 0;  // system layer: video bytes left in the packet
    bool ended_ = false;

    uint64_t bits_ = 0;  // left-aligned
    int avail_ = 0;
};

}  // namespace mpeg
