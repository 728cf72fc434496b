// CQnVantor: the linear viewer. One producer feeds an input queue (15
// images), the image-processor chain moves frames to an unbounded output
// queue, one consumer takes them; a thread controller runs the three on
// their own threads. The viewer owns the queues, the chain, the controller,
// both rosters and the chain's editor dialog; it borrows its producer and
// consumer from the rosters, or uses the ones its host gives it.
//
// Record (CArchive, SaveConfig/LoadConfig): input queue settings, output
// queue settings, producer roster record, consumer roster record, then the
// chain editor's state record (window rectangle and chain record, no
// version).
//
// Threads: GUI thread only. Workers reach the viewer by posting the stop
// request (WM_USER+1) to the window titled "QnVantor" (its control dialog).
// Ownership: a producer or consumer given with SetImageProducer(pointer) or
// SetImageConsumer(pointer) stays the caller's and is never dropped by a
// roster reload; one taken from a roster is dropped (set to null) before
// that roster reloads or connects another, so a stale pointer is never run.
// Destroying a running viewer stops it first.
#pragma once

#include "QnImageConsumerRoster.h"
#include "QnImageProducerRoster.h"
#include "QnImageQueue.h"
#include "QnPipelineControlDlg.h"
#include "QnPipelineProcessor.h"
#include "QnThreadController.h"

class AFX_EXT_CLASS CQnVantor {
public:
    CQnVantor();
    virtual ~CQnVantor();
    CQnVantor(const CQnVantor&) = delete;
    CQnVantor& operator=(const CQnVantor&) = delete;

    CQnImageProducer* ImageProducer() { return m_pImageProducer; }
    CQnImageConsumer* ImageConsumer() { return m_pImageConsumer; }
    CQnPipelineProcessor* PipelineProcessor() { return &m_pipelineProcessor; }
    CQnImageProducerRoster* ImageProducerRoster() { return &m_producerRoster; }
    CQnImageConsumerRoster* ImageConsumerRoster() { return &m_consumerRoster; }
    CQnPipelineControlDlg* PipelineControlDlg() { return &m_pipelineControlDlg; }
    CQnImageQueue* InputQueue() { return &m_inputQueue; }
    CQnImageQueue* OutputQueue() { return &m_outputQueue; }
    int GetInputQueueSize() const { return m_inputQueue.GetMaxSize(); }
    int GetOutputQueueSize() const { return m_outputQueue.GetMaxSize(); }
    int GetInputQueueItemCount() const { return m_inputQueue.Size(); }
    int GetOutputQueueItemCount() const { return m_outputQueue.Size(); }
    // 1 stopped, 0 running.
    int Status() { return m_threadController.Status(); }

    void SetProducerWnd(CWnd* window) { m_pProducerWnd = window; }
    void SetConsumerWnd(CWnd* window) { m_pConsumerWnd = window; }
    void SetInputQueueSize(int size) { m_inputQueue.SetMaxSize(size); }
    void SetOutputQueueSize(int size) { m_outputQueue.SetMaxSize(size); }

    // The caller's own producer (kept by the caller); true.
    bool SetImageProducer(CQnImageProducer* producer, CWnd* window);
    // Connects the roster's producer by name or index; the roster's result.
    // On failure a producer borrowed from the roster is gone (null).
    bool SetImageProducer(const char* name, CWnd* window);
    bool SetImageProducer(int index, CWnd* window);
    bool SetImageConsumer(CQnImageConsumer* consumer, CWnd* window);
    // The roster's consumer by name or index (it becomes the roster's
    // current one); false and nothing changed when there is none.
    bool SetImageConsumer(const char* name, CWnd* window);
    bool SetImageConsumer(int index, CWnd* window);

    // Scans the folder (null: each roster asks) for producers, consumers
    // and processors; then asks for a producer when none is set and takes
    // "DisplayOutput" as consumer when none is set.
    void ScanDll(const char* folder);

    bool SaveConfig(CArchive& ar);
    // Throws the archive's error after keeping what was read; the producer
    // and consumer are then those the rosters restored, without asking.
    // With `received` (a profile from a file dialog) the listed libraries
    // load only as it admits them.
    bool LoadConfig(CArchive& ar, CQnReceivedLibraries* received = NULL);

    // The chain editor, modeless over parent, its close box disabled.
    bool ShowPipelineControlDlg(CWnd* parent);

    bool Run();
    bool Stop();

private:
    bool BeforeRun();
    bool AfterStop();
    void DropBorrowedProducer();
    void DropBorrowedConsumer();
    void TakeRosterProducer();

    CQnImageQueue m_inputQueue;
    CQnImageQueue m_outputQueue;
    CQnImageProducer* m_pImageProducer;
    CQnImageConsumer* m_pImageConsumer;
    CQnPipelineProcessor m_pipelineProcessor;
    CQnThreadController m_threadController;
    CWnd* m_pProducerWnd;
    CWnd* m_pConsumerWnd;
    CQnImageProducerRoster m_producerRoster;
    CQnImageConsumerRoster m_consumerRoster;
    CQnPipelineControlDlg m_pipelineControlDlg;
    // Whether the producer and consumer came from the rosters (and so go
    // when the roster reloads).
    bool m_bProducerBorrowed;
    bool m_bConsumerBorrowed;
};
