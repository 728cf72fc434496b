/*
 * Runs a V4L2 memory-mapped capture stream on its own thread and hands the frames to the GUI
 * thread. Start requests and maps the buffers, queues them, turns streaming on and launches Run;
 * Run dequeues each filled buffer, copies or converts it into a Frame, requeues the buffer and
 * publishes the Frame under m_lock, then wakes WaitNewer and posts one notice to the window. The
 * GUI thread takes the newest frame with TakeLatest or blocks for one with WaitNewer, while
 * BeginSequence and EndSequence make the stream thread write each frame to an AviWriter. Stop ends
 * the thread before the buffers are unmapped and released.
 */
#include "CapStream.h"

#include <libv4lconvert.h>

#include <cerrno>
#include <cstring>
#include <pthread.h>

namespace qncap {

namespace {
// Buffer count asked of the driver; REQBUFS may grant a different count, and Start uses the
// granted one.
constexpr unsigned kBuffers = 4;
}

CapStream::CapStream(CapDevice* device, v4lconvert_data* convert, const v4l2_format& source, bool rgb24, HWND notify,
                     UINT message)
    : m_device(device), m_convert(convert), m_source(source), m_rgb24(rgb24), m_notify(notify), m_message(message)
{
    std::memset(&m_bgr, 0, sizeof m_bgr);
    // A converter is used only when libv4lconvert would read the device format as it is and
    // produce BGR24 at the same size, for example MJPEG 640x480 to BGR24 640x480; otherwise
    // m_canConvert stays false and frames carry no picture.
    if (m_convert) {
        v4l2_format dest = m_source, src{};
        dest.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
        if (v4lconvert_try_format(m_convert, &dest, &src) == 0 && dest.fmt.pix.pixelformat == V4L2_PIX_FMT_BGR24 &&
            src.fmt.pix.pixelformat == m_source.fmt.pix.pixelformat && dest.fmt.pix.width == m_source.fmt.pix.width &&
            dest.fmt.pix.height == m_source.fmt.pix.height) {
            m_bgr = dest;
            m_canConvert = true;
        }
    }
}

CapStream::~CapStream()
{
    // The thread is ended first, then any open sequence file is closed.
    Stop();
    EndSequence();
}

bool CapStream::Start(std::string* reason)
{
    // Already streaming counts as success and leaves the running buffers alone.
    if (Running())
        return true;
    v4l2_requestbuffers req{};
    req.count = kBuffers;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    // A driver that grants zero buffers is treated as failure, since there would be nothing to
    // queue.
    if (m_device->Ioctl(VIDIOC_REQBUFS, &req) != 0 || req.count == 0) {
        *reason = std::string("cannot get capture buffers: ") + std::strerror(errno);
        return false;
    }
    bool ok = true;
    // Each buffer is queried, mapped and queued in turn; the loop stops at the first failure, and
    // buffers mapped so far are in m_buffers for Stop to unmap.
    for (unsigned i = 0; i < req.count && ok; ++i) {
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        b.index = i;
        ok = m_device->Ioctl(VIDIOC_QUERYBUF, &b) == 0;
        void* p = ok ? m_device->Map(i, b.length, b.m.offset) : nullptr;
        ok = ok && p != nullptr;
        if (ok) {
            m_buffers.push_back(Mapped{p, b.length});
            ok = m_device->Ioctl(VIDIOC_QBUF, &b) == 0;
        }
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (!ok || m_device->Ioctl(VIDIOC_STREAMON, &type) != 0) {
        *reason = std::string("cannot start streaming: ") + std::strerror(errno);
        // Stop unmaps what was mapped and releases the buffers, leaving the object ready for
        // another Start.
        Stop();
        return false;
    }
    {
        // A failure left from an earlier run would make WaitNewer return at once.
        std::lock_guard lock(m_lock);
        m_failure.clear();
    }
    m_stop = false;
    m_start = std::chrono::steady_clock::now();
    // m_stop and m_start are set before the thread starts, since Run reads both.
    m_thread = std::thread([this] { Run(); });
    return true;
}

void CapStream::Stop()
{
    // Set before waking the device so that Run, once WaitFrame returns, sees the flag and leaves
    // its loop.
    m_stop = true;
    m_device->Wake();
    if (m_thread.joinable())
        m_thread.join();
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    m_device->Ioctl(VIDIOC_STREAMOFF, &type);
    for (const Mapped& m : m_buffers)
        m_device->Unmap(m.address, m.length);
    if (!m_buffers.empty()) {
        // A count of zero releases the driver's buffers; asked only when some were mapped.
        v4l2_requestbuffers req{};
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        m_device->Ioctl(VIDIOC_REQBUFS, &req);
    }
    m_buffers.clear();
}

void CapStream::Run()
{
    pthread_setname_np(pthread_self(), "qn capture");
    std::string failure;
    while (!m_stop) {
        // Waits up to 100 ms so m_stop is checked even when no frame comes; a negative result is
        // treated as failure and 0 as nothing ready.
        const int ready = m_device->WaitFrame(100);
        if (m_stop)
            break;
        if (ready < 0) {
            failure = std::strerror(errno);
            break;
        }
        if (ready == 0)
            continue;
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        // EAGAIN means no filled buffer after all and is retried; any other error ends the thread
        // with its message.
        if (m_device->Ioctl(VIDIOC_DQBUF, &b) != 0) {
            if (errno == EAGAIN)
                continue;
            failure = std::strerror(errno);
            break;
        }
        auto frame = std::make_shared<Frame>();
        // Milliseconds since Start, truncated to DWORD.
        frame->time = static_cast<DWORD>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start).count());
        // The buffer is read before it is requeued, since once queued the driver may write into it
        // again; bytesused is clamped to the mapped length and an unknown index yields no frame.
        const bool converted = b.index < m_buffers.size() &&
                               Convert(static_cast<const unsigned char*>(m_buffers[b.index].address),
                                       std::min<std::size_t>(b.bytesused, m_buffers[b.index].length), frame.get());
        if (m_device->Ioctl(VIDIOC_QBUF, &b) != 0) {
            failure = std::strerror(errno);
            break;
        }
        // The buffer is back in the queue either way; an unconverted frame is just skipped.
        if (!converted)
            continue;
        {
            std::lock_guard lock(m_lock);
            // Sequence numbers start at 1, so 0 works as none seen yet for WaitNewer callers.
            frame->sequence = ++m_sequence;
            m_latest = frame;
            m_newest = frame;
            if (m_sequencing) {
                ++m_seqFrames;
                // In counting mode frames are only counted; a failed Add is remembered and
                // reported by EndSequence.
                if (!m_counting && !m_writer.Add(frame->data.data(), static_cast<DWORD>(frame->data.size())))
                    m_writeFailed = true;
                const auto elapsed = std::chrono::steady_clock::now() - m_seqStart;
                // A limit of 0 means none. When the limit passes the file is closed here on the
                // stream thread, and the GUI learns of it from Sequencing returning false.
                if (m_limitSeconds && elapsed >= std::chrono::seconds(m_limitSeconds)) {
                    m_sequencing = false;
                    if (!m_writer.Close())
                        m_writeFailed = true;
                }
            }
        }
        m_arrived.notify_all();
        // One notice at a time: the GUI takes the newest frame when it gets
        // to it, and anything older is dropped here.
        if (!m_posted.exchange(true))
            ::PostMessage(m_notify, m_message, 0, 0);
    }
    // The failure is stored before the wakeup and the notice so both WaitNewer and the window find
    // it; wParam 1 marks the failure notice.
    if (!failure.empty()) {
        {
            std::lock_guard lock(m_lock);
            m_failure = failure;
        }
        m_arrived.notify_all();
        ::PostMessage(m_notify, m_message, 1, 0);
    }
}

bool CapStream::Convert(const unsigned char* src, std::size_t bytes, Frame* frame)
{
    const int w = static_cast<int>(m_source.fmt.pix.width), h = static_cast<int>(m_source.fmt.pix.height);
    if (m_canConvert) {
        // libv4lconvert writes top-down rows without padding: width times height times 3 bytes.
        std::vector<unsigned char> top(static_cast<std::size_t>(w) * h * 3);
        const int n = v4lconvert_convert(m_convert, &m_source, &m_bgr, const_cast<unsigned char*>(src),
                                         static_cast<int>(bytes), top.data(), static_cast<int>(top.size()));
        // A shorter result means the frame was incomplete.
        if (n >= static_cast<int>(top.size())) {
            // DIB rows are padded to 4 bytes: width 641 gives 1923 bytes, rounded up to 1924;
            // width 640 needs no padding at 1920.
            const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) & ~std::size_t(3);
            frame->picture.assign(stride * h, 0);
            // Row r of the top-down image becomes row h-1-r, the bottom-up order of a DIB.
            for (int r = 0; r < h; ++r)
                std::memcpy(frame->picture.data() + stride * (h - 1 - r), top.data() + static_cast<std::size_t>(r) * w * 3,
                            static_cast<std::size_t>(w) * 3);
        } else if (m_rgb24) {
            // A damaged frame (a torn JPEG): nothing to hand on.
            return false;
        }
    }
    // With rgb24 the delivered bytes are the padded picture; otherwise the device's own bytes,
    // even when their conversion failed and picture is empty.
    if (m_rgb24)
        frame->data = frame->picture;
    else
        frame->data.assign(src, src + bytes);
    return true;
}

std::shared_ptr<Frame> CapStream::TakeLatest()
{
    // Cleared before the lock so that any frame published from now on posts a new notice; the move
    // leaves m_latest empty so the same frame is never taken twice.
    m_posted = false;
    std::lock_guard lock(m_lock);
    return std::move(m_latest);
}

std::shared_ptr<Frame> CapStream::WaitNewer(unsigned long after, int milliseconds)
{
    std::unique_lock lock(m_lock);
    // Wakes early on a newer frame or on a stream failure; after a timeout or a failure with no
    // newer frame the result is null.
    m_arrived.wait_for(lock, std::chrono::milliseconds(milliseconds),
                       [&] { return (m_newest && m_newest->sequence > after) || !m_failure.empty(); });
    // m_newest survives TakeLatest, so a frame already taken for preview can still satisfy a
    // waiting grab.
    if (m_newest && m_newest->sequence > after)
        return m_newest;
    return nullptr;
}

unsigned long CapStream::LastSequence()
{
    std::lock_guard lock(m_lock);
    return m_sequence;
}

std::string CapStream::Failure()
{
    std::lock_guard lock(m_lock);
    return m_failure;
}

bool CapStream::BeginSequence(const std::string& path, const BITMAPINFOHEADER& format, DWORD usPerFrame,
                              UINT limitSeconds, std::string* reason)
{
    std::lock_guard lock(m_lock);
    // A second BeginSequence while one is open fails without setting reason.
    if (m_sequencing)
        return false;
    // An empty path means count frames only, without opening the writer.
    m_counting = path.empty();
    if (!m_counting && !m_writer.Open(path, format, usPerFrame)) {
        *reason = path + ": " + std::strerror(errno);
        return false;
    }
    m_sequencing = true;
    // m_writeFailed is reset only here, so EndSequence reports every failure since the sequence
    // began.
    m_writeFailed = false;
    m_seqFrames = 0;
    m_limitSeconds = limitSeconds;
    m_seqStart = std::chrono::steady_clock::now();
    return true;
}

bool CapStream::EndSequence()
{
    std::lock_guard lock(m_lock);
    m_sequencing = false;
    // The time limit in Run may already have closed the writer; the IsOpen check keeps it from
    // being closed twice.
    if (m_writer.IsOpen() && !m_writer.Close())
        m_writeFailed = true;
    return !m_writeFailed;
}

bool CapStream::Sequencing()
{
    std::lock_guard lock(m_lock);
    return m_sequencing;
}

DWORD CapStream::SequenceFrames()
{
    std::lock_guard lock(m_lock);
    return m_seqFrames;
}

DWORD CapStream::SequenceElapsedMs()
{
    std::lock_guard lock(m_lock);
    // Time since the last BeginSequence; it keeps growing after the sequence ends.
    return static_cast<DWORD>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_seqStart).count());
}

} // namespace qncap
