// CPlotKitDlg: one live scrolling trace in a resizable window without
// controls (template 5021 "Frame" of this library). Record: the base
// rectangle only.
//
// Threads: the window is the GUI thread's. The trace belongs to the owner's
// thread, which feeds it (Create, SetRange, AddData) and calls Draw() after
// each change; the GUI thread never touches it. A resize is handed over:
// the next Draw() makes the new client rectangle the trace's drawing
// rectangle (with rescale) before drawing.
#pragma once

#include "QnCommonDlg.h"
#include "SlidingGraph.h"

#include <mutex>

class AFX_EXT_CLASS CPlotKitDlg : public CQnCommonDlg {
public:
    explicit CPlotKitDlg(CWnd* pParent = nullptr);

    // Draws the trace into the client area through an off-screen DC.
    void Draw();

    CSlidingLineGraph m_trace;

protected:
    void OnSize(UINT nType, int cx, int cy);
    DECLARE_MESSAGE_MAP()

private:
    std::mutex m_sizeLock;
    CRect m_newRect;        // under m_sizeLock
    bool m_bResized = false; // under m_sizeLock
};
