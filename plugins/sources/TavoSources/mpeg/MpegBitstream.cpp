/*
 * Feeds the decoder's bit buffer from a file descriptor in kBlockSize-byte blocks, either straight
 * (elementary stream) or by unwrapping MPEG-1 system packets of video stream 0xE0. RawByte and
 * ReadBlock are the raw file layer. Refill calls SlowByte whenever the run p_..end_ is used up,
 * and SlowByte points that run at the next stretch of video bytes in block_, calling NextPacket to
 * parse pack and packet headers in system mode. Once the data runs out, EndStream points the run
 * at g_endCodes for good, so every later read yields sequence end codes.
 */
#include "MpegBitstream.h"

#include "MpegMessages.h"

#include <cstring>
#include <unistd.h>

namespace mpeg {
namespace {

// A block of nothing but sequence end codes, handed out after the data.
struct EndCodes {
    uint8_t bytes[MpegBitstream::kBlockSize];
    EndCodes()
    {
        // kBlockSize is a multiple of four, so the last pattern ends exactly at the block's end.
        for (int i = 0; i < MpegBitstream::kBlockSize; i += 4) {
            bytes[i] = 0;
            bytes[i + 1] = 0;
            bytes[i + 2] = 1;
            bytes[i + 3] = 0xB7;
        }
    }
};
// Read-only and shared: EndStream and SlowByte point p_ into it directly instead of copying it.
const EndCodes g_endCodes;

}  // namespace

MpegBitstream::~MpegBitstream() { Detach(); }

void MpegBitstream::Attach(int fd, bool systemStream)
{
    // Closes any descriptor held before, so a second Attach does not leave the first one open.
    Detach();
    fd_ = fd;
    system_ = systemStream;
    Rewind();
}

void MpegBitstream::Detach()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void MpegBitstream::Rewind()
{
    if (fd_ >= 0)
        ::lseek(fd_, 0, SEEK_SET);
    // An empty raw block, so the next RawByte or SlowByte calls ReadBlock, which reads from offset
    // 0.
    rawP_ = rawEnd_ = block_;
    padStart_ = nullptr;
    rawEof_ = false;
    p_ = end_ = nullptr;
    packetLeft_ = 0;
    ended_ = false;
    bits_ = 0;
    avail_ = 0;
}

bool MpegBitstream::ReadBlock()
{
    // After a short read the file is not read again: every later block is all end codes, counted
    // as padding from its first byte.
    if (rawEof_) {
        std::memcpy(block_, g_endCodes.bytes, kBlockSize);
        rawP_ = block_;
        rawEnd_ = block_ + kBlockSize;
        padStart_ = block_;
        return false;
    }
    ssize_t n = 0;
    // read may return fewer bytes than asked, so it is repeated until the block is full or read
    // returns 0 or an error.
    while (n < kBlockSize) {
        ssize_t r = fd_ >= 0 ? ::read(fd_, block_ + n, kBlockSize - n) : 0;
        if (r <= 0)
            break;
        n += r;
    }
    rawP_ = block_;
    if (n == kBlockSize) {
        rawEnd_ = block_ + kBlockSize;
        padStart_ = nullptr;
        return true;
    }
    // Short block: zeros up to a multiple of four, then end codes.
    rawEof_ = true;
    int filled = static_cast<int>(n);
    // For example, with n = 5, bytes 5..7 become 0 and the first end code starts at byte 8,
    // keeping the codes four-aligned.
    while (filled % 4)
        block_[filled++] = 0;
    for (int i = filled; i < kBlockSize; i += 4) {
        block_[i] = 0;
        block_[i + 1] = 0;
        block_[i + 2] = 1;
        block_[i + 3] = 0xB7;
    }
    rawEnd_ = block_ + kBlockSize;
    // The first byte not taken from the file, so RawByte and SlowByte can tell data from padding.
    padStart_ = block_ + n;
    return n > 0;
}

uint8_t MpegBitstream::RawByte()
{
    if (rawP_ >= rawEnd_)
        ReadBlock();
    // Stays set until NextPacket clears it, so a four-byte code that runs into the padding is
    // still noticed.
    rawPadSeen_ |= padStart_ && rawP_ >= padStart_;
    return *rawP_++;
}

void MpegBitstream::EndStream()
{
    ended_ = true;
    packetLeft_ = 0;
    p_ = g_endCodes.bytes;
    end_ = g_endCodes.bytes + kBlockSize;
}

uint8_t MpegBitstream::SlowByte()
{
    // Refill keeps calling here after the end, and each call hands out another whole block of end
    // codes.
    if (ended_) {
        p_ = g_endCodes.bytes;
        end_ = g_endCodes.bytes + kBlockSize;
        return *p_++;
    }
    if (!system_) {
        if (rawP_ >= rawEnd_)
            ReadBlock();
        if (padStart_ && rawP_ >= padStart_) {
            // Everything from here on is padding: stop touching the file.
            EndStream();
            return *p_++;
        }
        // In an elementary stream, the rest of the file's bytes in the block become the video run
        // in one go.
        p_ = rawP_;
        end_ = padStart_ ? padStart_ : rawEnd_;
        rawP_ = end_;
        return *p_++;
    }
    // Packets without payload are skipped; NextPacket either sets packetLeft_ or ends the stream.
    while (packetLeft_ == 0) {
        NextPacket();
        if (ended_)
            return *p_++;
    }
    if (rawP_ >= rawEnd_)
        ReadBlock();
    // A packet that claims bytes beyond the end of the file reads the padding,
    // whose end codes stop the picture parsers.
    int64_t take = rawEnd_ - rawP_;
    if (take > packetLeft_)
        take = packetLeft_;
    p_ = rawP_;
    end_ = rawP_ + take;
    rawP_ = end_;
    packetLeft_ -= take;
    return *p_++;
}

void MpegBitstream::NextPacket()
{
    for (;;) {
        rawPadSeen_ = false;
        uint32_t code = 0;
        for (int i = 0; i < 4; ++i)
            code = (code << 8) | RawByte();
        if (rawPadSeen_ || code == 0x000001B9) {
            // Files without an end code reach the padding here: a clean end.
            EndStream();
            return;
        }
        if (code == 0x000001BA) {
            for (int i = 0; i < 8; ++i)
                RawByte();
            continue;
        }
        if (code == 0x000001E0) {
            int len = RawByte() << 8;
            len |= RawByte();
            // used counts header bytes read after the length field, the current byte c included,
            // and the loop over 0xFF stuffing bytes is bounded by len.
            int used = 1;
            int c = RawByte();
            while (c == 0xFF && used < len) {
                c = RawByte();
                ++used;
            }
            // A byte starting with bits 01 opens a two-byte field: its second byte is dropped, and
            // c becomes the byte after it.
            if ((c >> 6) == 1) {
                RawByte();
                c = RawByte();
                used += 2;
            }
            int skip;
            // These are the timestamp bytes left after c: none for 0x0F, four for 0010, nine for
            // 0011. For example, len = 100 and c = 0x21 give used = 1 and skip = 4, so 95 payload
            // bytes.
            if (c == 0x0F)
                skip = 0;
            else if ((c >> 4) == 2)
                skip = 4;
            else if ((c >> 4) == 3)
                skip = 9;
            else
                skip = -1;
            if (skip < 0 || used + skip > len) {
                Console("Error in packet header\n");
                EndStream();
                return;
            }
            for (int i = 0; i < skip; ++i)
                RawByte();
            packetLeft_ = len - used - skip;
            if (packetLeft_ > 0)
                return;
            // The packet has no payload, so the next header is read.
            continue;
        }
        if (code < 0x000001BB) {
            Console("Unexpected startcode %08x in system layer\n", code);
            EndStream();
            return;
        }
        // For 0x1BB and higher codes other than video 0xE0, the 16-bit length is read and that
        // many bytes are skipped.
        int len = RawByte() << 8;
        len |= RawByte();
        for (int i = 0; i < len; ++i)
            RawByte();
    }
}

void MpegBitstream::NextStartCode()
{
    // Refills load whole bytes, so avail_ & 7 is the unread rest of the current byte, and flushing
    // it aligns to a byte. The search stops at the end codes after the data at the latest.
    FlushBits(avail_ & 7);
    while (ShowBits(24) != 0x000001)
        FlushBits(8);
}

}  // namespace mpeg
