// CQnVfwCaptureDevice: a capture window inside a bordered frame window on
// the canvas, showing the live preview, that hands the next preview frame
// to a node thread as a new CDib.
//
// Threads: Open, Close and MoveTo on the GUI thread; GrabFrame on one node
// thread at a time; OnFrame and OnError on the GUI thread.
//
// Hand-over: m_state moves idle -> armed (GrabFrame) -> filling (OnFrame
// took the frame) -> captured (the image is stored) -> idle (GrabFrame took
// it). GrabFrame gives up only by moving armed -> idle itself; when OnFrame
// got there first, GrabFrame waits for captured and frees the image, so a
// late frame is never leaked nor handed to the next call.
#pragma once

#include "VfwFrameCaptureWnd.h"
#include "qnbase.h"

#include <atomic>
#include <mutex>
#include <string>

class CQnThreadHandler;

class CQnVfwCaptureDevice : public CVfwFrameCaptureWnd {
public:
    CQnVfwCaptureDevice();
    ~CQnVfwCaptureDevice() override;

    bool Open(CWnd* parent, int deviceIdx, CRect* rect);
    void Close();
    // The next preview frame (the caller owns it), or NULL after a stop
    // request or once the device failed.
    CDib* GrabFrame(CQnThreadHandler* stopSource);
    void MoveTo(CRect* rect);
    bool IsOpen() const { return m_open; }
    // The device's failure text, empty while it works (any thread).
    std::string Failure();
    CWnd& FrameWnd() { return m_frameWnd; }

    LRESULT OnFrame(VIDEOHDR* header) override;
    LRESULT OnError(int id, char* text) override;

protected:
    bool InitDevice(int i);

    bool m_open;
    CDib* m_capturedFrame;
    enum : int { eIdle, eArmed, eFilling, eCaptured };
    std::atomic<int> m_state;
    CDibDecoder m_decoder;
    CWnd m_frameWnd;
    HANDLE m_frameEvent;
    // The preview period; GrabFrame waits about this long between checks.
    int m_previewMs;
    std::mutex m_failureLock;
    std::string m_failure;
};
