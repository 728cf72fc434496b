// Waiting on the GUI thread for a condition another thread makes true.
#pragma once

#include "qnmfcgui.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <functional>

// Lets Qt and the layer run until cond() holds; false after the timeout.
inline bool PumpUntil(const std::function<bool()>& cond, int timeoutMs = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}
