/*
 * Runs Qt's pending events in slices of up to 20 milliseconds until the condition holds, and gives
 * up with false once ten seconds have passed.
 */
#include "gui_pump.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>

namespace qntest {

bool PumpUntil(const std::function<bool()>& cond)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The condition is checked before any pumping, so an already true condition returns at once
    // without processing any events.
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace qntest
