// The streaming half of a connected capture window: buffers, the layer
// thread that dequeues and converts frames, the newest-frame hand-over to
// the GUI thread and the sequence file.
//
// Threads: Start/Stop/Latest/Wait* and the sequence calls on the GUI
// thread; the stream thread only inside. Everything they share is behind
// m_lock.
#pragma once

#include "AviWriter.h"
#include "CapDevice.h"
#include "qnavicap.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct v4lconvert_data;

namespace qncap {

struct Frame {
    std::vector<unsigned char> data;     // as delivered (the window's video format)
    std::vector<unsigned char> picture;  // 24-bit bottom-up DIB rows, empty when not convertible
    DWORD time = 0;                      // ms since the stream started
    unsigned long sequence = 0;          // counts from 1
};

class CapStream {
public:
    // rgb24: deliver 24-bit bottom-up rows; else the device's bytes.
    CapStream(CapDevice* device, v4lconvert_data* convert, const v4l2_format& source, bool rgb24, HWND notify,
              UINT message);
    ~CapStream();

    bool Start(std::string* reason);
    void Stop();
    bool Running() const { return m_thread.joinable(); }

    // The newest frame not taken yet (null: none). Clears the posted mark.
    std::shared_ptr<Frame> TakeLatest();
    // Waits up to ms for a frame newer than `after` (GUI thread blocks).
    std::shared_ptr<Frame> WaitNewer(unsigned long after, int milliseconds);
    unsigned long LastSequence();
    // The failure that ended the thread, empty while it is fine.
    std::string Failure();

    // Sequence capture: while open, every frame goes into the file (or, with
    // an empty path, only counts). A time limit in seconds ends it (0: none).
    bool BeginSequence(const std::string& path, const BITMAPINFOHEADER& format, DWORD usPerFrame, UINT limitSeconds,
                       std::string* reason);
    // Ends the sequence; false when the file could not be written whole.
    bool EndSequence();
    bool Sequencing();
    DWORD SequenceFrames();
    DWORD SequenceElapsedMs();

private:
    void Run();
    bool Convert(const unsigned char* src, std::size_t bytes, Frame* frame);

    CapDevice* m_device;
    v4lconvert_data* m_convert;
    v4l2_format m_source;
    v4l2_format m_bgr;
    bool m_canConvert = false;
    bool m_rgb24;
    HWND m_notify;
    UINT m_message;

    struct Mapped {
        void* address;
        std::size_t length;
    };
    std::vector<Mapped> m_buffers;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_posted{false};
    std::chrono::steady_clock::time_point m_start;

    std::mutex m_lock;
    std::condition_variable m_arrived;
    std::shared_ptr<Frame> m_latest;     // newest not taken
    std::shared_ptr<Frame> m_newest;     // newest of all
    unsigned long m_sequence = 0;
    std::string m_failure;
    bool m_sequencing = false;
    bool m_counting = false;
    AviWriter m_writer;
    bool m_writeFailed = false;
    DWORD m_seqFrames = 0;
    UINT m_limitSeconds = 0;
    std::chrono::steady_clock::time_point m_seqStart;
};

} // namespace qncap
