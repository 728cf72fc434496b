// CStatusBar: a bar at the bottom of a frame with panes side by side.
//
// Pane 0 (ID_SEPARATOR) takes the room left over and shows the frame's
// message text; the others are as wide as their indicator's string (the
// resource string of the id; CAP, NUM, SCRL for the keyboard indicators)
// in the bar's font plus a margin. Text is drawn with the layer's GDI.
// The keyboard indicators show their text greyed: the lock-key states are
// not read from the window system. GUI thread only.
#pragma once

#include "qnmfcgui/frame.h"

#include <string>
#include <vector>

#define CBRS_BOTTOM 0x8000
#define CBRS_TOP 0x2000

class AFX_EXT_CLASS CStatusBar : public CWnd {
    DECLARE_DYNAMIC(CStatusBar)
public:
    CStatusBar();
    ~CStatusBar() override;

    // A child of the frame, docked at its bottom (CBRS_TOP: its top).
    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM,
                UINT nID = AFX_IDW_STATUS_BAR);
    BOOL SetIndicators(const UINT* lpIDArray, int nIDCount);
    int GetCount() const { return static_cast<int>(m_panes.size()); }
    UINT GetItemID(int nIndex) const;
    int CommandToIndex(UINT nIDFind) const;
    BOOL SetPaneText(int nIndex, LPCTSTR lpszNewText, BOOL bUpdate = TRUE);
    CString GetPaneText(int nIndex) const;
    // The pane's rectangle in the bar's client coordinates.
    void GetItemRect(int nIndex, LPRECT lpRect) const;

protected:
    void OnPaint();
    void OnSize(UINT nType, int cx, int cy);
    LRESULT OnSetText(WPARAM wParam, LPARAM lParam);

    struct Pane {
        UINT id;
        int width;
        std::string text;
    };
    std::vector<Pane> m_panes;
    DECLARE_MESSAGE_MAP()
};
