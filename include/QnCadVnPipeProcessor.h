// CQnCadVnPipeProcessor ("VNPipeline"): runs an image-processor chain of the
// linear framework on every frame, synchronously on the node's thread, and
// passes the frame on. The chain is edited with its editor dialog
// (ConfigSelf). Saved tail: the chain's record.
//
// Every chain node shares the state file "QnPipelineState.ini" in the
// Windows directory: it is read when a node is made (which restores the
// chain's libraries; the items are then removed) and written when a node is
// destroyed, so the last node destroyed wins.
//
// Threads: ProcessCode on the node's thread; the rest on the GUI thread
// while the graph is stopped.
#pragma once

#include "QnCadProcessor.h"
#include "QnPipelineControlDlg.h"
#include "QnPipelineProcessor.h"

class AFX_EXT_CLASS CQnCadVnPipeProcessor : public CQnCadProcessor {
public:
    CQnCadVnPipeProcessor();
    ~CQnCadVnPipeProcessor() override;

    void DrawSelf(CDC* pDC) override;
    bool SaveSelf(CArchive& ar) override;
    // A chain that cannot be fully restored raises CArchiveException.
    bool LoadSelf(CArchive& ar) override;
    // The editor, modally.
    bool ConfigSelf() override;

    CQnPipelineProcessor& Chain() { return m_chain; }
    CQnPipelineControlDlg& Editor() { return m_editor; }

protected:
    bool ProcessCode() override;

    CQnPipelineProcessor m_chain;
    CQnPipelineControlDlg m_editor;
};
