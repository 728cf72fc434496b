// One training pair.
#pragma once

#include "C1dArray.h"

// An input vector (one value per input neuron) and the target vector the
// network should answer with (one value per output neuron).
struct SPair {
    C1dArray<double> m_input;
    C1dArray<double> m_target;
};
