/*
 * Base for work that runs on one thread. ThreadHandlerProc checks that a runner has set a stop
 * flag, raises the running flag, and runs QnProc under QnGuarded and a catch-all. On a crash it
 * posts WM_STOP_PIPELINE to a window found by its title and to its own window, then tells the
 * user. The stop flag is an int owned by the runner, and RequestStop reads it relaxed. The
 * BeforeRun and AfterStop hooks default to success.
 */
#include "QnThreadHandler.h"

#include "QnCoreUtil.h"

namespace {

// atomic_ref lets a plain int shared between threads be read without a data race, matching the
// store in QnStoreStopFlag.
int LoadStopFlag(int* flag) { return std::atomic_ref<int>(*flag).load(std::memory_order_relaxed); }

} // namespace

CQnThreadHandler::CQnThreadHandler()
    : m_pStopFlag(NULL), m_bRunning(false), m_nIdNumber(-1), m_pWnd(NULL), m_nRunPriority(0)
{
}

// The atomic running flag is copied through a load because atomics cannot be copied; the copy
// points at the same stop flag.
CQnThreadHandler::CQnThreadHandler(const CQnThreadHandler& other)
    : CMtThreadHandler(other),
      m_pStopFlag(other.m_pStopFlag),
      m_bRunning(other.m_bRunning.load(std::memory_order_relaxed)),
      m_strName(other.m_strName),
      m_strDllName(other.m_strDllName),
      m_nIdNumber(other.m_nIdNumber),
      m_pWnd(other.m_pWnd),
      m_nRunPriority(other.m_nRunPriority)
{
}

CQnThreadHandler& CQnThreadHandler::operator=(const CQnThreadHandler& other)
{
    if (this != &other) {
        m_pStopFlag = other.m_pStopFlag;
        m_bRunning.store(other.m_bRunning.load(std::memory_order_relaxed), std::memory_order_relaxed);
        m_strName = other.m_strName;
        m_strDllName = other.m_strDllName;
        m_nIdNumber = other.m_nIdNumber;
        m_pWnd = other.m_pWnd;
        m_nRunPriority = other.m_nRunPriority;
    }
    return *this;
}

CQnThreadHandler::~CQnThreadHandler() = default;

DWORD CQnThreadHandler::ThreadHandlerProc()
{
    // With no flag the handler could never be told to stop, so QnProc is not run and the thread
    // ends with 0.
    if (m_pStopFlag == NULL) {
        MessageBoxPrintf("ThreadHandler %s StopFlag has not been set", (LPCTSTR)m_strName);
        return 0;
    }
    // The release store pairs with the acquire load in IsRunning.
    m_bRunning.store(true, std::memory_order_release);

    unsigned exitCode = 0;
    bool crashed = false;
    try {
        DWORD faultCode = 0;
        // A false result from QnGuarded, or any C++ exception, counts as a crash; exitCode then
        // keeps its 0.
        if (!QnGuarded([&] { exitCode = QnProc(); }, &faultCode))
            crashed = true;
    } catch (...) {
        crashed = true;
    }

    if (crashed) {
        HWND viewer = FindWindow(NULL, "QnVantor");
        if (viewer != NULL)
            ::PostMessage(viewer, WM_STOP_PIPELINE, 0, 0);
        if (m_pWnd != NULL)
            ::PostMessage(m_pWnd->GetSafeHwnd(), WM_STOP_PIPELINE, 0, 0);
        // Lets one pending message be handled before the modal box blocks this thread.
        PumpOneMessage();
        MessageBoxPrintf("%s thread crashed,\nProcessing will stop", (LPCTSTR)m_strName);
    }

    // Lowered on every path that ran QnProc, crashed or not.
    m_bRunning.store(false, std::memory_order_release);
    return exitCode;
}

bool CQnThreadHandler::BeforeRun() { return true; }

bool CQnThreadHandler::AfterStop() { return true; }

bool CQnThreadHandler::SetConfigBuffer(void*, unsigned) { return true; }

int CQnThreadHandler::ExceptionFilter(DWORD, EXCEPTION_POINTERS*) { return 1; }

unsigned CQnThreadHandler::TerminateHandler(DWORD code) { return code; }

void CQnThreadHandler::SetStopFlag(int* flag) { m_pStopFlag = flag; }

// Only the value 1 means stop; with no flag set, stop is never requested.
bool CQnThreadHandler::RequestStop() { return m_pStopFlag != NULL && LoadStopFlag(m_pStopFlag) == 1; }

bool CQnThreadHandler::IsRunning() const { return m_bRunning.load(std::memory_order_acquire); }

CString& CQnThreadHandler::Name() { return m_strName; }

CString& CQnThreadHandler::DllName() { return m_strDllName; }

int& CQnThreadHandler::IdNumber() { return m_nIdNumber; }

void CQnThreadHandler::SetWnd(CWnd* window) { m_pWnd = window; }

void CQnThreadHandler::SetRunPriority(int priority) { m_nRunPriority = priority; }

int CQnThreadHandler::GetRunPriority() const { return m_nRunPriority; }
