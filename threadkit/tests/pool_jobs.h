// Jobs for the pool tests: each records the thread it ran on and may block
// until the test opens its gate.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "ThreadKit.h"
#include "stdout_capture.h"

class RecordingJob : public CMtThreadHandler {
public:
    explicit RecordingJob(CMtEvent* gate = nullptr) : m_gate(gate) {}

    DWORD ThreadHandlerProc() override {
        m_started.store(true);
        if (m_gate != nullptr)
            m_gate->Wait(INFINITE);
        m_thread.store(GetCurrentThreadId());
        m_finished.store(true);
        return 0;
    }

    std::string RanOn() const { return TracePrefix(m_thread.load()); }

    CMtEvent* m_gate;
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_finished{false};
    std::atomic<DWORD> m_thread{0};
};
