// CQnCadDummyProcessor ("DummyOrNot"): a node with one input and ten outputs
// that does nothing with its frames. Exported for hosts that need a node of
// no consequence; no plug-in offers it.
#pragma once

#include "QnCadProcessor.h"

class AFX_EXT_CLASS CQnCadDummyProcessor : public CQnCadProcessor {
public:
    CQnCadDummyProcessor();
    ~CQnCadDummyProcessor() override;

protected:
    bool ProcessCode() override;
};
