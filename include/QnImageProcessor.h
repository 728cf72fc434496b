// CQnImageProcessor: base of the linear framework's image operations. The
// work is ProcessImage, an in-place change of one frame. A processor runs in
// one of two ways: on one image set with SetImage (the thread body processes
// it once), or pipelined between two queues set with SetIoQueue (the thread
// body takes frames from the input queue, processes them and offers them to
// the output queue until the stop flag is 1).
//
// Threads: the setters and Init/SaveConfig/LoadConfig/Config belong to the
// controlling (GUI) thread and are refused while the thread runs. The frame
// count is written by the processor's thread and may be read or reset from
// any thread. ProcessImage runs on whatever thread drives the processor.
// Ownership: neither the image nor the queues are owned.
#pragma once

#include "QnImageQueue.h"
#include "QnThreadHandler.h"
#include "qnbase.h"
#include "qnmfcgui.h"

#include <atomic>

class AFX_EXT_CLASS CQnImageProcessor : public CQnThreadHandler {
public:
    CQnImageProcessor();
    CQnImageProcessor(const CQnImageProcessor& other);
    CQnImageProcessor& operator=(const CQnImageProcessor& other);
    ~CQnImageProcessor() override;

    bool BeforeRun() override;
    bool AfterStop() override;

    // Slot 8: prepares the processor before use (the chain calls it when an
    // item is added); processors with a dialog show it here.
    virtual bool Init() = 0;
    // Slot 9: changes image in place.
    virtual bool ProcessImage(CDib* image) = 0;
    // Slots 10 and 11: the settings record; the base writes and reads nothing.
    virtual bool SaveConfig(CArchive& ar);
    virtual bool LoadConfig(CArchive& ar);
    // Slot 12: the base shows nothing.
    virtual bool Config();

    // Refused with a box while running; otherwise the single image, and not
    // pipelined.
    void SetImage(CDib* image);
    // Refused with a box while running. Both given: pipelined between them;
    // either null: both cleared, not pipelined.
    void SetIoQueue(CQnImageQueue* in, CQnImageQueue* out);

    long FrameCount() const;
    void ResetFrameCount();
    // Resets the count and returns what it held, in one step.
    long TakeFrameCount();
    bool HasConfigDlg() const;
    bool IsPipelined() const;

protected:
    bool m_bPipelined;
    CDib* m_pImage;
    CQnImageQueue* m_pInQueue;
    CQnImageQueue* m_pOutQueue;
    std::atomic<int> m_nFrameCount;
    bool m_bHasConfigDlg;

private:
    unsigned QnProc() override;
};
