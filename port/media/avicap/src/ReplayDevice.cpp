// A replay device: a Y4M (4:2:2 or 4:2:0) or raw MJPEG file played as a
// camera at its own rate, looping, answering the V4L2 ioctls a capture
// program and libv4lconvert make. Frames are filled at VIDIOC_DQBUF.
#include "CapDevice.h"
#include "qnwin.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <mutex>
#include <unistd.h>

namespace qncap {
namespace {

using Clock = std::chrono::steady_clock;

// Settings read from the device entry's option text: noconvert turns off conversion, busy makes
// the open fail with EBUSY, nocontrols hides the brightness control, fourcc overrides the format
// reported to the program, fps overrides the file's frame rate, and failAfter makes the device
// vanish after that many frames (-1 means never).
struct Options {
    bool noconvert = false;
    bool busy = false;
    bool nocontrols = false;
    // Zero means no override, so the format comes from the file.
    __u32 fourcc = 0;
    int fps = 0;
    long failAfter = -1;
};

// Splits the text at each ':' and matches each item; unknown or malformed items are ignored, and a
// later item of the same kind overwrites an earlier one. For example "nocontrols:fps=15" sets
// nocontrols and fps 15.
Options ParseOptions(const std::string& text)
{
    Options o;
    std::size_t start = 0;
    // The test is <= so the last item, after the final ':' or in text with no ':', is still read;
    // an empty text gives one empty item and the loop ends with start at 1.
    while (start <= text.size()) {
        std::size_t end = text.find(':', start);
        if (end == std::string::npos)
            end = text.size();
        std::string item = text.substr(start, end - start);
        start = end + 1;
        // "fourcc=" needs exactly four characters after the '=', so "fourcc=YUYV" is taken and
        // "fourcc=YUV" is ignored.
        if (item == "noconvert")
            o.noconvert = true;
        else if (item == "busy")
            o.busy = true;
        else if (item == "nocontrols")
            o.nocontrols = true;
        else if (item.rfind("fourcc=", 0) == 0 && item.size() == 11)
            o.fourcc = v4l2_fourcc(item[7], item[8], item[9], item[10]);
        else if (item.rfind("fps=", 0) == 0)
            o.fps = std::atoi(item.c_str() + 4);
        else if (item.rfind("failafter=", 0) == 0)
            o.failAfter = std::atol(item.c_str() + 10);
    }
    return o;
}

// Frames of the file, each ready to hand out in the device's own format.
struct Movie {
    __u32 fourcc = 0;
    int width = 0, height = 0;
    // Kept as a fraction so rates such as 30000/1001 stay exact in the due-time and frame-interval
    // arithmetic.
    int rateNum = 30, rateDen = 1;  // frames per second as num/den
    // Each entry is one whole frame: packed YUYV for Y4M, one complete JPEG image for MJPEG.
    std::vector<std::vector<unsigned char>> frames;
};

// Parses the header line's space-separated tags, then converts every complete FRAME that follows
// to packed YUYV. On failure it writes a short cause to reason and returns false.
bool ReadY4m(const std::string& bytes, Movie* m, std::string* reason)
{
    std::size_t eol = bytes.find('\n');
    if (eol == std::string::npos) {
        *reason = "no Y4M header";
        return false;
    }
    std::string header = bytes.substr(0, eol);
    bool c422 = false;
    std::size_t pos = 0;
    // Each tag is the single character after a space, and its value runs to the next space or to
    // the end of the line; unknown tags are skipped.
    while ((pos = header.find(' ', pos)) != std::string::npos) {
        ++pos;
        const char tag = header[pos];
        std::string value = header.substr(pos + 1, header.find(' ', pos) - pos - 1);
        if (tag == 'W')
            m->width = std::atoi(value.c_str());
        else if (tag == 'H')
            m->height = std::atoi(value.c_str());
        else if (tag == 'F')
            std::sscanf(value.c_str(), "%d:%d", &m->rateNum, &m->rateDen);
        else if (tag == 'C') {
            // Only the prefix is checked, so variants such as "420jpeg" or "420mpeg2" count as
            // 4:2:0; with no C tag the file is read as 4:2:0.
            if (value.rfind("422", 0) == 0)
                c422 = true;
            else if (value.rfind("420", 0) != 0) {
                *reason = "Y4M chroma " + value + " is neither 4:2:2 nor 4:2:0";
                return false;
            }
        }
    }
    const int w = m->width, h = m->height;
    // An odd width is refused because each YUYV pair of pixels shares one U and one V sample.
    if (w <= 0 || h <= 0 || w > 8192 || h > 8192 || (w & 1) || m->rateNum <= 0 || m->rateDen <= 0) {
        *reason = "bad Y4M size or rate";
        return false;
    }
    // Chroma is half width, and full height for 4:2:2 or half height rounded up for 4:2:0. For
    // example w=4, h=2, 4:2:0 gives cw=2, ch=1 and frameBytes 8+2*2*1 = 12.
    const int cw = w / 2, ch = c422 ? h : (h + 1) / 2;
    const std::size_t frameBytes = static_cast<std::size_t>(w) * h + 2u * cw * ch;
    pos = eol + 1;
    while (pos < bytes.size()) {
        std::size_t line = bytes.find('\n', pos);
        // Reading stops quietly at the first missing FRAME line or truncated frame, keeping the
        // frames read so far.
        if (line == std::string::npos || bytes.compare(pos, 5, "FRAME") != 0)
            break;
        pos = line + 1;
        if (bytes.size() - pos < frameBytes)
            break;
        const unsigned char* y = reinterpret_cast<const unsigned char*>(bytes.data()) + pos;
        const unsigned char* u = y + static_cast<std::size_t>(w) * h;
        const unsigned char* v = u + static_cast<std::size_t>(cw) * ch;
        std::vector<unsigned char> out(static_cast<std::size_t>(w) * h * 2);
        // In 4:2:0 each chroma row serves two luma rows (r/2); with h=5 the last row, r=4, uses
        // chroma row 2, the extra row that rounding up added.
        for (int r = 0; r < h; ++r) {
            const int cr = c422 ? r : r / 2;
            unsigned char* o = out.data() + static_cast<std::size_t>(r) * w * 2;
            // Each pair of pixels becomes four bytes Y0 U Y1 V, so a row of w pixels takes w*2
            // bytes.
            for (int c = 0; c < cw; ++c) {
                o[4 * c] = y[r * w + 2 * c];
                o[4 * c + 1] = u[cr * cw + c];
                o[4 * c + 2] = y[r * w + 2 * c + 1];
                o[4 * c + 3] = v[cr * cw + c];
            }
        }
        m->frames.push_back(std::move(out));
        pos += frameBytes;
    }
    m->fourcc = V4L2_PIX_FMT_YUYV;
    if (m->frames.empty()) {
        *reason = "no frames in the Y4M file";
        return false;
    }
    return true;
}

// Splits the file into back-to-back JPEG images, then takes the frame size from the first one.
bool ReadMjpeg(const std::string& bytes, Movie* m, std::string* reason)
{
    // One JPEG image after another: SOI ... EOI. Entropy-coded data never
    // holds 0xFF 0xD9 (0xFF is stuffed), so the first EOI ends the image.
    std::size_t pos = 0;
    while (pos + 4 <= bytes.size()) {
        // Anything other than a start-of-image marker, whether leftover bytes or an unterminated
        // image, ends the list.
        if (static_cast<unsigned char>(bytes[pos]) != 0xFF || static_cast<unsigned char>(bytes[pos + 1]) != 0xD8)
            break;
        std::size_t end = pos + 2;
        bool found = false;
        while (end + 1 < bytes.size()) {
            if (static_cast<unsigned char>(bytes[end]) == 0xFF && static_cast<unsigned char>(bytes[end + 1]) == 0xD9) {
                found = true;
                break;
            }
            ++end;
        }
        if (!found)
            break;
        m->frames.emplace_back(bytes.begin() + static_cast<long>(pos), bytes.begin() + static_cast<long>(end + 2));
        pos = end + 2;
    }
    if (m->frames.empty()) {
        *reason = "no JPEG images in the file";
        return false;
    }
    // The size from the first frame's start-of-frame marker.
    const std::vector<unsigned char>& f = m->frames.front();
    // Walks the marker segments of the first image; i+9 < size keeps the reads up to f[i+8] inside
    // the image.
    for (std::size_t i = 2; i + 9 < f.size();) {
        if (f[i] != 0xFF) {
            ++i;
            continue;
        }
        const unsigned char marker = f[i + 1];
        // Baseline, extended, progressive and lossless start-of-frame markers: after the 2-byte
        // length and 1-byte precision come height, then width, both big-endian.
        if (marker >= 0xC0 && marker <= 0xC3) {
            m->height = f[i + 5] << 8 | f[i + 6];
            m->width = f[i + 7] << 8 | f[i + 8];
            break;
        }
        // Any other marker is skipped by its 2-byte big-endian segment length, which counts itself
        // but not the marker.
        i += 2 + (f[i + 2] << 8 | f[i + 3]);
    }
    if (m->width <= 0 || m->height <= 0) {
        *reason = "no JPEG frame size";
        return false;
    }
    m->fourcc = V4L2_PIX_FMT_MJPEG;
    return true;
}

class ReplayDevice : public CapDevice {
public:
    // An fps option replaces the file's rate with fps/1, and a fourcc option changes only the
    // reported format; the frames handed out stay as the file gave them.
    ReplayDevice(int fd, const DeviceEntry& entry, Movie movie, Options options)
        : m_fd(fd), m_entry(entry), m_movie(std::move(movie)), m_options(options)
    {
        if (m_options.fps > 0) {
            m_movie.rateNum = m_options.fps;
            m_movie.rateDen = 1;
        }
        m_fourcc = m_options.fourcc ? m_options.fourcc : m_movie.fourcc;
    }
    // The device owns the descriptor passed in by OpenReplayDevice.
    ~ReplayDevice() override { ::close(m_fd); }

    int Fd() const override { return m_fd; }
    bool Converts() const override { return !m_options.noconvert; }

    // Buffer memory lives in m_buffers, so the pointer stays valid only until the next REQBUFS
    // clears or rebuilds them.
    void* Map(unsigned index, std::size_t, std::size_t) override
    {
        std::lock_guard lock(m_lock);
        return index < m_buffers.size() ? m_buffers[index].data.data() : nullptr;
    }
    void Unmap(void*, std::size_t) override {}

    // Returns 1 when a buffer is queued and the next frame is due, 0 after Wake or when the
    // timeout passes, and -1 with errno when not streaming or once the device is gone.
    int WaitFrame(int milliseconds) override
    {
        std::unique_lock lock(m_lock);
        const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
        // Cleared at entry, so only a Wake that arrives during this call ends the wait early.
        m_woken = false;
        while (true) {
            if (!m_streaming) {
                errno = EINVAL;
                return -1;
            }
            if (Failed()) {
                errno = ENODEV;
                return -1;
            }
            const bool queued = std::any_of(m_buffers.begin(), m_buffers.end(), [](const Buffer& b) { return b.queued; });
            const auto due = Due();
            if (queued && Clock::now() >= due)
                return 1;
            if (m_woken || Clock::now() >= deadline)
                return 0;
            // With a buffer queued it sleeps until the frame is due or the deadline, whichever is
            // first; QBUF, STREAMOFF and Wake notify to re-check sooner.
            m_wake.wait_until(lock, queued ? std::min(due, deadline) : deadline);
        }
    }

    void Wake() override
    {
        std::lock_guard lock(m_lock);
        m_woken = true;
        m_wake.notify_all();
    }

    // Every request runs under m_lock, so control calls from one thread and dequeues from another
    // never see each other half-done. Unknown requests fail with ENOTTY.
    int Ioctl(unsigned long request, void* arg) override
    {
        std::lock_guard lock(m_lock);
        switch (request) {
        case VIDIOC_QUERYCAP: {
            auto* cap = static_cast<v4l2_capability*>(arg);
            std::memset(cap, 0, sizeof *cap);
            std::snprintf(reinterpret_cast<char*>(cap->driver), sizeof cap->driver, "qnreplay");
            std::snprintf(reinterpret_cast<char*>(cap->card), sizeof cap->card, "%s", m_entry.name.c_str());
            std::snprintf(reinterpret_cast<char*>(cap->bus_info), sizeof cap->bus_info, "replay:%d", m_entry.index);
            cap->version = 0x010000;
            cap->device_caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
            cap->capabilities = cap->device_caps | V4L2_CAP_DEVICE_CAPS;
            return 0;
        }
        case VIDIOC_ENUM_FMT: {
            auto* f = static_cast<v4l2_fmtdesc*>(arg);
            // Exactly one format is listed, index 0.
            if (f->index != 0 || f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
                return Fail(EINVAL);
            const __u32 index = f->index, type = f->type;
            std::memset(f, 0, sizeof *f);
            f->index = index;
            f->type = type;
            f->pixelformat = m_fourcc;
            f->flags = m_fourcc == V4L2_PIX_FMT_MJPEG ? V4L2_FMT_FLAG_COMPRESSED : 0;
            // The description is the four characters of the fourcc, lowest byte first.
            std::snprintf(reinterpret_cast<char*>(f->description), sizeof f->description, "%c%c%c%c",
                          m_fourcc & 0xFF, (m_fourcc >> 8) & 0xFF, (m_fourcc >> 16) & 0xFF, m_fourcc >> 24);
            return 0;
        }
        case VIDIOC_ENUM_FRAMESIZES: {
            auto* s = static_cast<v4l2_frmsizeenum*>(arg);
            if (s->index != 0 || s->pixel_format != m_fourcc)
                return Fail(EINVAL);
            s->type = V4L2_FRMSIZE_TYPE_DISCRETE;
            s->discrete.width = static_cast<__u32>(m_movie.width);
            s->discrete.height = static_cast<__u32>(m_movie.height);
            return 0;
        }
        case VIDIOC_ENUM_FRAMEINTERVALS: {
            auto* i = static_cast<v4l2_frmivalenum*>(arg);
            if (i->index != 0 || i->pixel_format != m_fourcc || i->width != static_cast<__u32>(m_movie.width) ||
                i->height != static_cast<__u32>(m_movie.height))
                return Fail(EINVAL);
            i->type = V4L2_FRMIVAL_TYPE_DISCRETE;
            // A frame interval is the inverse of the rate, so 30/1 fps is reported as 1/30
            // seconds.
            i->discrete.numerator = static_cast<__u32>(m_movie.rateDen);
            i->discrete.denominator = static_cast<__u32>(m_movie.rateNum);
            return 0;
        }
        case VIDIOC_G_FMT:
        case VIDIOC_TRY_FMT:
        case VIDIOC_S_FMT: {
            auto* f = static_cast<v4l2_format*>(arg);
            if (f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
                return Fail(EINVAL);
            // Any of the three calls returns the one fixed format; S_FMT changes nothing and is
            // refused only while buffers exist.
            if (request == VIDIOC_S_FMT && !m_buffers.empty())
                return Fail(EBUSY);
            FillFormat(&f->fmt.pix);
            return 0;
        }
        case VIDIOC_G_PARM:
        case VIDIOC_S_PARM: {
            auto* p = static_cast<v4l2_streamparm*>(arg);
            if (p->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
                return Fail(EINVAL);
            std::memset(&p->parm, 0, sizeof p->parm);
            p->parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
            // S_PARM also ignores the requested interval and reports the fixed one.
            p->parm.capture.timeperframe.numerator = static_cast<__u32>(m_movie.rateDen);
            p->parm.capture.timeperframe.denominator = static_cast<__u32>(m_movie.rateNum);
            return 0;
        }
        case VIDIOC_REQBUFS: {
            auto* r = static_cast<v4l2_requestbuffers*>(arg);
            if (r->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || r->memory != V4L2_MEMORY_MMAP)
                return Fail(EINVAL);
            if (m_streaming)
                return Fail(EBUSY);
            // Old buffers are dropped first, so a count of 0 frees them all; at most 8 are made,
            // each ImageSize() bytes, and the granted count is written back.
            m_buffers.clear();
            const unsigned count = std::min(r->count, 8u);
            for (unsigned i = 0; i < count; ++i)
                m_buffers.push_back(Buffer{std::vector<unsigned char>(ImageSize()), false, 0});
            r->count = count;
            return 0;
        }
        case VIDIOC_QUERYBUF: {
            auto* b = static_cast<v4l2_buffer*>(arg);
            if (b->index >= m_buffers.size())
                return Fail(EINVAL);
            b->length = static_cast<__u32>(m_buffers[b->index].data.size());
            // Each index gets its own offset, spaced far apart.
            b->m.offset = b->index * 0x100000u;
            b->flags = m_buffers[b->index].queued ? V4L2_BUF_FLAG_QUEUED : 0;
            return 0;
        }
        case VIDIOC_QBUF: {
            auto* b = static_cast<v4l2_buffer*>(arg);
            if (b->index >= m_buffers.size() || m_buffers[b->index].queued)
                return Fail(EINVAL);
            m_buffers[b->index].queued = true;
            // Wakes WaitFrame, which may have been sleeping until its deadline for lack of a
            // queued buffer.
            m_wake.notify_all();
            return 0;
        }
        case VIDIOC_DQBUF: {
            auto* b = static_cast<v4l2_buffer*>(arg);
            if (!m_streaming)
                return Fail(EINVAL);
            if (Failed())
                return Fail(ENODEV);
            // The lowest-index queued buffer is filled, whatever order the buffers were queued in.
            auto it = std::find_if(m_buffers.begin(), m_buffers.end(), [](const Buffer& x) { return x.queued; });
            // EAGAIN until the frame is due, so dequeues are paced at the file's rate even without
            // WaitFrame.
            if (it == m_buffers.end() || Clock::now() < Due())
                return Fail(EAGAIN);
            // Frames loop: with 3 frames, delivery 7 shows frame 7 % 3 = 1.
            const std::vector<unsigned char>& frame = m_movie.frames[m_delivered % m_movie.frames.size()];
            // The copy is cut to the buffer size, and bytesused tells how much is valid.
            const std::size_t n = std::min(frame.size(), it->data.size());
            std::memcpy(it->data.data(), frame.data(), n);
            ApplyBrightness(it->data.data(), n);
            it->queued = false;
            b->index = static_cast<__u32>(it - m_buffers.begin());
            b->bytesused = static_cast<__u32>(n);
            b->sequence = static_cast<__u32>(m_delivered);
            b->flags = V4L2_BUF_FLAG_DONE;
            // Timestamps come from the steady clock, measured from its own epoch.
            const auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
            b->timestamp.tv_sec = us / 1000000;
            b->timestamp.tv_usec = us % 1000000;
            ++m_delivered;
            return 0;
        }
        case VIDIOC_STREAMON:
            if (m_buffers.empty())
                return Fail(EINVAL);
            // A second STREAMON while streaming keeps the schedule; a STREAMON after STREAMOFF
            // restarts sequence numbers and due times at zero.
            if (!m_streaming) {
                m_streaming = true;
                m_start = Clock::now();
                m_delivered = 0;
            }
            return 0;
        case VIDIOC_STREAMOFF:
            m_streaming = false;
            // Stopping returns every buffer to the program, and notify lets a waiting WaitFrame
            // see m_streaming false and return -1.
            for (Buffer& b : m_buffers)
                b.queued = false;
            m_wake.notify_all();
            return 0;
        case VIDIOC_QUERYCTRL: {
            auto* q = static_cast<v4l2_queryctrl*>(arg);
            // With the next-control flag, any id below brightness enumerates to brightness, and
            // brightness or above ends the list with EINVAL; for example id 0|NEXT gives
            // brightness, then brightness|NEXT fails.
            const bool next = (q->id & V4L2_CTRL_FLAG_NEXT_CTRL) != 0;
            const __u32 id = q->id & ~(V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND);
            if (m_options.nocontrols || (next ? id >= V4L2_CID_BRIGHTNESS : id != V4L2_CID_BRIGHTNESS))
                return Fail(EINVAL);
            std::memset(q, 0, sizeof *q);
            q->id = V4L2_CID_BRIGHTNESS;
            q->type = V4L2_CTRL_TYPE_INTEGER;
            std::snprintf(reinterpret_cast<char*>(q->name), sizeof q->name, "Brightness");
            q->minimum = 0;
            q->maximum = 255;
            q->step = 1;
            q->default_value = 128;
            return 0;
        }
        case VIDIOC_G_CTRL: {
            auto* c = static_cast<v4l2_control*>(arg);
            if (m_options.nocontrols || c->id != V4L2_CID_BRIGHTNESS)
                return Fail(EINVAL);
            c->value = m_brightness;
            return 0;
        }
        case VIDIOC_S_CTRL: {
            auto* c = static_cast<v4l2_control*>(arg);
            if (m_options.nocontrols || c->id != V4L2_CID_BRIGHTNESS)
                return Fail(EINVAL);
            // Values outside 0 to 255 are clamped rather than refused.
            m_brightness = std::clamp(c->value, 0, 255);
            return 0;
        }
        default:
            return Fail(ENOTTY);
        }
    }

private:
    struct Buffer {
        std::vector<unsigned char> data;
        bool queued;
        int unused;
    };

    // Sets errno and returns -1, the same result a failing ioctl gives.
    static int Fail(int code)
    {
        errno = code;
        return -1;
    }

    // Once gone, gone for good, as an unplugged camera.
    bool Failed()
    {
        // For example failAfter=3: after three frames are dequeued, DQBUF and WaitFrame fail with
        // ENODEV, and m_gone stays set even across STREAMOFF and STREAMON.
        if (m_options.failAfter >= 0 && m_delivered >= m_options.failAfter)
            m_gone = true;
        return m_gone;
    }

    Clock::time_point Due() const
    {
        // Frame k is due k frame periods after STREAMON.
        return m_start + std::chrono::microseconds(static_cast<long long>(m_delivered) * 1000000LL * m_movie.rateDen /
                                                   m_movie.rateNum);
    }

    std::size_t ImageSize() const
    {
        // YUYV frames all have a size of w*h*2; JPEG frames vary, so buffers are sized to the
        // largest frame and every frame fits.
        if (m_fourcc == V4L2_PIX_FMT_YUYV || m_movie.fourcc == V4L2_PIX_FMT_YUYV)
            return static_cast<std::size_t>(m_movie.width) * m_movie.height * 2;
        std::size_t most = 0;
        for (const auto& f : m_movie.frames)
            most = std::max(most, f.size());
        return most;
    }

    void FillFormat(v4l2_pix_format* p) const
    {
        std::memset(p, 0, sizeof *p);
        p->width = static_cast<__u32>(m_movie.width);
        p->height = static_cast<__u32>(m_movie.height);
        p->pixelformat = m_fourcc;
        p->field = V4L2_FIELD_NONE;
        // A compressed format has no line stride, so it gets 0; YUYV takes two bytes per pixel.
        p->bytesperline = m_fourcc == V4L2_PIX_FMT_MJPEG ? 0 : static_cast<__u32>(m_movie.width * 2);
        p->sizeimage = static_cast<__u32>(ImageSize());
        p->colorspace = m_fourcc == V4L2_PIX_FMT_MJPEG ? V4L2_COLORSPACE_JPEG : V4L2_COLORSPACE_SMPTE170M;
    }

    void ApplyBrightness(unsigned char* data, std::size_t n) const
    {
        // Only YUYV data from the file is adjusted, and 128 is the neutral value, so no copy is
        // touched then.
        if (m_brightness == 128 || m_movie.fourcc != V4L2_PIX_FMT_YUYV)
            return;
        const int shift = m_brightness - 128;
        // Even offsets are the Y bytes; brightness 160 gives shift 32, so Y 240 becomes 255 after
        // clamping.
        for (std::size_t i = 0; i < n; i += 2)
            data[i] = static_cast<unsigned char>(std::clamp(data[i] + shift, 0, 255));
    }

    int m_fd;
    DeviceEntry m_entry;
    Movie m_movie;
    Options m_options;
    // The format reported to the program: the fourcc option if given, else the file's.
    __u32 m_fourcc;

    // Guards everything below (the GUI thread asks for controls while the
    // stream thread dequeues).
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::vector<Buffer> m_buffers;
    bool m_streaming = false;
    bool m_woken = false;
    Clock::time_point m_start;
    // Frames dequeued since STREAMON; it picks the frame, sets the sequence number, schedules Due
    // and counts toward failAfter.
    long m_delivered = 0;
    // Only changed by S_CTRL and applied to each frame as it is dequeued.
    int m_brightness = 128;
    bool m_gone = false;
};

} // namespace

// Reads the whole file at open, parses it as Y4M or MJPEG, and hands the open descriptor to the
// device; on failure it returns null with reason and errno set.
std::unique_ptr<CapDevice> OpenReplayDevice(const DeviceEntry& entry, std::string* reason)
{
    Options options = ParseOptions(entry.options);
    if (options.busy) {
        errno = EBUSY;
        *reason = entry.name + ": " + std::strerror(EBUSY);
        return nullptr;
    }
    // A regular file only, read no further than its size at the open: a
    // named pipe would hold the GUI thread in the connect, and a device such
    // as /dev/zero would be read without end.
    std::string why;
    std::uint64_t size = 0;
    int fd = QnOpenDataFile(entry.path.c_str(), &why, &size);
    if (fd < 0) {
        *reason = entry.path + ": " + why;
        return nullptr;
    }
    // The buffer is sized to the file's size at the open; pread at explicit offsets reads it, and
    // the loop stops at that size even if the file has grown.
    std::string bytes(static_cast<std::size_t>(size), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
        // Interrupted reads are retried.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Parsed from what was read, the device would give fewer frames.
            const int error = errno;
            *reason = entry.path + ": " + std::strerror(error);
            ::close(fd);
            errno = error;
            return nullptr;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    Movie movie;
    // The ten-byte "YUV4MPEG2 " signature selects Y4M, and anything else is tried as MJPEG.
    bool ok = bytes.compare(0, 10, "YUV4MPEG2 ") == 0 ? ReadY4m(bytes, &movie, reason)
                                                    : ReadMjpeg(bytes, &movie, reason);
    if (!ok) {
        *reason = entry.path + ": " + *reason;
        ::close(fd);
        errno = EINVAL;
        return nullptr;
    }
    return std::make_unique<ReplayDevice>(fd, entry, std::move(movie), options);
}

} // namespace qncap
