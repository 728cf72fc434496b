// CQnThreadController: runs the three stages of the linear pipeline
// (producer, pipeline, consumer) on one thread each with a shared stop flag,
// and offers to kill threads that do not stop.
//
// Threads: every member belongs to one controlling thread (the GUI thread).
// Ownership: the handlers are not owned; the three thread objects are owned
// from RunAllThreads to the end of StopAllThreads. Destroying a running
// controller stops it first.
//
// The setters are plain stores also while running; a handler set while
// running takes part from the next run only: StopAllThreads ends and calls
// AfterStop on exactly the handlers that RunAllThreads started. A
// StopAllThreads called while another one waits (its poll dispatches
// messages) returns false at once and leaves the stop to the first.
#pragma once

#include "MtThread.h"
#include "QnThreadHandler.h"
#include "qnmfcgui.h"

class AFX_EXT_CLASS CQnThreadController {
public:
    CQnThreadController();
    ~CQnThreadController();

    CQnThreadController(const CQnThreadController&) = delete;
    CQnThreadController& operator=(const CQnThreadController&) = delete;

    void SetImageProducerHandler(CQnThreadHandler* handler);
    void SetPipelineHandler(CQnThreadHandler* handler);
    void SetImageConsumerHandler(CQnThreadHandler* handler);

    bool RunAllThreads();
    bool StopAllThreads();
    // 1 when no threads run, 0 while running.
    int Status();

private:
    // Sets the stop flag and waits (pumping) until the started threads end;
    // used when a run fails part-way.
    void StopStarted();
    bool ThreadLive(int index);
    // AfterStop on the handlers started by the last run (producer,
    // consumer, pipeline), then forgets them.
    void AfterStopStarted();
    void DeleteThreads();

    CArray<CMtThread*, CMtThread*> m_threads;
    CQnThreadHandler* m_pProducer;
    CQnThreadHandler* m_pPipeline;
    CQnThreadHandler* m_pConsumer;
    int m_nStopFlag;
    int m_nIdle;
    // The handlers of the current run, by thread index.
    CQnThreadHandler* m_started[3];
    bool m_bStopping;
};
