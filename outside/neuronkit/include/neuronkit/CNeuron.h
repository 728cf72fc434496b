// One neuron: its transfer function and its live values.
#pragma once

#include "CRelaxed.h"
#include "qnwin.h"

// activation = beta * g(alpha * (input + bias)), with g chosen by the type:
//   IDENTITY  g(u) = u
//   TANH      g(u) = tanh(u)
//   SIGMOID   g(u) = 1 / (1 + exp(-u))
//   STEP      g(u) = 1 when u >= 0, else 0
//   SIGN      g(u) = 1 when u >= 0, else -1
// The activation gradient is d activation / d input. STEP and SIGN have no
// usable derivative (zero almost everywhere), so they train with the
// gradient of their smooth twins: STEP with SIGMOID's, SIGN with TANH's.
//
// Fields are public: the trainer program's neuron inspector reads and writes
// them while no training runs. The values training writes are CRelaxed (the
// GUI reads them during training); the others change only while idle.
class CNeuron {
public:
    enum { IDENTITY = 0, TANH = 1, SIGMOID = 2, STEP = 3, SIGN = 4, TYPE_COUNT = 5 };

    explicit CNeuron(int type = SIGMOID, double bias = 0.0, bool frozen = false);

    static bool IsValidType(int type) { return type >= 0 && type < TYPE_COUNT; }

    // Sets input, activation and activation gradient from the summed input.
    void Fire(double input);

    int m_type;
    CRelaxed<double> m_activation;
    CRelaxed<double> m_activationGradient;
    CRelaxed<double> m_bias;
    CRelaxed<double> m_biasDelta; // last change of the bias, for momentum
    BOOL m_frozen;                // training leaves its bias and incoming weights alone
    double m_alpha;               // gain on the input, 1 by default
    double m_beta;                // scale of the output, 1 by default
    CRelaxed<double> m_input;     // summed weighted input of the last pass (bias excluded)
    BOOL m_showAxons;             // drawing hint for the network view only

    // Error term of the last back-propagation step; used by the trainer alone.
    double m_delta;
};
