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
#define ID_SDI_DISABLED 32775
#define ID_SDI_CHECK 32776
#define IDD_SDI_BAR 130
#define ID_SDI_DLGBAR 131
#define IDC_SDI_AUTOCHECK 1001
#define IDC_SDI_EDIT 1002
#define IDB_SDI_SPLASH 132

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
    int m_nDisabledCmds = 0;
    int m_nMenuChars = 0;
    BOOL m_bChecked = FALSE;
    CStatusBar m_wndStatusBar;

protected:
    int OnCreate(LPCREATESTRUCT lpcs);
    void OnFrameCmd() { ++m_nFrameCmds; }
    void OnDisabledCmd() { ++m_nDisabledCmds; }
    void OnUpdateDisabled(CCmdUI* pCmdUI) { pCmdUI->Enable(FALSE); }
    void OnCheckCmd() { m_bChecked = !m_bChecked; }
    void OnUpdateCheck(CCmdUI* pCmdUI) { pCmdUI->SetCheck(m_bChecked ? 1 : 0); }
    // 'z' chooses the last item of a popup, other keys get the default.
    LRESULT OnMenuChar(UINT nChar, UINT nFlags, CMenu* pMenu);
    void OnDropFiles(HDROP hDrop);
    void OnContextMenu(CWnd* pWnd, CPoint pos);
    void OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpmis);
    void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpdis);
    DECLARE_MESSAGE_MAP()
};

// The frame with a flat toolbar at the top (tool tips, fly-by texts) and a
// dialog bar above the status bar whose View item is ID_SDI_DLGBAR.
class CSdiBarFrame : public CSdiFrame {
    DECLARE_DYNCREATE(CSdiBarFrame)
public:
    CToolBar m_wndToolBar;
    CDialogBar m_wndDlgBar;

protected:
    int OnCreate(LPCREATESTRUCT lpcs);
    DECLARE_MESSAGE_MAP()
};

// The bar frame with the client split in two columns: the scroll view on
// the left, the other view on the right.
class CSdiSplitFrame : public CSdiBarFrame {
    DECLARE_DYNCREATE(CSdiSplitFrame)
public:
    CSplitterWnd m_wndSplitter;

protected:
    BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext) override;
};

// The splash-window pattern: a captionless pop-up of the bitmap's size,
// owned by the main frame, centred, closed by its timer after 1.5 seconds
// or by the first key or click the application's PreTranslateMessage sees
// (that input is consumed). The object deletes itself with its window.
class CSdiSplash : public CWnd {
public:
    static void AllowSplash(bool bEnable) { s_bEnabled = bEnable; }
    static void OpenSplash(CWnd* pParentWnd);
    // TRUE when a splash was showing and msg was input that closes it.
    static BOOL SplashFilterMessage(MSG* pMsg);
    static CSdiSplash* Current() { return s_pSplash; }
    ~CSdiSplash() override;

protected:
    BOOL Make(CWnd* pParentWnd);
    void HideSplash();
    int OnCreate(LPCREATESTRUCT lpcs);
    void OnPaint();
    void OnTimer(UINT_PTR nIDEvent);
    void PostNcDestroy() override { delete this; }

    CBitmap m_bitmap;
    static bool s_bEnabled;
    static CSdiSplash* s_pSplash;
    DECLARE_MESSAGE_MAP()
};

// Registers the program's resources (strings) once.
void SdiRegisterResources();
