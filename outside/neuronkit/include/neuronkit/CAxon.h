// One weighted connection between two neurons.
#pragma once

#include "CRelaxed.h"

// The weight comes first (and is all there is): it is written by the
// training thread while the GUI may read it (see CRelaxed). The last change
// of each weight, which momentum carries into the next, is kept by the
// network beside its axons (CBackpropagateNeuralNet::InputHiddenDelta), so
// the forward pass walks densely packed weights.
class CAxon {
public:
    CRelaxed<double> m_weight;
};
static_assert(sizeof(CAxon) == sizeof(double));
