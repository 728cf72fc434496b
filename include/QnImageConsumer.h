// CQnImageConsumer: the sink stage of the linear pipeline. Its thread takes
// images from the input queue, hands each to OnNewImage and deletes it. The
// base is usable as it is ("DisplayOutput"): it draws every image into its
// own child window.
//
// Threads: QnProc (and so OnNewImage) runs on the consumer's thread;
// everything else on the controlling (GUI) thread while the consumer does
// not run. The counters may be read or reset from any thread.
// Ownership: the input queue and the parent are borrowed; an image handed
// to OnNewImage is deleted by the loop afterwards.
#pragma once

#include "QnImageQueue.h"
#include "QnImageWnd.h"
#include "QnThreadHandler.h"

#include <atomic>

class AFX_EXT_CLASS CQnImageConsumer : public CQnThreadHandler {
public:
    CQnImageConsumer();
    ~CQnImageConsumer() override;

    // With a parent, makes the window "ImageView" over its client area (once)
    // and shows it; false when it cannot be made. Then takes the queue and
    // sets the frame counts to 0 for the coming run.
    bool Create(CWnd* parent, CQnImageQueue* queue);
    // True only when an input queue is set.
    bool BeforeRun() override;
    bool AfterStop() override;

    // Slots 8 to 10.
    virtual bool Config();
    virtual bool SaveConfig(CArchive& ar);
    virtual bool LoadConfig(CArchive& ar);

protected:
    // Slot 11: draws the image stretched when the window exists.
    virtual void OnNewImage(CDib* image);

public:
    void SetImageQueue(CQnImageQueue* queue);
    bool HasConfigDlg() const;
    int NumberOfFrameCount() const;
    int NumberOfTotalFrameConsume() const;
    void ResetFrameCount();
    // The frame count, reset to 0 in the same step.
    int TakeFrameCount();

private:
    unsigned QnProc() override;

protected:
    CQnImageWnd m_ImageWnd;
    CQnImageQueue* m_pInQueue;
    bool m_bHasConfigDlg;
    std::atomic<int> m_nFrameCount;
    std::atomic<int> m_nTotalFrameConsume;
};
