// A small single-document program on the layer, used by the frame tests and
// the SDI demo: a document of a count and a name, two views that both
// handle ID_SDI_MARK, a frame with a status bar.
#pragma once

#include "qnmfcgui.h"

#define IDR_SDI 128
#define ID_SDI_MARK 32771
#define ID_SDI_NOHANDLER 32772
#define ID_SDI_FRAME_CMD 32773
#define IDR_SDI_CONTEXT 129
#define ID_SDI_OWNERDRAWN 32774

class CSdiDoc : public CDocument {
    DECLARE_DYNCREATE(CSdiDoc)
public:
    DWORD m_nCount = 0;
    CString m_strName;
    int m_nDeletes = 0;
    void Serialize(CArchive& ar) override;
    void DeleteContents() override;
};

class CSdiView : public CScrollView {
    DECLARE_DYNCREATE(CSdiView)
public:
    int m_nMarks = 0;
    int m_nUpdates = 0;
    void OnDraw(CDC* pDC) override;
    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;

protected:
    void OnMark() { ++m_nMarks; }
    DECLARE_MESSAGE_MAP()
};

class CSdiOtherView : public CView {
    DECLARE_DYNCREATE(CSdiOtherView)
public:
    int m_nMarks = 0;
    void OnDraw(CDC* pDC) override;

protected:
    void OnMark() { ++m_nMarks; }
    DECLARE_MESSAGE_MAP()
};

class CSdiFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CSdiFrame)
public:
    int m_nFrameCmds = 0;
    std::vector<CString> m_dropped;
    int m_nDrawn = 0;
    CStatusBar m_wndStatusBar;

protected:
    int OnCreate(LPCREATESTRUCT lpcs);
    void OnFrameCmd() { ++m_nFrameCmds; }
    void OnDropFiles(HDROP hDrop);
    void OnContextMenu(CWnd* pWnd, CPoint pos);
    void OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpmis);
    void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpdis);
    DECLARE_MESSAGE_MAP()
};

// The same frame with the client split in two columns: the scroll view on
// the left, the other view on the right.
class CSdiSplitFrame : public CSdiFrame {
    DECLARE_DYNCREATE(CSdiSplitFrame)
public:
    CSplitterWnd m_wndSplitter;

protected:
    BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext) override;
};

// Registers the program's resources (strings) once.
void SdiRegisterResources();
