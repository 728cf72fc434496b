// CQnCadSplitter: a static splitter of one row and two columns, enough for
// the main frame until the GUI layer offers CSplitterWnd. Column 0 keeps
// its ideal width (never below its minimum); column 1 takes the rest.
// Panes get the ids AFX_IDW_PANE_FIRST + column, as a static splitter's do.
//
// Threads: GUI thread only. Ownership: the pane views delete themselves
// when their windows go (as views do); the splitter is a member of its
// frame.
#pragma once

#include "qnmfcgui.h"

class CQnCadSplitter : public CWnd {
public:
    BOOL CreateStatic(CWnd* pParent, UINT nID = AFX_IDW_PANE_FIRST);
    // A view of pViewClass in column col of row 0.
    BOOL CreateView(int row, int col, CRuntimeClass* pViewClass, SIZE sizeInit, CCreateContext* pContext);
    void SetColumnInfo(int col, int cxIdeal, int cxMin);
    CWnd* GetPane(int row, int col) const;
    void RecalcLayout();
    // The first column's width as laid out.
    int ColumnWidth() const;

protected:
    void OnSize(UINT nType, int cx, int cy);
    DECLARE_MESSAGE_MAP()

private:
    int m_cxIdeal = 150;
    int m_cxMin = 50;
    int m_cxLaid = 0;
};
