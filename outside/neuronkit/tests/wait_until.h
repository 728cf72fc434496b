// Waiting on a condition another thread makes true.
#pragma once

#include <chrono>
#include <thread>

// Polls `done` until it holds or `limit` passes; true when it held. The
// limit only keeps a broken build from hanging, it is never the expectation.
template <class Predicate>
bool WaitUntil(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}
