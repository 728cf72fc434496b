// CHyperLink: a static text that behaves like a web link and opens its
// target with the shell. Create or subclass it on the GUI thread; the shared
// colours and cursor are process-wide and meant to be set at start-up.
#pragma once

#include "qnmfcgui.h"

struct tagHYPERLINKCOLORS {
    COLORREF crLink;
    COLORREF crActive;
    COLORREF crVisited;
    COLORREF crHover;
};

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
    // ShellExecute "open"; a result of 32 or less is returned as it is.
    static HINSTANCE GotoURL(const char* lpszURL, int nShowCmd);
    static void ReportError(int nError);
    // The text ReportError shows for a code.
    static CString ErrorText(int nError);

protected:
    // What subclassing sets up: URL and text from each other, the hand cursor.
    void SetUpLink();
    void FollowLink();

    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    void OnMouseMove(UINT nFlags, CPoint point);
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    void OnSetFocus(CWnd* pOldWnd);
    void OnKillFocus(CWnd* pNewWnd);
    DECLARE_MESSAGE_MAP()

private:
    int m_bActive = 0;
    int m_bHover = 0;
    int m_bVisited = 0;
    DWORD m_dwStyle = StyleUnderline | StyleAutoSize | StyleGetFocusOnClick;
    CString m_strURL;
};
