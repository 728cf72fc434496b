#include "QnThreadArray.h"

#include "QnCoreUtil.h"
#include "QnStopBell.h"
#include "ProgressMonitorDlg.h"
#include "qnmfcgui/guipost.h"

#include <memory>

#include <atomic>
#include <new>

namespace {

// A thread counts as stopped once it has ended, not when its handler's
// running flag is down: a thread that has not reached its loop yet has the
// flag down too.
bool ThreadEnded(CMtThread* thread) { return thread == NULL || thread->Wait(0) == WAIT_OBJECT_0; }

} // namespace

CQnThreadArray::CQnThreadArray() : m_nStopFlag(0), m_bRunning(false), m_bStopping(false) {}

CQnThreadArray::~CQnThreadArray()
{
    if (m_bRunning)
        Stop();
    m_handlers.RemoveAll();
}

bool CQnThreadArray::Add(CQnThreadHandler* handler)
{
    if (m_bRunning) {
        AfxMessageBox("trying to add new CQnThreadHandler\nwhile CQnThreadArray is running", MB_OK);
        return false;
    }
    if (handler != NULL)
        handler->SetStopFlag(&m_nStopFlag);
    m_handlers.Add(handler);
    return true;
}

void CQnThreadArray::SetSize(int size)
{
    if (m_bRunning) {
        AfxMessageBox("trying to size new size\nwhile CQnThreadArray is running", MB_OK);
        return;
    }
    m_handlers.RemoveAll();
    if (size > 0)
        m_handlers.SetSize(size);
}

bool CQnThreadArray::SetAt(int index, CQnThreadHandler* handler)
{
    if (m_bRunning) {
        AfxMessageBox("trying to SetAt\nwhile CQnThreadArray is running", MB_OK);
        return false;
    }
    if (index < 0 || index >= m_handlers.GetSize())
        return false;
    m_handlers[index] = handler;
    return true;
}

CQnThreadHandler* CQnThreadArray::GetAt(int index)
{
    if (index < 0 || index >= m_handlers.GetSize())
        return NULL;
    return m_handlers[index];
}

int CQnThreadArray::GetSize() { return static_cast<int>(m_handlers.GetSize()); }

void CQnThreadArray::Clear()
{
    if (m_bRunning) {
        AfxMessageBox("trying to Clear threads\nwhile CQnThreadArray is running", MB_OK);
        return;
    }
    m_handlers.RemoveAll();
}

bool CQnThreadArray::Run()
{
    if (m_bRunning)
        return true;
    const int count = GetSize();
    if (count == 0)
        return false;
    QnStoreStopFlag(m_nStopFlag, 0);

    for (int i = 0; i < count; ++i) {
        CQnThreadHandler* handler = m_handlers[i];
        if (handler == NULL || handler->BeforeRun())
            continue;
        MessageBoxPrintf("Thread Handler %s.BeforeRun()\nreturns false", (LPCTSTR)handler->Name());
        for (int j = 0; j < i; ++j)
            if (m_handlers[j] != NULL)
                m_handlers[j]->AfterStop();
        return false;
    }

    m_threads.RemoveAll();
    m_threads.SetSize(count);
    for (int i = 0; i < count; ++i) {
        CQnThreadHandler* handler = m_handlers[i];
        if (handler == NULL)
            continue;
        handler->SetStopFlag(&m_nStopFlag);
        try {
            CMtThread* thread = new CMtThread(handler, CREATE_SUSPENDED, NULL, 0);
            m_threads[i] = thread;
            thread->SetPriority(handler->GetRunPriority());
        } catch (const std::bad_alloc&) {
            MessageBoxPrintf("Fail to create thread %s\nCQnThreadArray::Run()", (LPCTSTR)handler->Name());
        } catch (unsigned long) {
            // The system could not start the thread: undo the whole run so
            // no thread is left reading the flag and every handler that
            // agreed to run gets its AfterStop.
            MessageBoxPrintf("Fail to create thread %s\nCQnThreadArray::Run()", (LPCTSTR)handler->Name());
            QnStoreStopFlag(m_nStopFlag, 1);
            ResumeThreads();
            WaitForThreads([] {});
            for (int j = 0; j < count; ++j)
                if (m_handlers[j] != NULL)
                    m_handlers[j]->AfterStop();
            DeleteThreads();
            return false;
        }
    }
    ResumeThreads();
    m_bRunning = true;
    return true;
}

// The threads are made suspended and let go together once all exist: the
// thread making them shares the processors with every handler already let
// go, so among hundreds of running nodes each new thread took longer, and
// the start grew with the square of the graph's size.
void CQnThreadArray::ResumeThreads()
{
    for (int i = 0; i < m_threads.GetSize(); ++i)
        if (m_threads[i] != NULL)
            m_threads[i]->Resume();
}

bool CQnThreadArray::Stop()
{
    // A stop request dispatched by our own poll below must not run the
    // whole stop again: the outer call finishes it, and AfterStop runs once.
    if (!m_bRunning || m_bStopping)
        return false;
    m_bStopping = true;
    QnStoreStopFlag(m_nStopFlag, 1);

    if (!QnIsGuiThread() && QnHasGui()) {
        StopFromWorker();
        return true;
    }
    CProgressMonitorDlg monitor(NULL);
    monitor.Show();
    monitor.SetInfoText("Waiting for ThreadArray to stop");
    monitor.SetRange(0, 90, 1);
    PumpOneMessage();

    WaitForThreads([&monitor] { monitor.StepIt(); });

    FinishStop();
    if (monitor.GetSafeHwnd() != NULL)
        monitor.DestroyWindow();
    return true;
}

// A worker (a Pervasive chain's own thread) cannot make windows: the
// monitor belongs to the GUI thread, which makes, steps and destroys it in
// calls posted in that order. The worker never waits for them, so a GUI
// thread that is busy elsewhere only delays the window, never the stop.
void CQnThreadArray::StopFromWorker()
{
    struct Shared {
        std::unique_ptr<CProgressMonitorDlg> monitor;
    };
    auto shared = std::make_shared<Shared>();
    QnPostToGuiThread([shared] {
        shared->monitor = std::make_unique<CProgressMonitorDlg>(nullptr);
        shared->monitor->Show();
        shared->monitor->SetInfoText("Waiting for ThreadArray to stop");
        shared->monitor->SetRange(0, 90, 1);
    });
    // The bar alone: StepIt would also pump, inside the GUI thread's pump.
    WaitForThreads([shared] {
        QnPostToGuiThread([shared] {
            if (shared->monitor && shared->monitor->m_ctlProgress.GetSafeHwnd() != NULL)
                shared->monitor->m_ctlProgress.StepIt();
        });
    });
    FinishStop();
    QnPostToGuiThread([shared] {
        if (shared->monitor && shared->monitor->GetSafeHwnd() != NULL)
            shared->monitor->DestroyWindow();
        shared->monitor.reset();
    });
}

void CQnThreadArray::FinishStop()
{
    for (int i = 0; i < m_handlers.GetSize(); ++i)
        if (m_handlers[i] != NULL)
            m_handlers[i]->AfterStop();
    DeleteThreads();
    m_bRunning = false;
    m_bStopping = false;
}

// One pass looks at every handler in order, waiting up to 100 ms on its
// thread (less when the thread ends meanwhile) and dispatching one message.
void CQnThreadArray::WaitForThreads(const std::function<void()>& step)
{
    for (;;) {
        int stopped = 0;
        for (int i = 0; i < m_threads.GetSize(); ++i) {
            CMtThread* thread = m_threads[i];
            if (thread != NULL)
                thread->Wait(100);
            PumpOneMessage();
            if (ThreadEnded(thread))
                ++stopped;
        }
        if (stopped == m_threads.GetSize())
            return;
        step();
    }
}

void CQnThreadArray::DeleteThreads()
{
    for (int i = 0; i < m_threads.GetSize(); ++i)
        delete m_threads[i];
    m_threads.RemoveAll();
}

void CQnThreadArray::Kill(int index)
{
    if (!m_bRunning || index < 0 || index >= m_threads.GetSize() || m_threads[index] == NULL)
        return;
    m_threads[index]->Terminate(1);
}

void CQnThreadArray::KillAll()
{
    for (int i = 0; i < GetSize(); ++i)
        Kill(i);
}

void CQnThreadArray::SetPriority(int index, int priority)
{
    if (index < 0 || index >= GetSize())
        return;
    if (m_handlers[index] != NULL)
        m_handlers[index]->SetRunPriority(priority);
    if (m_bRunning && index < m_threads.GetSize() && m_threads[index] != NULL)
        m_threads[index]->SetPriority(priority);
}

void CQnThreadArray::SetPriorityAll(int priority)
{
    for (int i = 0; i < GetSize(); ++i)
        SetPriority(i, priority);
}

int CQnThreadArray::GetPriority(int index)
{
    if (index < 0 || index >= GetSize())
        return -1;
    if (m_bRunning && index < m_threads.GetSize() && m_threads[index] != NULL)
        return m_threads[index]->GetPriority();
    return m_handlers[index] != NULL ? m_handlers[index]->GetRunPriority() : -1;
}
