// The common controls: CSliderCtrl (trackbar), CProgressCtrl, CScrollBar,
// CTreeCtrl and CToolTipCtrl.
//
// Threads as in controls.h: GUI thread for changes; the reading calls
// marked "any thread" answer from the GUI thread's shadow of the state.
//
// A trackbar or scroll bar moved by the user sends WM_HSCROLL (WM_VSCROLL
// when vertical) to its parent with the control's window as lParam:
// TB_THUMBTRACK while dragging, the line and page codes for the keys and
// clicks, then TB_ENDTRACK. A tree sends WM_NOTIFY: TVN_SELCHANGED,
// TVN_BEGINDRAG (when the user drags an item), NM_CLICK, NM_DBLCLK.
#pragma once

#include "qnmfcgui/controls.h"
#include "qnmfcgui/imagelist.h"

#include <vector>

class AFX_EXT_CLASS CSliderCtrl : public CWnd {
    DECLARE_DYNAMIC(CSliderCtrl)
    QN_DECLARE_CONTROL(CSliderCtrl)
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    void SetRange(int nMin, int nMax, BOOL bRedraw = FALSE);
    void SetRangeMin(int nMin, BOOL bRedraw = FALSE);
    void SetRangeMax(int nMax, BOOL bRedraw = FALSE);
    void SetPos(int nPos);
    int SetPageSize(int nSize);
    void SetTicFreq(int nFreq);
    BOOL SetTic(int nTic);
    // Any thread.
    int GetPos() const;
    int GetRangeMin() const;
    int GetRangeMax() const;
    void GetRange(int& nMin, int& nMax) const;
    int GetPageSize() const;
};

class AFX_EXT_CLASS CProgressCtrl : public CWnd {
    DECLARE_DYNAMIC(CProgressCtrl)
    QN_DECLARE_CONTROL(CProgressCtrl)
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    void SetRange(short nLower, short nUpper);
    void SetRange32(int nLower, int nUpper);
    int SetPos(int nPos);
    int OffsetPos(int nPos);
    int SetStep(int nStep);
    // Advances by the step, wrapping to the lower bound past the upper one
    // as the original does; returns the previous position.
    int StepIt();
    // Any thread.
    int GetPos() const;
    void GetRange(int& nLower, int& nUpper) const;
};

class AFX_EXT_CLASS CScrollBar : public CWnd {
    DECLARE_DYNAMIC(CScrollBar)
    QN_DECLARE_CONTROL(CScrollBar)
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    int SetScrollPos(int nPos, BOOL bRedraw = TRUE);
    void SetScrollRange(int nMinPos, int nMaxPos, BOOL bRedraw = TRUE);
    BOOL SetScrollInfo(LPSCROLLINFO lpScrollInfo, BOOL bRedraw = TRUE);
    // Any thread.
    int GetScrollPos() const;
    void GetScrollRange(int* lpMinPos, int* lpMaxPos) const;
    BOOL GetScrollInfo(LPSCROLLINFO lpScrollInfo, UINT nMask = SIF_ALL) const;
};

// Tree items are GUI-thread only (no shadow): the tree is only used from
// the GUI thread.
class AFX_EXT_CLASS CTreeCtrl : public CWnd {
    DECLARE_DYNAMIC(CTreeCtrl)
    QN_DECLARE_CONTROL(CTreeCtrl)
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    HTREEITEM InsertItem(LPCTSTR lpszItem, HTREEITEM hParent = TVI_ROOT, HTREEITEM hInsertAfter = TVI_LAST);
    HTREEITEM InsertItem(LPCTSTR lpszItem, int nImage, int nSelectedImage, HTREEITEM hParent = TVI_ROOT,
                         HTREEITEM hInsertAfter = TVI_LAST);
    BOOL DeleteItem(HTREEITEM hItem);
    BOOL DeleteAllItems();
    BOOL Expand(HTREEITEM hItem, UINT nCode);
    BOOL SelectItem(HTREEITEM hItem);
    BOOL SelectDropTarget(HTREEITEM hItem);
    HTREEITEM GetSelectedItem() const;
    HTREEITEM GetDropHilightItem() const;
    HTREEITEM GetRootItem() const;
    HTREEITEM GetChildItem(HTREEITEM hItem) const;
    HTREEITEM GetNextSiblingItem(HTREEITEM hItem) const;
    HTREEITEM GetParentItem(HTREEITEM hItem) const;
    HTREEITEM GetNextItem(HTREEITEM hItem, UINT nCode) const;
    BOOL ItemHasChildren(HTREEITEM hItem) const;
    CString GetItemText(HTREEITEM hItem) const;
    BOOL SetItemText(HTREEITEM hItem, LPCTSTR lpszItem);
    BOOL GetItemImage(HTREEITEM hItem, int& nImage, int& nSelectedImage) const;
    BOOL SetItemImage(HTREEITEM hItem, int nImage, int nSelectedImage);
    BOOL SetItemData(HTREEITEM hItem, DWORD_PTR dwData);
    DWORD_PTR GetItemData(HTREEITEM hItem) const;
    UINT GetCount() const;
    // In the tree's client coordinates; FALSE for an item inside a collapsed
    // parent. bTextOnly: the label as drawn (its text in the tree's font and
    // the style's margins, after the indentation and the picture), whose
    // right edge is how wide the tree must be to show the whole name;
    // otherwise the whole row.
    BOOL GetItemRect(HTREEITEM hItem, LPRECT lpRect, BOOL bTextOnly) const;
    HTREEITEM HitTest(CPoint pt, UINT* pFlags = nullptr) const;
    // TVSIL_NORMAL only. The list is not owned; items show copies of its
    // pictures taken when the list is set and when an item is inserted or
    // given new images, so images added to the list later show once an
    // item is (re)set. An item shows its selected image while selected.
    CImageList* SetImageList(CImageList* pImageList, int nImageListType);
    CImageList* GetImageList(UINT nImageList) const;
    // A new image list (owned by the caller) holding one image: the item's
    // image, a gap of two pixels and its text in the GUI font and the
    // window text colour, all else transparent. For the drag-image calls.
    CImageList* CreateDragImage(HTREEITEM hItem);
};

// Tool tips for controls of a window. Texts come from a string, or, with
// LPSTR_TEXTCALLBACK, from the owner's TTN_NEEDTEXT answer (at most 79
// characters, the size of the notification's buffer less its zero).
class AFX_EXT_CLASS CToolTipCtrl : public CWnd {
    DECLARE_DYNAMIC(CToolTipCtrl)
public:
    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = 0);
    BOOL AddTool(CWnd* pWnd, LPCTSTR lpszText = LPSTR_TEXTCALLBACK, LPCRECT lpRectTool = nullptr,
                 UINT_PTR nIDTool = 0);
    BOOL AddTool(CWnd* pWnd, UINT nIDText, LPCRECT lpRectTool = nullptr, UINT_PTR nIDTool = 0);
    void DelTool(CWnd* pWnd, UINT_PTR nIDTool = 0);
    void UpdateTipText(LPCTSTR lpszText, CWnd* pWnd, UINT_PTR nIDTool = 0);
    void Activate(BOOL bActivate);
    // Kept for the callers' message loops; tips are shown by Qt itself.
    void RelayEvent(LPMSG lpMsg);
    // The text the tip of pWnd shows now (asks the owner for callbacks).
    CString GetText(CWnd* pWnd) const;

private:
    CWnd* m_pOwner = nullptr;
    BOOL m_bActive = TRUE;
    struct Tool {
        HWND hwnd;
        CString text;
        bool callback;
    };
    std::vector<Tool> m_tools;
};
