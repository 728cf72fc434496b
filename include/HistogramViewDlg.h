// CHistogramViewDlg: an image's histogram in a resizable window (template
// 9003 "Histogram"): three colour bands, red, green and blue from the top,
// or one grey curve, drawn with bar graphs into the frame static through an
// off-screen DC. Record: the base rectangle only.
//
// Threads: the window is the GUI thread's. The Draw functions may be called
// from a processing thread while the window lives; they draw into the
// frame's surface and never wait for the GUI thread. Calls from several
// threads are taken one at a time.
#pragma once

#include "HistogramGraph.h"
#include "QnCommonDlg.h"
#include "qnbase/dibimage.h"

#include <mutex>

class AFX_EXT_CLASS CHistogramViewDlg : public CQnCommonDlg {
public:
    explicit CHistogramViewDlg(CWnd* pParent = nullptr);

    void Draw(CDib* pDib);
    void Draw(CDibImage* pImage);
    // Each band is scaled to its own channel's range.
    void DrawRgb(SRgbHistogram* pHistogram);
    // 256 counts, white bars on black over the whole frame.
    void DrawGrayScale(int* pCounts);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    // The frame keeps its top-left corner and ends 10 pixels short of the
    // right and bottom edges; a size of 0 changes nothing.
    void OnSize(UINT nType, int cx, int cy);
    DECLARE_MESSAGE_MAP()

private:
    CStatic m_frame;
    CHistogramGraph m_grayGraph;  // under m_drawLock
    CHistogramGraph m_colorGraph; // under m_drawLock
    std::mutex m_drawLock;
};
