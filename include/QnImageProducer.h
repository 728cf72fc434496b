// CQnImageProducer: the source stage of the linear pipeline. Its thread
// grabs one image after another (GrabNextImage), shows each in an optional
// preview and offers it to the output queue.
//
// Threads: QnProc runs on the producer's thread; everything else on the
// controlling (GUI) thread while the producer does not run. The counters are
// written by the producer's thread and may be read or reset from any thread.
// Ownership: the output queue and the parent window are borrowed; every
// image GrabNextImage returns belongs to the caller.
#pragma once

#include "QnImageQueue.h"
#include "QnImageWnd.h"
#include "QnThreadHandler.h"

#include <atomic>

class AFX_EXT_CLASS CQnImageProducer : public CQnThreadHandler {
public:
    CQnImageProducer();
    ~CQnImageProducer() override;

    // True only when an output queue is set.
    bool BeforeRun() override;
    bool AfterStop() override;

    // Slot 8. A null parent turns the preview off; otherwise the preview
    // window "ImageView" is made (again, for a new parent) over the parent's
    // client area and shown. False when that window cannot be made.
    virtual bool Create(CWnd* parent, CQnImageQueue* queue);
    // Slot 9.
    virtual bool Config() = 0;
    // Slots 10 and 11: the producer's own settings; none in the base.
    virtual bool SaveConfig(CArchive& ar);
    virtual bool LoadConfig(CArchive& ar);

protected:
    // Slot 12: a new image owned by the caller, or null when none is ready.
    virtual CDib* GrabNextImage() = 0;

public:
    void SetImageQueue(CQnImageQueue* queue);
    // When that many images have been accepted, the producer asks the window
    // "QnVantor" to stop the pipeline; -1 = no limit.
    void SetNumberOfFrameToProduce(int frames);
    void SetWaitLimit(int limit);
    int GetWaitLimit() const;
    bool HasConfigDlg() const;
    int NumberOfDroppedFrame() const;
    int NumberOfTotalFrameGrab() const;
    int NumberOfFrameCount() const;
    void ResetFrameCount();
    // The frame count, reset to 0 in the same step (frames counted between
    // a read and a reset are never lost).
    int TakeFrameCount();

private:
    unsigned QnProc() override;

protected:
    CWnd* m_pParentWnd;
    CQnImageQueue* m_pOutQueue;
    CQnImageWnd m_ImageWnd;
    std::atomic<int> m_nDroppedFrame;
    std::atomic<int> m_nTotalFrameGrab;
    std::atomic<int> m_nFrameCount;
    int m_nWaitLimit;
    int m_nFramesToProduce;
    bool m_bHasConfigDlg;
    bool m_bShowPreview;
};
