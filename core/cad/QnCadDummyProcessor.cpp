#include "QnCadDummyProcessor.h"

CQnCadDummyProcessor::CQnCadDummyProcessor() {
    Setup("DummyOrNot", "Just Dummy Processor", 1, 10);
}

CQnCadDummyProcessor::~CQnCadDummyProcessor() {}

bool CQnCadDummyProcessor::ProcessCode() {
    // Returning true makes the input frame this node's to free; leaving it
    // would lose one frame a cycle.
    m_inputSlot.ClearAll(false);
    return true;
}
