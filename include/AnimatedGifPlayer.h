// CAnimatedGifPlayer: plays an animated GIF into a window on its own thread.
//
// Threads: SetFileName, SetViewWnd, SetDuration, Start and Stop belong to
// one controlling thread (the user-interface thread in the system). The
// worker reads the file name and the view only after Start; the frame delay
// may be changed while it runs and takes effect at the next frame. Stop (and
// the destructor) return only once the worker has ended, whenever they are
// called, and keep the calling thread's window messages moving meanwhile.
#pragma once

#include "Gif89Reader.h"
#include "MtThread.h"
#include "qnmfcgui.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

class AFX_EXT_CLASS CAnimatedGifPlayer : public CMtThreadHandler {
public:
    CAnimatedGifPlayer();
    ~CAnimatedGifPlayer() override;
    CAnimatedGifPlayer(const CAnimatedGifPlayer&) = delete;
    CAnimatedGifPlayer& operator=(const CAnimatedGifPlayer&) = delete;

    bool SetFileName(const char* fileName);
    // The window drawn into (not owned); it must outlive the worker.
    void SetViewWnd(CWnd* pWnd);
    // Milliseconds between frames; 100 by default.
    void SetDuration(DWORD ms);
    // Starts the worker (a worker still running is stopped first); true when
    // the thread object exists.
    bool Start();
    void Stop();
    // Whether the worker is inside its drawing loop. Any thread.
    bool IsRunning() const { return m_bRunning.load(std::memory_order_acquire); }

    DWORD ThreadHandlerProc() override;

private:
    CWnd* m_pWndView;
    CGif89Reader m_gif;
    CString m_fileName;
    std::atomic<DWORD> m_dwDelay;
    std::atomic<bool> m_bStop;
    std::atomic<bool> m_bRunning;
    CMtThread* m_pThread;

    // Wakes the worker's frame delay at once when a stop is requested.
    std::mutex m_wakeLock;
    std::condition_variable m_wake;
};
