/*
 * Wires one producer, a processing chain and one consumer through two queues: the producer fills
 * the input queue, the pipeline processor moves frames to the output queue, and the consumer
 * drains it, all on threads started by the thread controller. Producer and consumer are either
 * handed in directly by the host or taken from the rosters. The borrowed flags mark roster-owned
 * pointers, which are cleared before any roster call that may delete them. Run needs both ends
 * chosen first, Stop empties both queues, and SaveConfig and LoadConfig stream queues, rosters and
 * editor state in one fixed order.
 */
#include "QnVantor.h"

#include "QnCoreUtil.h"

CQnVantor::CQnVantor()
    : m_pImageProducer(NULL), m_pImageConsumer(NULL), m_pProducerWnd(NULL), m_pConsumerWnd(NULL),
      m_pipelineControlDlg(NULL), m_bProducerBorrowed(false), m_bConsumerBorrowed(false) {
    // These limits are only defaults: LoadConfig reads both queues from a profile, and the control
    // dialog sets sizes before each run.
    m_inputQueue.SetMaxSize(15);
    m_outputQueue.SetMaxSize(-1);
    // The editor's state record reads into the chain also before the
    // editor is first shown (a profile loaded by a host without a dialog).
    m_pipelineControlDlg.SetPipelineProcessorPtr(&m_pipelineProcessor);
}

CQnVantor::~CQnVantor() {
    // The rosters go before the controller and would delete the producer
    // and consumer under their running threads.
    if (Status() == 0)
        Stop();
}

// Only a roster-owned producer is forgotten; one set through the pointer overload belongs to the
// caller and is kept.
void CQnVantor::DropBorrowedProducer() {
    if (m_bProducerBorrowed) {
        m_pImageProducer = NULL;
        m_bProducerBorrowed = false;
    }
}

void CQnVantor::DropBorrowedConsumer() {
    if (m_bConsumerBorrowed) {
        m_pImageConsumer = NULL;
        m_bConsumerBorrowed = false;
    }
}

// The flag is true only when the roster actually has a connected producer, so a NULL pointer is
// never marked borrowed.
void CQnVantor::TakeRosterProducer() {
    m_pImageProducer = m_producerRoster.ImageProducer();
    m_bProducerBorrowed = m_pImageProducer != NULL;
}

// A caller-supplied producer is not roster-owned, so no later roster reload clears it.
bool CQnVantor::SetImageProducer(CQnImageProducer* producer, CWnd* window) {
    m_pImageProducer = producer;
    m_bProducerBorrowed = false;
    m_pProducerWnd = window;
    return true;
}

bool CQnVantor::SetImageProducer(const char* name, CWnd* window) {
    // Connecting deletes the producer connected before, even when it fails.
    DropBorrowedProducer();
    CString wanted(name);
    const bool connected = m_producerRoster.ConnectProducer(wanted);
    if (connected) {
        TakeRosterProducer();
        m_pProducerWnd = window;
    }
    return connected;
}

// On failure the producer is NULL if the old one was borrowed, or the caller's own producer
// otherwise.
bool CQnVantor::SetImageProducer(int index, CWnd* window) {
    DropBorrowedProducer();
    const bool connected = m_producerRoster.ConnectProducer(index);
    if (connected) {
        TakeRosterProducer();
        m_pProducerWnd = window;
    }
    return connected;
}

bool CQnVantor::SetImageConsumer(CQnImageConsumer* consumer, CWnd* window) {
    m_pImageConsumer = consumer;
    m_bConsumerBorrowed = false;
    m_pConsumerWnd = window;
    return true;
}

// Unlike the producer overloads, a failed lookup leaves the current consumer in place.
bool CQnVantor::SetImageConsumer(const char* name, CWnd* window) {
    CString wanted(name);
    CQnImageConsumer* consumer = m_consumerRoster.GetImageConsumer(wanted.GetBuffer(0));
    if (consumer == NULL)
        return false;
    m_pImageConsumer = consumer;
    m_bConsumerBorrowed = true;
    m_pConsumerWnd = window;
    return true;
}

bool CQnVantor::SetImageConsumer(int index, CWnd* window) {
    CQnImageConsumer* consumer = m_consumerRoster.GetImageConsumer(index);
    if (consumer == NULL)
        return false;
    m_pImageConsumer = consumer;
    m_bConsumerBorrowed = true;
    m_pConsumerWnd = window;
    return true;
}

// A NULL folder reaches both rosters as NULL, while the chain editor gets the original pointer.
void CQnVantor::ScanDll(const char* folder) {
    CString dir(folder != NULL ? folder : "");
    char* path = folder != NULL ? dir.GetBuffer(0) : NULL;
    m_producerRoster.ScanDll(path);
    m_consumerRoster.ScanDll(path);
    m_pipelineControlDlg.AutoScanDlls(folder);

    // After a scan, a missing producer is chosen by the user; -1 from the dialog means no choice,
    // and nothing is connected.
    if (m_pImageProducer == NULL) {
        const int index = m_producerRoster.SelectProducerDialog();
        if (index != -1 && m_producerRoster.ConnectProducer(index))
            TakeRosterProducer();
    }
    if (m_pImageConsumer == NULL) {
        // The name sits in a writable array because GetImageConsumer takes a non-const char
        // pointer; this consumer is the fallback only when none is set.
        char displayOutput[] = "DisplayOutput";
        if (CQnImageConsumer* consumer = m_consumerRoster.GetImageConsumer(displayOutput)) {
            m_pImageConsumer = consumer;
            m_bConsumerBorrowed = true;
        }
    }
}

// This order must stay the same as the reads in LoadConfig.
bool CQnVantor::SaveConfig(CArchive& ar) {
    m_inputQueue.SaveConfig(ar);
    m_outputQueue.SaveConfig(ar);
    m_producerRoster.SaveConfig(ar);
    m_consumerRoster.SaveConfig(ar);
    m_pipelineControlDlg.SaveState(ar);
    return true;
}

// received goes to both rosters and the editor to gather the libraries a profile names; it may be
// NULL.
bool CQnVantor::LoadConfig(CArchive& ar, CQnReceivedLibraries* received) {
    bool producerRead = false;
    bool consumerRead = false;
    try {
        m_inputQueue.LoadConfig(ar);
        m_outputQueue.LoadConfig(ar);
        // The roster deletes its connected producer and every consumer
        // library as it reloads.
        DropBorrowedProducer();
        m_producerRoster.LoadConfig(ar, received);
        producerRead = true;
        DropBorrowedConsumer();
        m_consumerRoster.LoadConfig(ar, received);
        consumerRead = true;
        m_pipelineControlDlg.LoadState(ar, received);
    } catch (CException*) {
        // A damaged profile keeps what was read; nobody is asked to choose
        // from lists that may be half read.
        if (producerRead && m_producerRoster.ImageProducer() != NULL) {
            TakeRosterProducer();
            m_pProducerWnd = NULL;
        }
        if (consumerRead && m_consumerRoster.GetImageConsumer() != NULL) {
            m_pImageConsumer = m_consumerRoster.GetImageConsumer();
            m_bConsumerBorrowed = true;
            m_pConsumerWnd = NULL;
        }
        // The exception is rethrown after the partial state is adopted, so the caller still sees
        // the load fail.
        throw;
    }

    // With no producer named in the profile, the user picks one; a cancelled dialog falls back to
    // index 0, and a failed connect leaves m_pImageProducer as DropBorrowedProducer left it.
    bool takeProducer = true;
    if (m_producerRoster.GetCurrentProducerIndex() == -1) {
        int index = m_producerRoster.SelectProducerDialog();
        if (index == -1)
            index = 0;
        takeProducer = m_producerRoster.ConnectProducer(index);
    }
    if (takeProducer) {
        TakeRosterProducer();
        m_pProducerWnd = NULL;
    }

    // The consumer follows the same rule; if index 0 does not exist either, the load still returns
    // true with the consumer left as DropBorrowedConsumer left it.
    CQnImageConsumer* consumer = m_consumerRoster.GetImageConsumer();
    if (consumer == NULL) {
        int index = m_consumerRoster.SelectImageConsumerDialog();
        if (index == -1)
            index = 0;
        consumer = m_consumerRoster.GetImageConsumer(index);
        if (consumer == NULL)
            return true;
    }
    m_pImageConsumer = consumer;
    m_bConsumerBorrowed = true;
    m_pConsumerWnd = NULL;
    return true;
}

bool CQnVantor::ShowPipelineControlDlg(CWnd* parent) {
    m_pipelineControlDlg.SetPipelineProcessorPtr(&m_pipelineProcessor);
    // The editor is modeless, and its close button is disabled only after a successful show.
    const bool shown = m_pipelineControlDlg.DoModeless(parent);
    if (shown)
        m_pipelineControlDlg.DisableCloseButton();
    return shown;
}

bool CQnVantor::BeforeRun() {
    if (m_pImageProducer == NULL || m_pImageConsumer == NULL)
        return false;
    // Each end is created on its own queue, and any failure returns false before a thread is
    // started.
    if (!m_pImageProducer->Create(m_pProducerWnd, &m_inputQueue))
        return false;
    if (!m_pImageConsumer->Create(m_pConsumerWnd, &m_outputQueue))
        return false;
    m_pipelineProcessor.SetIoQueue(&m_inputQueue, &m_outputQueue);
    return true;
}

bool CQnVantor::AfterStop() {
    m_inputQueue.RemoveAll();
    m_outputQueue.RemoveAll();
    return true;
}

bool CQnVantor::Run() {
    if (!BeforeRun())
        return false;
    // The handlers must be in place before RunAllThreads, and the chain editor's controls are
    // locked only once the threads are running.
    m_threadController.SetImageConsumerHandler(m_pImageConsumer);
    m_threadController.SetImageProducerHandler(m_pImageProducer);
    m_threadController.SetPipelineHandler(&m_pipelineProcessor);
    const bool running = m_threadController.RunAllThreads();
    if (running)
        m_pipelineControlDlg.EnableControls(FALSE);
    return running;
}

bool CQnVantor::Stop() {
    PumpOneMessage();
    // A stop request handled while another stop waits for the threads
    // leaves the queues and the editor to that first stop.
    if (!m_threadController.StopAllThreads() && Status() == 0)
        return true;
    // Both queues are emptied so frames left from this run do not reach the next one, and the
    // chain editor is unlocked.
    AfterStop();
    m_pipelineControlDlg.EnableControls(TRUE);
    return true;
}
