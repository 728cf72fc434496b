/*
 * A processor node with one input and one output pin that runs each frame through the chain held
 * in m_chain, edited by the dialog m_editor. The constructor binds the editor to the chain and
 * loads the editor's state, which the destructor saves. The chain's configuration is written into
 * the node's archive record after the base processor's fields and read back in the same order.
 */
#include "QnCadVnPipeProcessor.h"

#include "QnCadBuildInRegistry.h"
#include "QnReceivedLibraries.h"
#include "qnbase.h"

QN_CAD_BUILDIN_CLASS("VNPipeline", CQnCadVnPipeProcessor);

CQnCadVnPipeProcessor::CQnCadVnPipeProcessor() {
    Name() = "VNPipeline";
    m_description = "Provided for compatibility with Vantor ImageProcessor, the pipeline can be configured with "
                    "the config button";
    m_hasConfigDialog = true;
    SetNumberOfInputOutputPin(1, 1);
    m_viewRect.SetRect(0, 0, 42, 24);
    CRect in(0, 8, 8, 16);
    CRect out(34, 8, 42, 16);
    SetInputPinRect(0, in);
    SetOutputPinRect(0, out);

    m_chain.SetRunMutiThread(false);
    m_editor.SetPipelineProcessorPtr(&m_chain);
    // The chain is emptied after the editor's state loads, so each new node starts with no items
    // in it.
    m_editor.LoadState(nullptr);
    m_chain.RemoveAll(false);
}

CQnCadVnPipeProcessor::~CQnCadVnPipeProcessor() {
    m_editor.SaveState(nullptr);
}

bool CQnCadVnPipeProcessor::ProcessCode() {
    CDib* frame = GetDibFromInputSlot(0);
    // The chain works on the frame in place; the same pointer goes on to output slot 0.
    m_chain.Process(frame);
    SetDibToOutputSlot(0, frame);
    return true;
}

bool CQnCadVnPipeProcessor::ConfigSelf() {
    m_editor.DoModal();
    return true;
}

void CQnCadVnPipeProcessor::DrawSelf(CDC* pDC) {
    const int l = m_viewRect.left;
    const int t = m_viewRect.top;
    CRect box(l + 9, t, l + 33, t + 24);
    pDC->Rectangle(&box);
    pDC->DrawText(CString("VN"), &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    DrawIoPin(pDC, OutputPinRect(0), 0x00FF0000);
    DrawIoPin(pDC, InputPinRect(0), 0x000000FF);
}

bool CQnCadVnPipeProcessor::SaveSelf(CArchive& ar) {
    CQnCadProcessor::SaveSelf(ar);
    m_chain.SaveConfig(ar);
    return true;
}

// The record comes from a document, which may come from anyone: its chain's
// libraries load only as the document's reader admits them. Read outside a
// document, the node says itself what it did not load.
bool CQnCadVnPipeProcessor::LoadSelf(CArchive& ar) {
    CQnCadProcessor::LoadSelf(ar);
    CQnReceivedLibraries own;
    CQnReceivedLibraries* received = CQnReceivedLibraries::Current();
    try {
        m_chain.LoadConfig(ar, received != NULL ? received : &own);
    } catch (...) {
        // Missing libraries are reported before the exception goes on, as on the normal path.
        own.ReportMissing();
        throw;
    }
    own.ReportMissing();
    m_editor.RefreshAll();
    return true;
}
