// CSplitterWnd, static form: a fixed grid of panes separated by bars the
// user drags. The splitter is the frame's AFX_IDW_PANE_FIRST child; pane
// (row, col) has id AFX_IDW_PANE_FIRST + row * 16 + col among the
// splitter's children. Widths and heights start at what CreateView or
// SetColumnInfo/SetRowInfo asked; the last column and row take what is
// left. A pane never gets narrower than its minimum while there is room.
// F6 (ID_NEXT_PANE) activates the next pane's view. GUI thread only.
#pragma once

#include "qnmfcgui/docview.h"

#include <vector>

class AFX_EXT_CLASS CSplitterWnd : public CWnd {
    DECLARE_DYNAMIC(CSplitterWnd)
public:
    CSplitterWnd();
    ~CSplitterWnd() override;

    BOOL CreateStatic(CWnd* pParentWnd, int nRows, int nCols, DWORD dwStyle = WS_CHILD | WS_VISIBLE,
                      UINT nID = AFX_IDW_PANE_FIRST);
    virtual BOOL CreateView(int row, int col, CRuntimeClass* pViewClass, SIZE sizeInit, CCreateContext* pContext);
    int GetRowCount() const { return m_nRows; }
    int GetColumnCount() const { return m_nCols; }
    CWnd* GetPane(int row, int col) const;
    int IdFromRowCol(int row, int col) const { return AFX_IDW_PANE_FIRST + row * 16 + col; }
    void SetColumnInfo(int col, int cxIdeal, int cxMin);
    void GetColumnInfo(int col, int& cxCur, int& cxMin) const;
    void SetRowInfo(int row, int cyIdeal, int cyMin);
    void GetRowInfo(int row, int& cyCur, int& cyMin) const;
    virtual void RecalcLayout();
    // The view after (or before) the active one, made active.
    virtual void ActivateNext(BOOL bPrev = FALSE);

    // Width of the bar between panes, in pixels.
    static const int kBarSize = 6;

    struct Info {
        int ideal = 0;
        int min = 0;
        int cur = 0;
    };

protected:
    void OnSize(UINT nType, int cx, int cy);
    void OnPaint();
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);

    int m_nRows = 0;
    int m_nCols = 0;
    std::vector<Info> m_rows, m_cols;
    int m_dragCol = -1, m_dragRow = -1;

    DECLARE_MESSAGE_MAP()
};
