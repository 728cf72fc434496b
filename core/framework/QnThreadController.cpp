/*
 * Runs three handlers, a producer, a pipeline and a consumer, each on its own thread, all sharing
 * one stop flag, and stops them again. RunAllThreads needs all three handlers set and each
 * BeforeRun to succeed. It then records which handlers it started and starts their threads in
 * order. m_nIdle is 1 while idle and 0 while running. StopAllThreads raises the flag and polls the
 * live threads under a progress monitor that can offer to terminate them. It then calls AfterStop
 * once for each started handler and deletes the thread objects.
 */
#include "QnThreadController.h"

#include "QnCoreUtil.h"
#include "QnStopBell.h"
#include "ProgressMonitorDlg.h"

#include <atomic>
#include <cstdio>
#include <new>

namespace {

// Indexes into both m_threads and m_started.
enum { kProducer = 0, kPipeline = 1, kConsumer = 2 };

} // namespace

CQnThreadController::CQnThreadController()
    : m_pProducer(NULL), m_pPipeline(NULL), m_pConsumer(NULL), m_nStopFlag(0), m_nIdle(1), m_started{},
      m_bStopping(false)
{
    // One slot per stage; the loops below assume exactly three.
    m_threads.SetSize(3);
}

CQnThreadController::~CQnThreadController()
{
    // Only a running controller has threads to stop.
    if (m_nIdle == 0)
        StopAllThreads();
}

void CQnThreadController::SetImageProducerHandler(CQnThreadHandler* handler) { m_pProducer = handler; }

void CQnThreadController::SetPipelineHandler(CQnThreadHandler* handler) { m_pPipeline = handler; }

void CQnThreadController::SetImageConsumerHandler(CQnThreadHandler* handler) { m_pConsumer = handler; }

int CQnThreadController::Status() { return m_nIdle; }

bool CQnThreadController::RunAllThreads()
{
    if (m_nIdle == 0) {
        std::fprintf(stderr, "CQnThreadController::Run() -> All threads is running\n");
        return true;
    }
    if (m_pProducer == NULL) {
        std::fprintf(stderr, "CQnThreadController::Run() -> m_pProducer == NULL\n");
        return false;
    }
    if (m_pPipeline == NULL) {
        std::fprintf(stderr, "CQnThreadController::Run() -> m_pPipeline == NULL\n");
        return false;
    }
    if (m_pConsumer == NULL) {
        std::fprintf(stderr, "CQnThreadController::Run() -> m_pConsumer == NULL\n");
        return false;
    }
    // Evaluated in producer, consumer, pipeline order and ends at the first false.
    if (!m_pProducer->BeforeRun() || !m_pConsumer->BeforeRun() || !m_pPipeline->BeforeRun())
        return false;

    // The setters are plain stores even while running: the stop ends and
    // calls AfterStop on the handlers started here, whatever is set by then.
    m_started[kProducer] = m_pProducer;
    m_started[kPipeline] = m_pPipeline;
    m_started[kConsumer] = m_pConsumer;

    // Cleared before any thread starts, so a 1 left over from the last stop does not end the new
    // threads at once.
    QnStoreStopFlag(m_nStopFlag, 0);
    m_pProducer->SetStopFlag(&m_nStopFlag);
    m_pPipeline->SetStopFlag(&m_nStopFlag);
    m_pConsumer->SetStopFlag(&m_nStopFlag);

    struct Start {
        CQnThreadHandler* handler;
        const char* failure;
    };
    const Start starts[3] = {
        {m_pProducer, "Fail to start graber thread\n"},
        {m_pPipeline, "Fail to start pipeline thread\n"},
        {m_pConsumer, "Fail to start Consumer thread\n"},
    };
    // Cleared so that, on failure, StopStarted and DeleteThreads only see threads made in this
    // call.
    for (int i = 0; i < 3; ++i)
        m_threads[i] = NULL;
    for (int i = 0; i < 3; ++i) {
        bool started = false;
        try {
            // Creation flags of 0 start each thread at once, so the producer already runs while
            // the later ones are made.
            m_threads[i] = new CMtThread(starts[i].handler, 0, NULL, 0);
            started = true;
        } catch (const std::bad_alloc&) {
        } catch (unsigned long) {
        }
        // An allocation failure and a thread that the system could not start are both handled the
        // same way.
        if (!started) {
            std::fputs(starts[i].failure, stderr);
            // The threads already running read our stop flag: end them
            // before their handlers hear AfterStop.
            StopStarted();
            AfterStopStarted();
            DeleteThreads();
            return false;
        }
    }
    m_nIdle = 0;
    return true;
}

bool CQnThreadController::StopAllThreads()
{
    if (m_nIdle != 0) {
        std::fprintf(stderr, "CQnThreadController::Stop() -> All thread Stops\n");
        return true;
    }
    // A stop request dispatched by our own poll below leaves the stop to
    // the call already waiting, so AfterStop runs once per handler.
    if (m_bStopping)
        return false;
    m_bStopping = true;
    QnStoreStopFlag(m_nStopFlag, 1);
    std::fprintf(stderr, "waiting ..\n");
    PumpOneMessage();

    CProgressMonitorDlg monitor(NULL);
    monitor.Show();
    monitor.EnableStopButton(1);
    monitor.SetInfoText("Waiting for threads to stop");
    monitor.SetRange(0, 200, 1);

    bool kill = false;
    for (;;) {
        int live = -1;
        // Picks the first live thread in stage order; with the producer ended and the pipeline
        // still running, live becomes 1.
        for (int i = 0; i < 3 && live < 0; ++i)
            if (ThreadLive(i))
                live = i;
        if (live < 0)
            break;
        // Up to 100 ms; less when the thread ends meanwhile.
        m_threads[live]->Wait(100);
        PumpOneMessage();
        std::fputc('.', stderr);
        // A kill happens only after the user presses Stop on the monitor and then answers Yes;
        // with No the wait goes on.
        if (monitor.RequestStop() && YesNoBoxPrintf("Thread won't stop by itself.\nYes(kill it) No(wait)") == IDYES) {
            kill = true;
            break;
        }
        monitor.StepIt();
    }
    if (kill) {
        // Only threads still live are terminated, with exit code 0.
        for (int i : {kProducer, kPipeline, kConsumer})
            if (ThreadLive(i))
                m_threads[i]->Terminate(0);
    }

    std::fputc('\n', stderr);
    // AfterStop comes after every thread has ended or been terminated, so no handler is cleaned up
    // while its thread still runs.
    AfterStopStarted();
    std::fprintf(stderr, "wait done ..\n");
    m_nIdle = 1;
    m_bStopping = false;
    DeleteThreads();
    if (monitor.GetSafeHwnd() != NULL)
        monitor.DestroyWindow();
    return true;
}

// A started thread is live until it has ended; its handler's running flag is
// not enough, as it is still down while the thread starts.
bool CQnThreadController::ThreadLive(int index)
{
    CMtThread* thread = m_threads[index];
    // A slot that is NULL was never started and counts as not live.
    return thread != NULL && thread->Wait(0) != WAIT_OBJECT_0;
}

void CQnThreadController::StopStarted()
{
    QnStoreStopFlag(m_nStopFlag, 1);
    for (int i = 0; i < 3; ++i) {
        // There is no time limit; pumping one message per pass keeps the GUI thread responsive
        // meanwhile.
        while (ThreadLive(i)) {
            m_threads[i]->Wait(100);
            PumpOneMessage();
        }
    }
}

void CQnThreadController::AfterStopStarted()
{
    // Producer, consumer, pipeline order. Clearing each slot means a second call finds nothing to
    // stop.
    for (int i : {kProducer, kConsumer, kPipeline}) {
        if (m_started[i] != NULL)
            m_started[i]->AfterStop();
        m_started[i] = NULL;
    }
}

void CQnThreadController::DeleteThreads()
{
    for (int i = 0; i < 3; ++i) {
        delete m_threads[i];
        m_threads[i] = NULL;
    }
}
