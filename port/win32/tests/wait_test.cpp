// Waits over sets that mix named objects (always kept under the session
// lock) with unnamed events and semaphores, and the hand-over to a blocked
// wait-all as its objects are set, reset and taken in every order.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "qnwin.h"
#include "qnwin/diag.h"
#include "test_util.h"

namespace {

constexpr int kSetSize = MAXIMUM_WAIT_OBJECTS;

// A full wait set: auto-reset events, named at even positions, with two
// unnamed semaphores, a named one and an unnamed manual-reset event among
// them. Nothing is signalled at first.
struct MixedSet {
    HANDLE h[kSetSize];
    bool semaphore[kSetSize] = {};
    bool manual[kSetSize] = {};

    MixedSet()
    {
        for (int i = 0; i < kSetSize; ++i) {
            const std::string name = i % 2 == 0 ? UniqueName("mixed") : std::string();
            const char* n = name.empty() ? nullptr : name.c_str();
            if (i == 9 || i == 33 || i == 50) {
                semaphore[i] = true;
                h[i] = CreateSemaphoreA(nullptr, 0, 4, n);
            } else {
                manual[i] = i == 41;
                h[i] = CreateEventA(nullptr, manual[i], FALSE, n);
            }
        }
    }
    ~MixedSet()
    {
        for (HANDLE x : h) CloseHandle(x);
    }
    void set(int i) const
    {
        if (semaphore[i]) {
            EXPECT_TRUE(ReleaseSemaphore(h[i], 1, nullptr));
        } else {
            EXPECT_TRUE(SetEvent(h[i]));
        }
    }
};

enum class Op { Set, Reset, Pulse, Take };

struct Step {
    Op op;
    int index;
};

struct ScriptCase {
    const char* name;
    std::vector<Step> steps;  // the wait-all completes with the last step only
};

std::vector<Step> setAllBut(std::initializer_list<int> skip, bool backwards = false)
{
    std::vector<Step> steps;
    for (int k = 0; k < kSetSize; ++k) {
        int i = backwards ? kSetSize - 1 - k : k;
        bool skipped = false;
        for (int s : skip) skipped = skipped || s == i;
        if (!skipped) steps.push_back({Op::Set, i});
    }
    return steps;
}

std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class WaitAllScript : public ::testing::TestWithParam<ScriptCase> {};

// A blocked wait-all is granted under the lock by the step that completes
// it, so after every other step it must still be queued.
TEST_P(WaitAllScript, CompletesWithTheStepThatMakesEverythingAvailable)
{
    MixedSet set;
    std::atomic<DWORD> result{0xDEAD};
    std::thread waiter([&] { result = WaitForMultipleObjects(kSetSize, set.h, TRUE, 20000); });
    WaitUntil([&] { return QnWaiterCount(set.h[0]) == 1; });
    const std::vector<Step>& steps = GetParam().steps;
    for (size_t s = 0; s < steps.size(); ++s) {
        const Step& st = steps[s];
        switch (st.op) {
        case Op::Set:
            set.set(st.index);
            break;
        case Op::Reset:
            EXPECT_TRUE(ResetEvent(set.h[st.index]));
            break;
        case Op::Pulse:
            EXPECT_TRUE(PulseEvent(set.h[st.index]));
            break;
        case Op::Take:
            EXPECT_EQ(WaitForSingleObject(set.h[st.index], 0), WAIT_OBJECT_0) << "step " << s;
            break;
        }
        if (s + 1 < steps.size()) {
            ASSERT_EQ(QnWaiterCount(set.h[0]), 1) << "completed early, at step " << s;
        }
    }
    EXPECT_EQ(QnWaiterCount(set.h[0]), 0) << "not completed by the last step";
    waiter.join();
    EXPECT_EQ(result.load(), WAIT_OBJECT_0);
    // Everything was taken at once: auto-reset events and semaphores are
    // empty again, the manual-reset event stays set.
    for (int i = 0; i < kSetSize; ++i) {
        EXPECT_EQ(WaitForSingleObject(set.h[i], 0), set.manual[i] ? WAIT_OBJECT_0 : WAIT_TIMEOUT) << "object " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Orders, WaitAllScript,
    ::testing::Values(
        ScriptCase{"Forward", setAllBut({})}, ScriptCase{"Backward", setAllBut({}, true)},
        // The object that completed the set is reset again before the last
        // one arrives, named and unnamed.
        ScriptCase{"ResetAfterSet", setAllBut({31}) + std::vector<Step>{{Op::Reset, 10}, {Op::Reset, 7},
                                                                          {Op::Set, 31}, {Op::Set, 10},
                                                                          {Op::Set, 7}}},
        // Others take objects the incomplete wait-all does not hold.
        ScriptCase{"TakenMeanwhile", setAllBut({5}) + std::vector<Step>{{Op::Take, 7}, {Op::Take, 9},
                                                                          {Op::Take, 8}, {Op::Set, 5},
                                                                          {Op::Set, 9}, {Op::Set, 8},
                                                                          {Op::Set, 7}}},
        // A pulse of a missing event that is not the last leaves it missing;
        // a pulse of the last missing one completes the set.
        ScriptCase{"Pulses", setAllBut({3, 60}) + std::vector<Step>{{Op::Pulse, 3}, {Op::Set, 60},
                                                                      {Op::Pulse, 3}}},
        // A set event set again, and the manual-reset one reset and set.
        ScriptCase{"Repeats", setAllBut({0}, true) + std::vector<Step>{{Op::Set, 1}, {Op::Set, 2},
                                                                         {Op::Reset, 41}, {Op::Set, 41},
                                                                         {Op::Set, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
