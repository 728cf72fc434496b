/*
 * Runs a CMtThreadHandler on an MFC thread in place of the message loop.
 */
#include "CMtInnerWinThread.h"

CMtWorkerThread::CMtWorkerThread(CMtThreadHandler* handler, unsigned createFlags, SECURITY_ATTRIBUTES* security,
                                 unsigned stackSize)
    : m_pHandler(handler) {
    StartMfcThread(createFlags, security, stackSize);
}

CMtWorkerThread::~CMtWorkerThread() {}

// The handler's result becomes the thread's exit code.
int CMtWorkerThread::Run() { return static_cast<int>(m_pHandler->ThreadHandlerProc()); }
