// Helpers shared by the layer's tests.
#pragma once

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

// A kernel-object name no other test or process uses.
inline std::string UniqueName(const char* what)
{
    static std::atomic<int> counter{0};
    return std::string("qnwin-test-") + what + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

// Polls a condition until it holds; fails the test after a generous bound.
template <class Pred>
void WaitUntil(Pred pred, std::chrono::milliseconds bound = std::chrono::seconds(20))
{
    auto end = std::chrono::steady_clock::now() + bound;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) {
            ADD_FAILURE() << "condition not reached in time";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
