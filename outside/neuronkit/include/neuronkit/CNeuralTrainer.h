// Base of the trainers: runs training cycles on its own ThreadKit thread or
// on the caller's, and reports after every sample.
#pragma once

#include <atomic>
#include <mutex>

#include "C1dArray.h"
#include "CNeuralNet.h"
#include "MtThread.h"
#include "SPair.h"

// Training on the trainer's own thread: Setup, SetNumberOfCycle, then
// Start(), which returns at once; the thread runs Algorithm(), which calls
// TrainACycle() for each cycle. A cycle walks the pairs in order and calls
// OnTrainStep after every pair, on whichever thread trains: a FALSE result,
// or a Stop(), ends the training after that sample.
//
// Threads:
// - Setup, SetNumberOfCycle, Start, Stop and the destructor belong to the
//   owner's thread; Stop() may also be called from inside OnTrainStep.
// - Stop() from the owner's thread waits until the training thread has
//   ended, a callback running at that moment included; so OnTrainStep must
//   never wait for the owner's thread. Called from inside OnTrainStep it only
//   asks the training to end and returns at once.
// - The destructor stops the training too, but by then a derived class is
//   already gone: a class that overrides OnTrainStep calls Stop() in its own
//   destructor.
// - m_bRunning is 1 from Start() until the own thread has finished its last
//   callback; while it is 1, nothing but the training thread may change the
//   network or the pairs.
// - m_learningRate and m_momentum are read by the training thread; set them
//   before Start().
class CNeuralTrainer : public CMtThreadHandler {
public:
    CNeuralTrainer();
    ~CNeuralTrainer() override;

    CNeuralTrainer(const CNeuralTrainer&) = delete;
    CNeuralTrainer& operator=(const CNeuralTrainer&) = delete;

    // Body of the own thread: Algorithm(), then m_bRunning becomes 0.
    DWORD ThreadHandlerProc() override;
    // All cycles, until they are done or the training is stopped; TRUE
    // when every cycle ran to its end.
    virtual BOOL Algorithm();
    // One pass over all pairs on the calling thread; TRUE when it ran to its
    // end. Refused (FALSE) from another thread while the own thread trains.
    virtual BOOL TrainACycle() = 0;
    // After every sample: the sample's error, the cycle's number (counted
    // from 1 since Setup), the pair's index in the set and the number of
    // pairs. TRUE continues.
    virtual BOOL OnTrainStep(double error, int cycle, int sample, int samples);

    // The network and the pairs to train on (neither owned; both must live
    // while training). False, and nothing kept, while training runs or when
    // either is NULL.
    bool Setup(CNeuralNet* net, C1dArray<SPair>* pairs);
    void SetNumberOfCycle(int cycles);
    // FALSE when already training, not set up, or no thread could be started.
    BOOL Start();
    void Stop();

    double m_learningRate;
    double m_momentum;
    std::atomic<BOOL> m_bRunning;

protected:
    // Called by TrainACycle first: counts the cycle; false when the cycle
    // must not run (see TrainACycle).
    bool BeginCycle();
    bool StopRequested() const { return m_stop.load(std::memory_order_acquire); }
    bool OnTrainingThread() const;

    CNeuralNet* m_pNet;
    C1dArray<SPair>* m_pPairs;
    std::atomic<int> m_nCycles; // cycles a Start() runs; may change while it runs
    int m_nCycle;               // cycles begun since Setup

private:
    void JoinThread();

    std::mutex m_control; // the owner's Start, Stop and destructor
    CMtThread* m_pThread;
    std::atomic<bool> m_stop;
};
