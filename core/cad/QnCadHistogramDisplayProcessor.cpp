/*
 * Draws a histogram of each frame that passes and sends the same frame on. Mode 0 draws red, green
 * and blue in three stacked bands; any other mode draws a single luminosity graph. ProcessCode
 * draws straight onto the view window from the node's thread with m_graph, then copies what it
 * drew under m_shownLock. DrawSelf, on the GUI thread, redraws from that copy with a graph of its
 * own, so a repaint shows the last histogram without reading any frame. ResizeViewRect keeps the
 * pins and resize handle placed on the mouse-resizable view.
 */
#include "QnCadHistogramDisplayProcessor.h"

#include "ListSelectorDlg.h"
#include "QnCadBuildInRegistry.h"
#include "QnCadDisplayFrame.h"
#include "ShareClientDC.h"
#include "qnbase.h"

#include <algorithm>
#include <cstdio>

QN_CAD_BUILDIN_CLASS("HistogramDisplay", CQnCadHistogramDisplayProcessor);

CQnCadHistogramDisplayProcessor::CQnCadHistogramDisplayProcessor() : m_mode(0) {
    Name() = "HistogramDisplay";
    m_description = "Display the Histogram of the input image";
    m_hasConfigDialog = true;
    SetNumberOfInputOutputPin(1, 1);
    m_viewRect = QnCadDisplayViewRect();
    ResizeViewRect(m_viewRect);
}

CQnCadHistogramDisplayProcessor::~CQnCadHistogramDisplayProcessor() {}

namespace {

// The luminosity over the whole picture (gray set), or red, green and blue
// in three bands, each on black.
void DrawHistogram(CDC* dc, CHistogramGraph& graph, const CRect& picture, const int* gray,
                   const SRgbHistogram* rgb) {
    graph.SetBkColor(0);
    if (gray != nullptr) {
        graph.m_lineColor = 0x00FFFFFF;
        graph.Create(256, picture, gray);
        graph.Draw(dc);
        return;
    }
    // Each band is a third of the picture's height, rounded down: a 100-pixel picture gives three
    // 33-pixel bands and leaves one row unused at the bottom.
    const int h = picture.Height() / 3;
    CRect band(picture.left, picture.top, picture.right, picture.top + h);
    graph.m_lineColor = 0x000000FF;
    // Create sets up the first band; the other two only move the drawing rect and swap the data.
    graph.Create(256, band, rgb->red);
    graph.Draw(dc);
    band.OffsetRect(0, h);
    graph.SetDrawingRect(band, false);
    graph.m_lineColor = 0x0000FF00;
    graph.SetData(rgb->green, 256, true);
    graph.Draw(dc);
    band.OffsetRect(0, h);
    graph.SetDrawingRect(band, false);
    graph.m_lineColor = 0x00FF0000;
    graph.SetData(rgb->blue, 256, true);
    graph.Draw(dc);
}

} // namespace

bool CQnCadHistogramDisplayProcessor::ProcessCode() {
    CDib* frame = GetDibFromInputSlot(0);
    // Without a view window nothing is drawn or recorded, but the frame still goes out below.
    if (m_pWndView == NULL) {
        fprintf(stderr, "CQnCadHistogramDisplayProcessor::ProcessCode() m_pWndView is NULL\n");
    } else {
        CDibImage image(frame);
        const bool gray = m_mode.load(std::memory_order_relaxed) != 0;
        // Only the current mode's array is fetched. The other pointer stays null, and
        // DrawHistogram picks its layout from which one is null.
        const int* grayData = gray ? image.GetGrayHistogramArray() : nullptr;
        const SRgbHistogram* rgb = gray ? nullptr : image.GetRgbHistogramArray();
        {
            CRect picture = QnCadDisplayPictureRect(m_viewRect, 12);
            RecalcDrawingRect(picture);
            CShareClientDC dc(m_pWndView);
            DrawHistogram(&dc, m_graph, picture, grayData, rgb);
        }
        std::lock_guard<std::mutex> lock(m_shownLock);
        m_shown = gray ? eShownGray : eShownRgb;
        // All 256 entries are copied, so DrawSelf only reads arrays this node owns.
        if (gray)
            std::copy(grayData, grayData + 256, m_shownGray);
        else
            m_shownRgb = *rgb;
    }
    SetDibToOutputSlot(0, frame);
    return true;
}

void CQnCadHistogramDisplayProcessor::DrawSelf(CDC* pDC) {
    QnCadDrawDisplayFrame(pDC, m_viewRect, m_resizeHandleRect, "Histogram");
    {
        // Its own graph: the node's thread may be drawing with m_graph.
        std::lock_guard<std::mutex> lock(m_shownLock);
        // Until ProcessCode has recorded a histogram, only the frame and the pins are drawn.
        if (m_shown != eShownNone) {
            CHistogramGraph graph;
            DrawHistogram(pDC, graph, QnCadDisplayPictureRect(m_viewRect, 12),
                          m_shown == eShownGray ? m_shownGray : nullptr, &m_shownRgb);
        }
    }
    DrawIoPin(pDC, InputPinRect(0), 0x000000C8);
    DrawIoPin(pDC, OutputPinRect(0), 0x00C80000);
}

bool CQnCadHistogramDisplayProcessor::SaveSelf(CArchive& ar) {
    CQnCadProcessor::SaveSelf(ar);
    // The mode follows the base record, in the same order LoadSelf reads it back.
    ar << m_mode.load(std::memory_order_relaxed);
    return true;
}

bool CQnCadHistogramDisplayProcessor::LoadSelf(CArchive& ar) {
    CQnCadProcessor::LoadSelf(ar);
    int mode = 0;
    ar >> mode;
    m_mode.store(mode, std::memory_order_relaxed);
    return true;
}

bool CQnCadHistogramDisplayProcessor::ConfigSelf() {
    CStringArray entries;
    entries.Add("RGB Histogram");
    entries.Add("Luminosity Histogram");
    CListSelectorDlg dlg;
    dlg.SetInfoText(CString("Please select histogram type"));
    dlg.SetListToDisplay(entries);
    // Any mode other than 0 draws the luminosity, so a loaded mode such as 5
    // opens on the entry that shows what the node does.
    dlg.m_nIndex = m_mode.load(std::memory_order_relaxed) != 0 ? 1 : 0;
    if (dlg.DoModal() == IDOK)
        m_mode.store(dlg.m_nIndex, std::memory_order_relaxed);
    return true;
}

bool CQnCadHistogramDisplayProcessor::CanMouseResizeViewRect() {
    return true;
}

void CQnCadHistogramDisplayProcessor::ResizeViewRect(CRect& rect) {
    // The pins and handle are placed relative to the new rect, so they follow a mouse resize.
    m_viewRect = rect;
    CRect in = QnCadDisplayInputRect(rect, 0);
    CRect out = QnCadDisplayOutputRect(rect);
    SetInputPinRect(0, in);
    SetOutputPinRect(0, out);
    m_resizeHandleRect = QnCadDisplayHandleRect(rect);
}
