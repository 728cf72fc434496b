// CResizableDlgBar: a dialog bar whose thickness the user can change.
//
// Docked on a side of its frame, the bar spans the frame along that side as
// every dialog bar does; across it, it starts at its template's size. Made
// with bChange non-zero, its inner edge (the one facing the frame's view:
// the top edge of a bottom bar, the right edge of a left bar, ...) is a
// sizing grip: dragging it makes the bar thicker or thinner, the frame lays
// itself out again at every step and the bar gets WM_SIZE, where a derived
// bar moves its controls. The thickness stays between kMinThickness and what
// leaves kMinViewSpace pixels of the frame's client area beside the bar.
//
// Threads: GUI thread only, as every bar.
#pragma once

#include "qnmfcgui.h"

class AFX_EXT_CLASS CResizableDlgBar : public CDialogBar {
    DECLARE_DYNAMIC(CResizableDlgBar)
public:
    CResizableDlgBar();
    ~CResizableDlgBar() override;

    // As CDialogBar::Create; bChange non-zero makes the inner edge a grip.
    BOOL Create(CWnd* pParentWnd, UINT nIDTemplate, UINT nStyle, UINT nID, BOOL bChange);
    BOOL Create(CWnd* pParentWnd, LPCTSTR lpszTemplateName, UINT nStyle, UINT nID, BOOL bChange);
    // The four-argument forms resize too (bChange TRUE).
    BOOL Create(CWnd* pParentWnd, UINT nIDTemplate, UINT nStyle, UINT nID) override;
    BOOL Create(CWnd* pParentWnd, LPCTSTR lpszTemplateName, UINT nStyle, UINT nID) override;

    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;

    // Pixels across the bar's side (height of a top or bottom bar, width of
    // a left or right one). SetThickness clamps as a drag does and lays the
    // frame out again.
    int GetThickness() const;
    void SetThickness(int pixels);
    BOOL CanResize() const { return m_bChange; }

    static constexpr int kGripSize = 5;
    static constexpr int kMinThickness = 12;
    static constexpr int kMinViewSpace = 32;

protected:
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    void OnCaptureChanged(CWnd* pWnd);
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    DECLARE_MESSAGE_MAP()

private:
    // Whether a point in client coordinates lies on the grip.
    bool OnGrip(CPoint point) const;
    // The thickness a drag gives when the mouse is at `screen`.
    int DraggedThickness(CPoint screen) const;
    int Clamped(int pixels) const;

    BOOL m_bChange = FALSE;
    CSize m_sizeDocked{0, 0};
    bool m_bTracking = false;
    CPoint m_trackStart;     // screen position where the drag began
    int m_trackThickness = 0;
};
