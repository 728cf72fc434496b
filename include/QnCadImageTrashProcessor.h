// CQnCadImageTrashProcessor ("Trash"): deletes every frame it is given.
//
// Threads: ProcessCode on the node's thread, DrawSelf on the GUI thread.
#pragma once

#include "QnCadProcessor.h"

class AFX_EXT_CLASS CQnCadImageTrashProcessor : public CQnCadProcessor {
public:
    CQnCadImageTrashProcessor();
    ~CQnCadImageTrashProcessor() override;

    void DrawSelf(CDC* pDC) override;

protected:
    bool ProcessCode() override;
};
