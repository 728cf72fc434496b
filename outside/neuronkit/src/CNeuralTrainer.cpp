#include "neuronkit/CNeuralTrainer.h"

#include <cstdio>

namespace {

// The trainer whose own thread this is, so Stop() from inside a callback
// can tell that it must not wait for itself.
thread_local const CNeuralTrainer* t_training = nullptr;

} // namespace

CNeuralTrainer::CNeuralTrainer()
    : m_learningRate(0.05), m_momentum(0.5), m_bRunning(FALSE), m_pNet(NULL), m_pPairs(NULL),
      m_nCycles(1), m_nCycle(0), m_pThread(NULL), m_stop(false) {}

CNeuralTrainer::~CNeuralTrainer() {
    Stop();
}

bool CNeuralTrainer::OnTrainingThread() const {
    return t_training == this;
}

DWORD CNeuralTrainer::ThreadHandlerProc() {
    t_training = this;
    BOOL done = FALSE;
    // An exception must not end the process from a worker thread, nor leave
    // the running flag up for ever.
    try {
        done = Algorithm();
    } catch (...) {
        std::fprintf(stderr, "CNeuralTrainer::ThreadHandlerProc: training ended by an exception\n");
    }
    t_training = nullptr;
    m_bRunning.store(FALSE);
    return done ? 0 : 1;
}

BOOL CNeuralTrainer::Algorithm() {
    for (int cycle = 0; cycle < m_nCycles.load(std::memory_order_relaxed); ++cycle)
        if (StopRequested() || !TrainACycle())
            return FALSE;
    return TRUE;
}

BOOL CNeuralTrainer::OnTrainStep(double, int, int, int) {
    return TRUE;
}

bool CNeuralTrainer::BeginCycle() {
    if (!m_pNet || !m_pPairs)
        return false;
    if (!OnTrainingThread()) {
        if (m_bRunning.load())
            return false;
        // A cycle on the caller's thread ends only by its own callbacks.
        m_stop.store(false, std::memory_order_release);
    }
    ++m_nCycle;
    return true;
}

bool CNeuralTrainer::Setup(CNeuralNet* net, C1dArray<SPair>* pairs) {
    if (!net || !pairs || m_bRunning.load())
        return false;
    m_pNet = net;
    m_pPairs = pairs;
    m_nCycle = 0;
    return true;
}

void CNeuralTrainer::SetNumberOfCycle(int cycles) {
    m_nCycles.store(cycles, std::memory_order_relaxed);
}

BOOL CNeuralTrainer::Start() {
    std::lock_guard<std::mutex> lock(m_control);
    if (m_bRunning.load() || !m_pNet || !m_pPairs)
        return FALSE;
    JoinThread();
    m_stop.store(false, std::memory_order_release);
    m_bRunning.store(TRUE);
    try {
        m_pThread = new CMtThread(this, 0, NULL, 0);
    } catch (...) {
        m_bRunning.store(FALSE);
        std::fprintf(stderr, "CNeuralTrainer::Start: no training thread could be started\n");
        return FALSE;
    }
    return TRUE;
}

void CNeuralTrainer::Stop() {
    m_stop.store(true, std::memory_order_release);
    if (OnTrainingThread())
        return;
    std::lock_guard<std::mutex> lock(m_control);
    JoinThread();
}

void CNeuralTrainer::JoinThread() {
    if (!m_pThread)
        return;
    m_pThread->Wait(INFINITE);
    delete m_pThread;
    m_pThread = NULL;
}
