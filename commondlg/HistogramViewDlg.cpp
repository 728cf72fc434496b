/*
 * Dialog that draws histograms into a frame control, either as three stacked graphs of the red,
 * green and blue counts or as one grey graph over the whole frame. Drawing goes to the frame's
 * client area through a memory DC and is serialised by m_drawLock. The frame follows the dialog's
 * size.
 */
#include "HistogramViewDlg.h"
#include "GraphDlgLayout.h"
#include "QnCommonDlgIds.h"
#include "qnbase/memorydc.h"

BEGIN_MESSAGE_MAP(CHistogramViewDlg, CQnCommonDlg)
ON_WM_SIZE()
END_MESSAGE_MAP()

CHistogramViewDlg::CHistogramViewDlg(CWnd* pParent) : CQnCommonDlg(IDD_HISTOGRAM_VIEW, pParent) {}

void CHistogramViewDlg::DoDataExchange(CDataExchange* pDX)
{
    CQnCommonDlg::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_HV_FRAME, m_frame);
}

void CHistogramViewDlg::OnSize(UINT nType, int cx, int cy)
{
    CQnCommonDlg::OnSize(nType, cx, cy);
    // Minimised or empty sizes are skipped; the frame ends 10 pixels short of the right and bottom
    // edges.
    if (cx > 0 && cy > 0)
        qncommondlg::StretchToEdges(m_frame, *this, cx, cy, 10, false);
}

void CHistogramViewDlg::Draw(CDib* pDib)
{
    // The DIB is wrapped so its RGB histogram can be read.
    CDibImage image(pDib);
    DrawRgb(image.GetRgbHistogramArray());
}

void CHistogramViewDlg::Draw(CDibImage* pImage) { DrawRgb(pImage->GetRgbHistogramArray()); }

void CHistogramViewDlg::DrawRgb(SRgbHistogram* pHistogram)
{
    // Nothing is drawn without histogram data or before the frame has a window.
    if (!pHistogram || !m_frame.GetSafeHwnd())
        return;
    std::lock_guard<std::mutex> lock(m_drawLock);
    CClientDC dc(&m_frame);
    CRect rect;
    m_frame.GetClientRect(&rect);
    // Each band takes a third of the height: 300 pixels give bands of 100.
    const int band = rect.Height() / 3;
    CMemoryDC memDC(&dc, &rect);

    CRect bandRect(rect.left, rect.top, rect.right, rect.top + band);
    // The graph is created with the red data; green and blue reuse it by moving its rectangle down
    // one band and replacing its data.
    m_colorGraph.SetBkColor(0);
    // COLORREF order is 0x00BBGGRR, so these lines are red, green and blue in turn.
    m_colorGraph.m_lineColor = 0x0000FF;
    m_colorGraph.Create(256, bandRect, pHistogram->red);
    m_colorGraph.Draw(&memDC);

    bandRect.OffsetRect(0, band);
    m_colorGraph.SetDrawingRect(bandRect, false);
    m_colorGraph.m_lineColor = 0x00FF00;
    m_colorGraph.SetData(pHistogram->green, 256, true);
    m_colorGraph.Draw(&memDC);

    bandRect.OffsetRect(0, band);
    m_colorGraph.SetDrawingRect(bandRect, false);
    m_colorGraph.m_lineColor = 0xFF0000;
    m_colorGraph.SetData(pHistogram->blue, 256, true);
    m_colorGraph.Draw(&memDC);
}

void CHistogramViewDlg::DrawGrayScale(int* pCounts)
{
    if (!pCounts || !m_frame.GetSafeHwnd())
        return;
    std::lock_guard<std::mutex> lock(m_drawLock);
    CClientDC dc(&m_frame);
    CRect rect;
    m_frame.GetClientRect(&rect);
    CMemoryDC memDC(&dc, &rect);
    m_grayGraph.Create(256, rect, pCounts);
    m_grayGraph.SetBkColor(0);
    m_grayGraph.m_lineColor = 0xFFFFFF;
    m_grayGraph.Draw(&memDC);
}
