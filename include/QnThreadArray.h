// CQnThreadArray: starts any number of thread handlers, one CMtThread each,
// all sharing the array's stop flag, and stops them cooperatively.
//
// Threads: Run, Stop and every mutator belong to one controlling thread
// (the GUI thread in the programs); the array is not locked. Stop polls the
// threads every 100 ms and dispatches one message of the calling thread per
// poll, so commands that arrive meanwhile run inside Stop on that thread.
// When the controlling thread is not the GUI thread (a Pervasive chain's
// own thread), Stop's progress monitor is made and removed on the GUI
// thread through posted calls, and shows once the GUI thread pumps.
//
// Ownership: the handlers are not owned. The thread objects are owned from
// Run to the end of Stop, one entry per handler (null where none started).
// Destroying a running array stops it first.
#pragma once

#include <functional>

#include "MtThread.h"
#include "QnThreadHandler.h"
#include "qnmfcgui.h"

class CProgressMonitorDlg;

class AFX_EXT_CLASS CQnThreadArray {
public:
    CQnThreadArray();
    virtual ~CQnThreadArray();

    CQnThreadArray(const CQnThreadArray&) = delete;
    CQnThreadArray& operator=(const CQnThreadArray&) = delete;

    // The mutators are refused with a message while the array runs.
    bool Add(CQnThreadHandler* handler);
    void SetSize(int size);
    bool SetAt(int index, CQnThreadHandler* handler);
    CQnThreadHandler* GetAt(int index);
    int GetSize();
    void Clear();

    // BeforeRun on every handler, then one thread each. True when running.
    bool Run();
    // Stop flag 1, waits for every thread to end, AfterStop on every handler.
    // False when the array was not running, and for a Stop called while
    // another Stop of this array waits (its poll dispatches messages): that
    // one finishes the stop.
    bool Stop();

    void Kill(int index);
    void KillAll();
    void SetPriority(int index, int priority);
    void SetPriorityAll(int priority);
    int GetPriority(int index);

private:
    // Waits until every started thread has ended (100 ms polls, pumping);
    // `monitor` may be null.
    // step runs after each pass that found a thread still running.
    void WaitForThreads(const std::function<void()>& step);
    void ResumeThreads();
    void StopFromWorker();
    void FinishStop();
    void DeleteThreads();

    CArray<CMtThread*, CMtThread*> m_threads;
    CArray<CQnThreadHandler*, CQnThreadHandler*> m_handlers;
    int m_nStopFlag;
    bool m_bRunning;
    // Set while Stop waits, so a nested Stop returns at once.
    bool m_bStopping;
};

// How many more threads this process can start now: the machine's limits on
// threads and process ids less the threads running, the user's process
// limit, and the memory available at a modest cost per thread; 0 when none.
// A graph bigger than this is refused before anything starts.
AFX_EXT_CLASS int QnThreadRoom();
// Test hook: QnThreadRoom gives `room` (-1: the machine's again).
AFX_EXT_CLASS void QnSetThreadRoomForTest(int room);
