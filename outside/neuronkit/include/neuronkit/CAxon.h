// One weighted connection between two neurons.
#pragma once

#include "CRelaxed.h"

// The weight comes first. It is written by the training thread while the
// GUI may read it (see CRelaxed); m_delta, the last change of the weight
// that momentum carries into the next one, belongs to whoever trains.
class CAxon {
public:
    CRelaxed<double> m_weight;
    double m_delta = 0.0;
};
