#include "QnStopMonitor.h"

CQnStopMonitor::CQnStopMonitor() = default;

CQnStopMonitor::~CQnStopMonitor() = default;

void CQnStopMonitor::EnableStop() { m_bStopEnabled = true; }

void CQnStopMonitor::SetText(const char* text) { m_strText = text; }

void CQnStopMonitor::SetRange(int lower, int upper)
{
    m_nLower = lower;
    m_nUpper = upper;
    m_nPos = lower;
}

void CQnStopMonitor::SetStep(int step) { m_nStep = step; }

// A progress bar wraps to its lower end when a step passes the upper one.
void CQnStopMonitor::StepIt()
{
    m_nPos += m_nStep;
    if (m_nPos > m_nUpper)
        m_nPos = m_nLower + (m_nPos - m_nUpper - 1);
}

bool CQnStopMonitor::RequestStop() const { return false; }
