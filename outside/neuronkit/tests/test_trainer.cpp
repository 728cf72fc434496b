/*
 * Exercises CBackpropagateTrainer, whose Start trains on a thread of its own and calls OnTrainStep
 * after each sample. The tests cover stopping from the owner, from inside a callback, by a FALSE
 * return, by an exception and by destruction, as well as training cycles on the caller's thread
 * and Setup's checks. CRecordingTrainer logs each callback under a mutex and may run a hook. Gate
 * holds the worker inside a callback, and WaitUntil polls for conditions that the worker makes
 * true. Every test starts from the fixture's 3-2-2 network and three sample pairs.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "neuronkit.h"
#include "wait_until.h"

namespace {

// One OnTrainStep call: its arguments, whether m_bRunning was TRUE at that moment, and which
// thread made the call.
struct Step {
    double error;
    int cycle;
    int sample;
    int samples;
    bool running;
    std::thread::id thread;
};

// Records every callback; `hook` may block or stop the training.
class CRecordingTrainer : public CBackpropagateTrainer {
public:
    // Derived members are destroyed before the base destructor runs, so the worker must be stopped
    // here while m_steps and m_lock still exist.
    ~CRecordingTrainer() override { Stop(); }

    // The count handed to the hook is 1-based and includes this step.
    BOOL OnTrainStep(double error, int cycle, int sample, int samples) override {
        int count;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_steps.push_back(
                {error, cycle, sample, samples, m_bRunning == TRUE, std::this_thread::get_id()});
            count = static_cast<int>(m_steps.size());
        }
        // The hook runs outside m_lock, so a hook waiting at a gate or calling Stop does not block
        // Steps() or Count() on the owner's thread.
        return m_hook ? m_hook(count) : TRUE;
    }

    // Returns a copy taken under the lock, which the worker may append to at the same time.
    std::vector<Step> Steps() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_steps;
    }
    int Count() { return static_cast<int>(Steps().size()); }
    // Makes the protected StopRequested visible to hooks.
    bool StopAsked() const { return StopRequested(); }

    std::function<BOOL(int)> m_hook; // argument: number of steps so far

private:
    std::mutex m_lock;
    std::vector<Step> m_steps;
};

// A one-shot gate a callback can wait at.
class Gate {
public:
    void Open() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_open = true;
        m_changed.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(m_lock);
        // The predicate covers both spurious wakeups and an Open that came before the Wait.
        m_changed.wait(lock, [&] { return m_open; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_open = false;
};

// A 3-2-2 network with three pairs. Pair k has input 0.9 at position k and 0.1 elsewhere, and its
// target is {0.9, 0.1} for k == 1 and {0.1, 0.9} otherwise.
class TrainerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_net.Create(3, 2, 2));
        m_net.Randomize(-0.5, 0.5);
        for (int k = 0; k < 3; ++k) {
            SPair p;
            p.m_input.Resize(3);
            p.m_target.Resize(2);
            for (int i = 0; i < 3; ++i)
                p.m_input[i] = (i == k) ? 0.9 : 0.1;
            p.m_target[0] = k == 1 ? 0.9 : 0.1;
            p.m_target[1] = k == 1 ? 0.1 : 0.9;
            m_pairs.Add(p);
        }
    }

    CBackpropagateNeuralNet m_net;
    C1dArray<SPair> m_pairs;
};

} // namespace

TEST_F(TrainerTest, StartReturnsAtOnceAndCallsBackAfterEverySample) {
    // A twin trained on this thread gives the errors to expect.
    CBackpropagateNeuralNet twin;
    ASSERT_TRUE(twin.Create(3, 2, 2));
    twin.Randomize(-0.5, 0.5);
    CRecordingTrainer reference;
    ASSERT_TRUE(reference.Setup(&twin, &m_pairs));
    // The two cycles on this thread give the six errors the threaded run must match exactly, which
    // needs the twin to start from m_net's weights.
    ASSERT_TRUE(reference.TrainACycle());
    ASSERT_TRUE(reference.TrainACycle());

    Gate gate;
    CRecordingTrainer trainer;
    trainer.m_hook = [&](int) {
        gate.Wait();
        return TRUE;
    };
    ASSERT_TRUE(trainer.Setup(&m_net, &m_pairs));
    // Two cycles of three samples make six callbacks.
    trainer.SetNumberOfCycle(2);
    ASSERT_TRUE(trainer.Start());
    // The first callback is held at the gate, so Start came back on its own.
    EXPECT_EQ(trainer.m_bRunning, TRUE);
    EXPECT_FALSE(trainer.Start()) << "already training";
    EXPECT_FALSE(trainer.Setup(&m_net, &m_pairs)) << "no new set-up while training";
    // TrainACycle is refused while the worker owns the network.
    EXPECT_FALSE(trainer.TrainACycle()) << "no second trainer from another thread";
    gate.Open();
    ASSERT_TRUE(WaitUntil([&] { return !trainer.m_bRunning; }));

    const std::vector<Step> steps = trainer.Steps();
    const std::vector<Step> expected = reference.Steps();
    ASSERT_EQ(steps.size(), 6u);
    for (std::size_t k = 0; k < steps.size(); ++k) {
        // Cycles count from 1 and samples from 0, so step 4 is cycle 2, sample 1.
        EXPECT_EQ(steps[k].cycle, static_cast<int>(k / 3) + 1) << k;
        EXPECT_EQ(steps[k].sample, static_cast<int>(k % 3)) << k;
        EXPECT_EQ(steps[k].samples, 3) << k;
        EXPECT_TRUE(steps[k].running) << k;
        EXPECT_NE(steps[k].thread, std::this_thread::get_id()) << k;
        EXPECT_EQ(steps[k].error, expected[k].error) << k;
        // Training through TrainACycle does not set m_bRunning.
        EXPECT_FALSE(expected[k].running) << k;
    }
    EXPECT_EQ(m_net.HiddenOutputAxon(1, 1)->m_weight, twin.HiddenOutputAxon(1, 1)->m_weight);

    // Finished training can be started again.
    trainer.m_hook = nullptr;
    // Starting again runs two more cycles. The cycle count carries on from 2 to 4 rather than
    // restarting.
    ASSERT_TRUE(trainer.Start());
    ASSERT_TRUE(WaitUntil([&] { return !trainer.m_bRunning; }));
    EXPECT_EQ(trainer.Count(), 12);
    EXPECT_EQ(trainer.Steps().back().cycle, 4);
}

TEST_F(TrainerTest, StopFromTheOwnerEndsTraining) {
    CRecordingTrainer trainer;
    ASSERT_TRUE(trainer.Setup(&m_net, &m_pairs));
    // 1 << 30 cycles never finish within the test, so only a stop ends training.
    trainer.SetNumberOfCycle(1 << 30);
    ASSERT_TRUE(trainer.Start());
    ASSERT_TRUE(WaitUntil([&] { return trainer.Count() >= 10; }));
    // Stop joins the worker, so m_bRunning is already FALSE when it returns and no callback can
    // follow.
    trainer.Stop();
    EXPECT_EQ(trainer.m_bRunning, FALSE);
    const int count = trainer.Count();
    // The thread is gone: the owner may change the network at once.
    m_net.Randomize(-0.5, 0.5);
    EXPECT_EQ(trainer.Count(), count);
    // A second Stop with no thread running must simply return.
    trainer.Stop();
}

TEST_F(TrainerTest, StopWaitsForTheCallbackRunningAtThatMoment) {
    CRecordingTrainer trainer;
    Gate inside;
    std::atomic<bool> callbackDone{false};
    trainer.m_hook = [&](int count) {
        // At the third step the hook spins until Stop has been requested, then finishes. Stop must
        // wait for this before returning.
        if (count == 3) {
            inside.Open();
            // Stay in the callback until the owner's Stop has asked.
            while (!trainer.StopAsked())
                std::this_thread::yield();
            callbackDone = true;
        }
        return TRUE;
    };
    ASSERT_TRUE(trainer.Setup(&m_net, &m_pairs));
    trainer.SetNumberOfCycle(1 << 30);
    ASSERT_TRUE(trainer.Start());
    inside.Wait();
    trainer.Stop();
    EXPECT_TRUE(callbackDone) << "Stop returned while a callback still ran";
    // The worker checks for a stop after each callback, so no fourth step begins.
    EXPECT_EQ(trainer.Count(), 3) << "no callback after the stop";
    EXPECT_EQ(trainer.m_bRunning, FALSE);
}

TEST_F(TrainerTest, StopFromInsideACallback) {
    CRecordingTrainer trainer;
    trainer.m_hook = [&](int count) {
        // Stop is called on the worker's own thread here, where joining would wait on itself.
        if (count == 5)
            trainer.Stop(); // must not wait for its own thread
        return TRUE;
    };
    ASSERT_TRUE(trainer.Setup(&m_net, &m_pairs));
    trainer.SetNumberOfCycle(1 << 30);
    ASSERT_TRUE(trainer.Start());
    ASSERT_TRUE(WaitUntil([&] { return !trainer.m_bRunning; }));
    // Exactly five steps run: training ends right after the callback that asked for the stop.
    EXPECT_EQ(trainer.Count(), 5);
}

TEST_F(TrainerTest, FalseFromTheCallbackEndsTraining) {
    CRecordingTrainer trainer;
    // A FALSE return at the fourth callback ends training, and no further samples run.
    trainer.m_hook = [&](int count) { return count == 4 ? FALSE : TRUE; };
    ASSERT_TRUE(trainer.Setup(&m_net, &m_pairs));
    trainer.SetNumberOfCycle(100);
    ASSERT_TRUE(trainer.Start());
    ASSERT_TRUE(WaitUntil([&] { return !trainer.m_bRunning; }));
    EXPECT_EQ(trainer.Count(), 4);
}

TEST_F(TrainerTest, DestructorStopsTraining) {
    auto* trainer = new CBackpropagateTrainer;
    ASSERT_TRUE(trainer->Setup(&m_net, &m_pairs));
    trainer->SetNumberOfCycle(1 << 30);
    ASSERT_TRUE(trainer->Start());
    // A nonzero bias delta shows that the worker has already changed the network before the
    // delete.
    ASSERT_TRUE(WaitUntil([&] { return m_net.OutputNeuron(0)->m_biasDelta != 0.0; }));
    delete trainer;
    // Nothing trains any more, so the network is the owner's alone again.
    m_net.Randomize(-0.5, 0.5);
}

TEST_F(TrainerTest, CyclesOnTheCallersThread) {
    CRecordingTrainer trainer;
    ASSERT_TRUE(trainer.Setup(&m_net, &m_pairs));
    // The first cycle records steps 1-3 on this thread.
    ASSERT_TRUE(trainer.TrainACycle());
    trainer.m_hook = [&](int count) {
        if (count == 5)
            trainer.Stop(); // a stop inside a callback ends this cycle too
        return TRUE;
    };
    // The stop at step 5 (cycle 2, sample 1) ends this cycle early, and TrainACycle returns FALSE.
    EXPECT_FALSE(trainer.TrainACycle());
    trainer.m_hook = nullptr;
    EXPECT_TRUE(trainer.TrainACycle()) << "an earlier stop does not end the next cycle";
    const std::vector<Step> steps = trainer.Steps();
    // 3 + 2 + 3 = 8 steps. The stopped cycle still counts, so the full third cycle is numbered 3.
    ASSERT_EQ(steps.size(), 8u);
    EXPECT_EQ(steps[4].cycle, 2);
    EXPECT_EQ(steps[4].sample, 1);
    EXPECT_EQ(steps[7].cycle, 3);
    for (const Step& s : steps) {
        EXPECT_FALSE(s.running);
        EXPECT_EQ(s.thread, std::this_thread::get_id());
    }
}

TEST_F(TrainerTest, SetupRefusesWhatCannotBeTrained) {
    CBackpropagateTrainer trainer;
    EXPECT_FALSE(trainer.Start()) << "not set up";
    EXPECT_FALSE(trainer.TrainACycle());
    EXPECT_FALSE(trainer.Setup(nullptr, &m_pairs));
    EXPECT_FALSE(trainer.Setup(&m_net, nullptr));
    C1dArray<SPair> wrong(m_pairs);
    // Pair 1's target now has 3 values for a network with 2 outputs.
    wrong[1].m_target.Resize(3);
    EXPECT_FALSE(trainer.Setup(&m_net, &wrong));

    // Pairs refilled after Setup with the wrong sizes end the cycle.
    ASSERT_TRUE(trainer.Setup(&m_net, &m_pairs));
    // The sizes are checked again during the cycle, not only in Setup.
    m_pairs[2].m_input.Resize(4);
    EXPECT_FALSE(trainer.TrainACycle());
}

// The network view paints neurons and weights from the GUI thread while the
// trainer's thread changes them, without a lock (run under ThreadSanitizer).
TEST_F(TrainerTest, LiveValuesMayBeReadWhileTraining) {
    CRecordingTrainer trainer;
    ASSERT_TRUE(trainer.Setup(&m_net, &m_pairs));
    trainer.SetNumberOfCycle(1 << 30);
    ASSERT_TRUE(trainer.Start());
    CArray<double, double> outputs;
    double sum = 0;
    // Reads neuron values, weights and outputs with no lock until the worker has made 300 steps,
    // checking only that the reads complete and give finite numbers.
    while (trainer.Count() < 300) {
        for (int id = 0; id < m_net.m_nNeurons; ++id) {
            const CNeuron* n = m_net.m_pNeurons[id];
            sum += n->m_activation + n->m_activationGradient + n->m_bias + n->m_input;
        }
        for (int i = 0; i < 3; ++i)
            for (int h = 0; h < 2; ++h)
                sum += m_net.InputHiddenAxon(i, h)->m_weight;
        m_net.GetOutput(outputs);
        ASSERT_EQ(outputs.GetSize(), 2);
    }
    trainer.Stop();
    EXPECT_TRUE(std::isfinite(sum));
}

TEST_F(TrainerTest, AnExceptionFromACallbackEndsOnlyTheTraining) {
    CRecordingTrainer trainer;
    trainer.m_hook = [&](int count) -> BOOL {
        // The second callback throws on the worker. Training must end with m_bRunning cleared, and
        // the process must not terminate.
        if (count == 2)
            throw 7;
        return TRUE;
    };
    ASSERT_TRUE(trainer.Setup(&m_net, &m_pairs));
    trainer.SetNumberOfCycle(10);
    ASSERT_TRUE(trainer.Start());
    ASSERT_TRUE(WaitUntil([&] { return !trainer.m_bRunning; }));
    EXPECT_EQ(trainer.Count(), 2);
}
