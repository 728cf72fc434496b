// Online back-propagation on a CBackpropagateNeuralNet.
#pragma once

#include "CBackpropagateNeuralNet.h"
#include "CNeuralTrainer.h"

// Each sample is one CBackpropagateNeuralNet::Learn step with the trainer's
// learning rate and momentum, pairs in their order. Contracts as
// CNeuralTrainer.
class CBackpropagateTrainer : public CNeuralTrainer {
public:
    CBackpropagateTrainer();
    ~CBackpropagateTrainer() override;

    // Also false when `net` is not a CBackpropagateNeuralNet or a pair does
    // not match its input and output counts.
    bool Setup(CNeuralNet* net, C1dArray<SPair>* pairs);

    BOOL TrainACycle() override;
};
