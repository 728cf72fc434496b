// The standard controls: CEdit, CStatic, CButton, CComboBox, CListBox.
//
// Each is a CWnd over a Qt widget. Creating, changing and destroying them is
// GUI-thread only. The reading calls marked "any thread" answer from a
// shadow of the control's state kept by the GUI thread, so a worker never
// waits for the GUI thread (and cannot deadlock with it).
//
// Notifications go to the parent as WM_COMMAND (control id, code, control
// window): BN_CLICKED, EN_CHANGE, CBN_SELCHANGE, LBN_SELCHANGE (list boxes
// with LBS_NOTIFY), as on the original platform only for changes the user
// made, except EN_CHANGE which also follows SetWindowText.
#pragma once

#include "qnmfcgui/ctltypes.h"
#include "qnmfcgui/winapi.h"
#include "qnmfcgui/wnd.h"

// The default handling shared by all controls: the control's own answer to
// the message, else CWnd's.
AFX_EXT_CLASS LRESULT QnControlDefWindowProc(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam);
// Creates the window of a control of the named class ("Edit", "Button", ...)
// for wnd; items: '\n'-separated initial strings of combo and list boxes.
AFX_EXT_CLASS BOOL QnCreateControl(CWnd* wnd, LPCTSTR cls, LPCTSTR text, DWORD style, const RECT& rect,
                                   CWnd* parent, UINT id, LPCTSTR items = nullptr);

#define QN_DECLARE_CONTROL(cls)                                                               \
public:                                                                                       \
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override                \
    {                                                                                         \
        return QnControlDefWindowProc(this, message, wParam, lParam);                         \
    }

class AFX_EXT_CLASS CEdit : public CWnd {
    DECLARE_DYNAMIC(CEdit)
    QN_DECLARE_CONTROL(CEdit)
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    void SetSel(int nStartChar, int nEndChar, BOOL bNoScroll = FALSE);
    void GetSel(int& nStartChar, int& nEndChar) const;
    void ReplaceSel(LPCTSTR lpszNewText, BOOL bCanUndo = FALSE);
    void LineScroll(int nLines, int nChars = 0);
    BOOL SetReadOnly(BOOL bReadOnly = TRUE);
    void LimitText(int nChars = 0);
    int GetLineCount() const;
};

class AFX_EXT_CLASS CStatic : public CWnd {
    DECLARE_DYNAMIC(CStatic)
    QN_DECLARE_CONTROL(CStatic)
public:
    BOOL Create(LPCTSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID = 0xffff);
    // Pictures (SS_BITMAP, SS_ICON): the control shows a copy of the
    // pixels, so the caller's handle may change or go afterwards; the
    // control takes the picture's size unless SS_CENTERIMAGE or
    // SS_REALSIZECONTROL. A template names its picture by its text ("#id").
    // Each returns the previous handle.
    HBITMAP SetBitmap(HBITMAP hBitmap);
    HICON SetIcon(HICON hIcon);
    HBITMAP GetBitmap() const;
    HICON GetIcon() const;
};

class AFX_EXT_CLASS CButton : public CWnd {
    DECLARE_DYNAMIC(CButton)
    QN_DECLARE_CONTROL(CButton)
public:
    BOOL Create(LPCTSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // Any thread.
    int GetCheck() const;
    void SetCheck(int nCheck);
    // The picture shown on the button (a copy of its pixels); with BS_BITMAP
    // or BS_ICON it replaces the text. Each returns the previous handle.
    HBITMAP SetBitmap(HBITMAP hBitmap);
    HICON SetIcon(HICON hIcon);
    HBITMAP GetBitmap() const;
    HICON GetIcon() const;
    UINT GetButtonStyle() const { return GetStyle() & 0xffff; }
};

class AFX_EXT_CLASS CComboBox : public CWnd {
    DECLARE_DYNAMIC(CComboBox)
    QN_DECLARE_CONTROL(CComboBox)
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    int AddString(LPCTSTR lpszString);
    int InsertString(int nIndex, LPCTSTR lpszString);
    int DeleteString(UINT nIndex);
    void ResetContent();
    int SetCurSel(int nSelect);
    int SetItemData(int nIndex, DWORD_PTR dwItemData);
    // Any thread.
    int GetCurSel() const;
    int GetCount() const;
    int GetLBText(int nIndex, LPTSTR lpszText) const;
    void GetLBText(int nIndex, CString& rString) const;
    int GetLBTextLen(int nIndex) const;
    int FindStringExact(int nIndexStart, LPCTSTR lpszFind) const;
    DWORD_PTR GetItemData(int nIndex) const;
};

class AFX_EXT_CLASS CListBox : public CWnd {
    DECLARE_DYNAMIC(CListBox)
    QN_DECLARE_CONTROL(CListBox)
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    int AddString(LPCTSTR lpszItem);
    int InsertString(int nIndex, LPCTSTR lpszItem);
    int DeleteString(UINT nIndex);
    void ResetContent();
    int SetCurSel(int nSelect);
    int SetSel(int nIndex, BOOL bSelect = TRUE);
    int SetItemData(int nIndex, DWORD_PTR dwItemData);
    // Any thread.
    int GetCurSel() const;
    int GetSel(int nIndex) const;
    int GetSelCount() const;
    int GetCount() const;
    int GetText(int nIndex, LPTSTR lpszBuffer) const;
    void GetText(int nIndex, CString& rString) const;
    int GetTextLen(int nIndex) const;
    // Whole-string match ignoring ASCII case, searching after nStartAfter
    // (-1: from the start) and wrapping round; LB_ERR when absent.
    int FindStringExact(int nStartAfter, LPCTSTR lpszFind) const;
    DWORD_PTR GetItemData(int nIndex) const;
};
