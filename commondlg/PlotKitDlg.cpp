/*
 * Frame that draws a trace. OnSize records the new client size under a mutex, and Draw hands that
 * size to the trace once before drawing it through a memory DC. The lock keeps the size and its
 * flag consistent between the two methods.
 */
#include "PlotKitDlg.h"
#include "QnCommonDlgIds.h"
#include "qnbase/memorydc.h"

BEGIN_MESSAGE_MAP(CPlotKitDlg, CQnCommonDlg)
ON_WM_SIZE()
END_MESSAGE_MAP()

CPlotKitDlg::CPlotKitDlg(CWnd* pParent) : CQnCommonDlg(IDD_PLOTKIT_FRAME, pParent)
{
    // QnCore has a template 5021 of its own (the view window).
    SetTemplateModule("qncommondlg");
}

void CPlotKitDlg::OnSize(UINT nType, int cx, int cy)
{
    CQnCommonDlg::OnSize(nType, cx, cy);
    // A minimised or zero size is ignored, so the trace keeps its last usable rectangle.
    if (cx <= 0 || cy <= 0)
        return;
    std::lock_guard<std::mutex> lock(m_sizeLock);
    m_newRect = CRect(0, 0, cx, cy);
    m_bResized = true;
}

void CPlotKitDlg::Draw()
{
    if (!HasWindow())
        return;
    {
        std::lock_guard<std::mutex> lock(m_sizeLock);
        if (m_bResized) {
            m_trace.SetDrawingRect(m_newRect, true);
            m_bResized = false;
        }
    }
    CClientDC dc(this);
    CRect rect;
    GetClientRect(&rect);
    CMemoryDC memDC(&dc, &rect);
    m_trace.Draw(&memDC);
}
