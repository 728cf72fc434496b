/*
 * Builds neurons with zero state and with alpha and beta at 1. Fire evaluates the transfer
 * function on alpha times (input plus bias) and stores the raw input, beta times the result as the
 * activation, and alpha*beta times the slope as the gradient.
 */
#include "neuronkit/CNeuron.h"

#include <cmath>

CNeuron::CNeuron(int type, double bias, bool frozen)
    : m_type(type), m_activation(0.0), m_activationGradient(0.0), m_bias(bias), m_biasDelta(0.0),
      m_frozen(frozen ? TRUE : FALSE), m_alpha(1.0), m_beta(1.0), m_input(0.0), m_showAxons(FALSE),
      m_delta(0.0) {}

namespace {

double Logistic(double u) {
    return 1.0 / (1.0 + std::exp(-u));
}

} // namespace

void CNeuron::Fire(double input) {
    const double u = m_alpha * (input + m_bias.Owned());
    const double gain = m_alpha * m_beta;
    double g;
    double slope;
    switch (m_type) {
    case TANH: {
        g = std::tanh(u);
        slope = 1.0 - g * g;
        break;
    }
    case SIGMOID: {
        g = Logistic(u);
        slope = g * (1.0 - g);
        break;
    }
    // Step and sign are flat almost everywhere, so they borrow the slope of the logistic or tanh
    // curve they follow, which lets error flow back through them.
    case STEP: {
        g = u >= 0.0 ? 1.0 : 0.0;
        const double s = Logistic(u);
        slope = s * (1.0 - s);
        break;
    }
    case SIGN: {
        g = u >= 0.0 ? 1.0 : -1.0;
        const double t = std::tanh(u);
        slope = 1.0 - t * t;
        break;
    }
    default: // IDENTITY, and any unknown type
        g = u;
        slope = 1.0;
        break;
    }
    m_input.Set(input);
    m_activation.Set(m_beta * g);
    m_activationGradient.Set(gain * slope);
}
