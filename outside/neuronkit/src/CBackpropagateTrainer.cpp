/*
 * Trains a back-propagation network one sample at a time. Setup accepts only a network that
 * dynamic_cast takes as CBackpropagateNeuralNet and pairs that all fit its input and output
 * counts, then hands over to the base Setup, which refuses while training runs. Each TrainACycle
 * opens a cycle through BeginCycle and feeds every pair in order to Learn with the trainer's rate
 * and momentum. It reports each sample's error to OnTrainStep, and a pair that no longer fits, a
 * false callback or a stop request ends the cycle with FALSE.
 */
#include "neuronkit/CBackpropagateTrainer.h"

#include <cstdio>

CBackpropagateTrainer::CBackpropagateTrainer() = default;

CBackpropagateTrainer::~CBackpropagateTrainer() {
    Stop();
}

bool CBackpropagateTrainer::Setup(CNeuralNet* net, C1dArray<SPair>* pairs) {
    if (!net || !pairs || m_bRunning.load())
        return false;
    CBackpropagateNeuralNet* bpNet = dynamic_cast<CBackpropagateNeuralNet*>(net);
    if (!bpNet) {
        std::fprintf(stderr, "CBackpropagateTrainer::Setup: not a back-propagation network\n");
        return false;
    }
    for (int i = 0; i < pairs->GetSize(); ++i)
        if (!bpNet->Fits((*pairs)[i])) {
            std::fprintf(stderr,
                         "CBackpropagateTrainer::Setup: pair %d has %d inputs and %d targets, "
                         "the network %d and %d\n",
                         i, (*pairs)[i].m_input.GetSize(), (*pairs)[i].m_target.GetSize(),
                         bpNet->m_nInputs, bpNet->m_nOutputs);
            return false;
        }
    return CNeuralTrainer::Setup(net, pairs);
}

BOOL CBackpropagateTrainer::TrainACycle() {
    // Looked up per cycle, so a set-up through the base class works as well.
    CBackpropagateNeuralNet* net = dynamic_cast<CBackpropagateNeuralNet*>(m_pNet);
    if (!net || !BeginCycle())
        return FALSE;
    // Read after BeginCycle has counted this cycle, so callbacks see the number of the cycle in
    // progress: 1 for the first cycle after Setup.
    const int cycle = m_nCycle;
    const int samples = m_pPairs->GetSize();
    for (int sample = 0; sample < samples; ++sample) {
        const SPair& pair = (*m_pPairs)[sample];
        // The set may have been refilled since Setup.
        if (!net->Fits(pair)) {
            std::fprintf(stderr, "CBackpropagateTrainer::TrainACycle: pair %d does not fit\n",
                         sample);
            return FALSE;
        }
        const double error = net->Learn(pair, m_learningRate, m_momentum);
        if (!OnTrainStep(error, cycle, sample, samples) || StopRequested())
            return FALSE;
    }
    return TRUE;
}
