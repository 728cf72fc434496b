// CHyperLink: a static text that behaves like a web link and opens its
// target with the shell. Subclass a dialog's static with it on the GUI
// thread; the link then paints itself (its own underlined font, the colour
// of its state), sizes itself to its text, shows its URL as a tool tip and
// shows the hand cursor. The shared colours and cursor are process-wide and
// meant to be set at start-up; any thread may read them.
#pragma once

#include "qnmfcgui.h"

struct tagHYPERLINKCOLORS {
    COLORREF crLink;
    COLORREF crActive;
    COLORREF crVisited;
    COLORREF crHover;
};

// The registry root GetRegKey reads (the desktop's file associations).
#ifndef HKEY_CLASSES_ROOT
typedef struct HKEY__* HKEY;
#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000000)))
#endif

class AFX_EXT_CLASS CHyperLink : public CStatic {
    DECLARE_DYNAMIC(CHyperLink)
public:
    enum : DWORD {
        StyleUnderline = 1,
        StyleUseHover = 2,
        StyleAutoSize = 4,
        StyleDownClick = 8,
        StyleGetFocusOnClick = 16,
        StyleNoHandCursor = 32,
        StyleNoActiveColor = 64,
    };

    CHyperLink() = default;
    ~CHyperLink() override;

    BOOL SubclassDlgItem(UINT nID, CWnd* pParent, const char* lpszURL);
    void SetURL(const CString& strURL);
    CString GetURL() const { return m_strURL; }
    // With a window: hidden while the text changes, resized, shown.
    void SetWindowText(const char* lpszText);
    // The link font becomes a copy of pFont; with a window it is applied and
    // the link resized.
    void SetFont(CFont* pFont);
    BOOL ModifyLinkStyle(DWORD dwRemove, DWORD dwAdd, BOOL bApply = TRUE);
    DWORD GetLinkStyle() const { return m_dwStyle; }
    void SetVisited(BOOL bVisited = TRUE);
    BOOL IsVisited() const { return m_bVisited; }
    // The colour the text is drawn in now.
    COLORREF CurrentColor() const;

    static void SetColors(COLORREF crLink, COLORREF crActive, COLORREF crVisited, COLORREF crHover = 0xFFFFFFFF);
    static void SetColors(tagHYPERLINKCOLORS& colors);
    static void GetColors(tagHYPERLINKCOLORS& colors);
    static void SetLinkCursor(HCURSOR hCursor);
    static HCURSOR GetLinkCursor();
    // ShellExecute "open"; when the shell refuses, the browser registered
    // for ".htm" is started with the URL as an argument of its own. Above
    // 32 when something was started, else the shell's or the start's code.
    static HINSTANCE GotoURL(const char* lpszURL, int nShowCmd);
    static void ReportError(int nError);
    // The text ReportError shows for a code.
    static CString ErrorText(int nError);
    // The default value of a subkey (at most 260 characters) into value:
    // 0, or the error code when the key cannot be opened.
    static LONG GetRegKey(HKEY key, const char* subkey, char* value);

    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    // What subclassing sets up: URL and text from each other, the link font,
    // the size, the hand cursor and the tool tip.
    void SetUpLink();
    void FollowLink();
    // Sizes the window to its text when style bit 4 is set.
    void PositionWindow();
    void MakeLinkFont(const LOGFONT& from, bool underline);

    void OnPaint();
    BOOL OnEraseBkgnd(CDC* pDC);
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    void OnMouseMove(UINT nFlags, CPoint point);
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    void OnSetFocus(CWnd* pOldWnd);
    void OnKillFocus(CWnd* pNewWnd);
    DECLARE_MESSAGE_MAP()

protected:
    int m_bActive = 0;
    int m_bHover = 0;
    int m_bVisited = 0;
    DWORD m_dwStyle = StyleUnderline | StyleAutoSize | StyleGetFocusOnClick;
    CString m_strURL;
    CFont m_Font;
    CToolTipCtrl m_ToolTip;
    // The static's own alignment (SS_LEFT, SS_CENTER, SS_RIGHT) and whether
    // it centres vertically, kept when the link takes over its painting.
    DWORD m_dwAlign = SS_LEFT;
    bool m_bCentreVertically = false;
};
