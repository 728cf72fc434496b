// CToolBar: buttons drawn with the layer's GDI from a bitmap strip; states
// from the frame's update handlers at idle; hover shows the tool tip (Qt's
// tool tip of the bar's widget) and the fly-by text in the status bar.
#include "qnmfcgui/bars.h"
#include "qnmfcgui/resource.h"
#include "qnmfcgui/winapi.h"

#include "../wndtable.h"
#include "prompt.h"

#include <QWidget>

#include <algorithm>
#include <cstring>

namespace {

// A separator's length along the bar, in layout and in item rectangles alike.
const int kSeparatorWidth = 8;
// Margin on the short side and before the first button.
const int kBorder = 2;
// OnTimer passes any other timer id on to CControlBar.
const UINT_PTR kHoverTimer = 0x7B01;

// COLORREF keeps red in the low byte, while the 32-bit BI_RGB strip stores 0x00RRGGBB, so the
// channels are swapped to compare and write strip pixels.
DWORD ToRgb(COLORREF c)
{
    return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

// Writes update results into the style of button m_nIndex; the caller sets m_nIndex and m_nID
// before each DoUpdate.
class CToolCmdUI : public CCmdUI {
public:
    CToolBar* bar = nullptr;
    void Enable(BOOL bOn) override
    {
        CCmdUI::Enable(bOn);
        UINT style = bar->GetButtonStyle(static_cast<int>(m_nIndex)) & ~static_cast<UINT>(TBBS_DISABLED);
        // Disabling also clears TBBS_PRESSED, so a disabled button never draws pushed; enabling
        // clears only TBBS_DISABLED.
        if (!bOn)
            style = (style | TBBS_DISABLED) & ~static_cast<UINT>(TBBS_PRESSED);
        bar->SetButtonStyle(static_cast<int>(m_nIndex), style);
    }
    void SetCheck(int nCheck) override
    {
        CCmdUI::SetCheck(nCheck);
        UINT style = bar->GetButtonStyle(static_cast<int>(m_nIndex)) &
                     ~static_cast<UINT>(TBBS_CHECKED | TBBS_INDETERMINATE);
        // 1 means checked, 2 indeterminate, and any other value neither; every SetCheck also makes
        // the button a check box, so a click toggles it.
        if (nCheck == 1)
            style |= TBBS_CHECKED;
        else if (nCheck == 2)
            style |= TBBS_INDETERMINATE;
        bar->SetButtonStyle(static_cast<int>(m_nIndex), style | TBBS_CHECKBOX);
    }
    // Buttons draw no text; the text is taken and not shown.
    void SetText(LPCTSTR lpszText) override { CCmdUI::SetText(lpszText); }
};

} // namespace

IMPLEMENT_DYNAMIC(CToolBar, CControlBar)

BEGIN_MESSAGE_MAP(CToolBar, CControlBar)
ON_WM_PAINT()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_TIMER()
END_MESSAGE_MAP()

CToolBar::CToolBar() = default;
CToolBar::~CToolBar() = default;

BOOL CToolBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID)
{
    return CreateEx(pParentWnd, 0, dwStyle, CRect(0, 0, 0, 0), nID);
}

BOOL CToolBar::CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle, DWORD dwStyle, CRect, UINT nID)
{
    m_dwCtrlStyle = dwCtrlStyle;
    if (!pParentWnd)
        return FALSE;
    CRect parent;
    pParentWnd->GetClientRect(&parent);
    // The given rect is ignored: the bar spans the parent's width and is m_sizeButton.cy plus both
    // borders high, so SetSizes or LoadToolBar must come first for that height to be right.
    return CreateBar(pParentWnd, dwStyle, nID, CRect(0, 0, parent.Width(), m_sizeButton.cy + 2 * kBorder));
}

BOOL CToolBar::LoadToolBar(LPCTSTR lpszResourceName)
{
    if (!lpszResourceName)
        return FALSE;
    if (IS_INTRESOURCE(lpszResourceName))
        return LoadToolBar(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(lpszResourceName)));
    const char* name = lpszResourceName[0] == '#' ? lpszResourceName + 1 : lpszResourceName;
    // "#130" and "130" give 130; a name that is not a number gives 0.
    return LoadToolBar(static_cast<UINT>(std::strtoul(name, nullptr, 10)));
}

BOOL CToolBar::LoadToolBar(UINT nIDResource)
{
    const QN_TOOLBAR* res = QnFindToolBar(nullptr, nIDResource);
    if (!res)
        return FALSE;
    // Buttons are 7 pixels larger than images each way: 16x15 images give 23x22 buttons.
    SetSizes(CSize(res->cx + 7, res->cy + 7), CSize(res->cx, res->cy));
    if (!SetButtons(res->ids, res->count))
        return FALSE;
    // Sizes come first and buttons second (SetButtons relays out the frame); on a bitmap failure
    // the buttons stay set.
    return LoadBitmap(res->bitmap);
}

BOOL CToolBar::LoadBitmap(UINT nIDResource)
{
    int w = 0, h = 0;
    std::vector<DWORD> px;
    if (!QnLoadToolbarPixels(nIDResource, &w, &h, px))
        return FALSE;
    // On failure the code above returns early and the previous strip stays.
    m_strip = std::move(px);
    m_stripWidth = w;
    m_stripHeight = h;
    if (GetSafeHwnd())
        Invalidate();
    return TRUE;
}

BOOL CToolBar::SetButtons(const UINT* lpIDArray, int nIDCount)
{
    m_buttons.clear();
    // Images are counted over real buttons only: {A, separator, B} gives A image 0 and B image 1,
    // and the separator keeps its width in the image field.
    int image = 0;
    for (int i = 0; i < nIDCount; ++i) {
        const UINT id = lpIDArray ? lpIDArray[i] : 0;
        if (id == ID_SEPARATOR)
            m_buttons.push_back({0, TBBS_SEPARATOR, kSeparatorWidth});
        else
            m_buttons.push_back({id, TBBS_BUTTON, image++});
    }
    // Old indices may point past the new list, so hot and pressed are cleared.
    m_nHot = m_nPressed = -1;
    if (CFrameWnd* frame = GetDockingFrame())
        frame->RecalcLayout();
    if (GetSafeHwnd())
        Invalidate();
    return TRUE;
}

void CToolBar::SetSizes(SIZE sizeButton, SIZE sizeImage)
{
    m_sizeButton = sizeButton;
    m_sizeImage = sizeImage;
}

UINT CToolBar::GetItemID(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() ? m_buttons[static_cast<size_t>(nIndex)].id : 0;
}

int CToolBar::CommandToIndex(UINT nIDFind) const
{
    // Separators never match, even when nIDFind is 0.
    for (int i = 0; i < GetCount(); ++i)
        if (!(m_buttons[static_cast<size_t>(i)].style & TBBS_SEPARATOR) && m_buttons[static_cast<size_t>(i)].id == nIDFind)
            return i;
    return -1;
}

void CToolBar::GetItemRect(int nIndex, LPRECT lpRect) const
{
    *lpRect = {0, 0, 0, 0};
    if (nIndex < 0 || nIndex >= GetCount())
        return;
    // A bar with no alignment bits is laid out horizontally.
    const bool horz = IsHorz() || !(m_dwStyle & CBRS_ALIGN_ANY);
    int pos = kBorder + GripperSize();
    // Lengths are summed from the start: with kBorder 2, no gripper and 23-wide buttons, [button,
    // separator, button] gives 2-25, 25-33 and 33-56.
    for (int i = 0; i <= nIndex; ++i) {
        const Button& b = m_buttons[static_cast<size_t>(i)];
        const int len = (b.style & TBBS_SEPARATOR) ? kSeparatorWidth : (horz ? m_sizeButton.cx : m_sizeButton.cy);
        if (i == nIndex) {
            if (horz)
                *lpRect = {pos, kBorder, pos + len, kBorder + m_sizeButton.cy};
            else
                *lpRect = {kBorder, pos, kBorder + m_sizeButton.cx, pos + len};
            return;
        }
        pos += len;
    }
}

UINT CToolBar::GetButtonStyle(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() ? m_buttons[static_cast<size_t>(nIndex)].style : 0;
}

void CToolBar::SetButtonStyle(int nIndex, UINT nStyle)
{
    if (nIndex < 0 || nIndex >= GetCount())
        return;
    Button& b = m_buttons[static_cast<size_t>(nIndex)];
    // An unchanged style skips the repaint, so idle updates do not invalidate every button on each
    // pass.
    if (b.style == nStyle)
        return;
    b.style = nStyle;
    if (GetSafeHwnd()) {
        CRect r;
        GetItemRect(nIndex, &r);
        InvalidateRect(&r);
    }
}

void CToolBar::GetButtonInfo(int nIndex, UINT& nID, UINT& nStyle, int& iImage) const
{
    nID = GetItemID(nIndex);
    nStyle = GetButtonStyle(nIndex);
    // An index out of range gives id 0, style 0 and image 0.
    iImage = nIndex >= 0 && nIndex < GetCount() ? m_buttons[static_cast<size_t>(nIndex)].image : 0;
}

void CToolBar::SetButtonInfo(int nIndex, UINT nID, UINT nStyle, int iImage)
{
    if (nIndex < 0 || nIndex >= GetCount())
        return;
    // The whole entry is replaced, and the whole bar repaints, since a change to or from a
    // separator moves every later button.
    m_buttons[static_cast<size_t>(nIndex)] = {nID, nStyle, iImage};
    if (GetSafeHwnd())
        Invalidate();
}

CString CToolBar::GetButtonTip(int nIndex) const
{
    const UINT id = GetItemID(nIndex);
    // Index out of range or id 0 gives no tip.
    return id ? PromptPart(id, 1) : CString();
}

CString CToolBar::GetButtonPrompt(int nIndex) const
{
    const UINT id = GetItemID(nIndex);
    return id ? PromptPart(id, 0) : CString();
}

CSize CToolBar::CalcFixedLayout(BOOL, BOOL bHorz)
{
    int length = 2 * kBorder + GripperSize();
    for (const Button& b : m_buttons)
        length += (b.style & TBBS_SEPARATOR) ? kSeparatorWidth : (bHorz ? m_sizeButton.cx : m_sizeButton.cy);
    // Borders at both ends, the gripper and every item: three 23x22 buttons and one separator,
    // horizontal, no gripper, give (4+69+8, 22+4) = (81, 26).
    return bHorz ? CSize(length, m_sizeButton.cy + 2 * kBorder) : CSize(m_sizeButton.cx + 2 * kBorder, length);
}

void CToolBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler)
{
    CToolCmdUI ui;
    ui.bar = this;
    // One update object serves every button; m_pOther is the bar itself, and m_nIndexMax is the
    // button count.
    ui.m_pOther = this;
    ui.m_nIndexMax = static_cast<UINT>(GetCount());
    for (int i = 0; i < GetCount(); ++i) {
        const Button b = m_buttons[static_cast<size_t>(i)];
        if (b.style & TBBS_SEPARATOR)
            continue;
        ui.m_nIndex = static_cast<UINT>(i);
        ui.m_nID = b.id;
        ui.DoUpdate(pTarget, bDisableIfNoHndler);
    }
}

int CToolBar::HitTest(CPoint point) const
{
    // Separators never hit; the first button whose rectangle holds the point wins, else -1.
    for (int i = 0; i < GetCount(); ++i) {
        if (m_buttons[static_cast<size_t>(i)].style & TBBS_SEPARATOR)
            continue;
        CRect r;
        GetItemRect(i, &r);
        if (r.PtInRect(point))
            return i;
    }
    return -1;
}

void CToolBar::SetHot(int nIndex)
{
    // -1 means no hot button; setting the same index again does nothing.
    if (nIndex == m_nHot)
        return;
    const int old = m_nHot;
    m_nHot = nIndex;
    // Both the old and the new hot button are repainted; -1 is skipped.
    for (int i : {old, nIndex}) {
        if (i < 0)
            continue;
        CRect r;
        GetItemRect(i, &r);
        InvalidateRect(&r);
    }
    if (m_dwStyle & CBRS_TOOLTIPS)
        if (auto s = qn::gui::WndTable::Find(m_hWnd); s && s->widget)
            s->widget->setToolTip(nIndex >= 0 ? QString::fromLatin1(static_cast<LPCTSTR>(GetButtonTip(nIndex)))
                                              : QString());
    CFrameWnd* frame = GetDockingFrame();
    // Fly-by text is the prompt part of the button's string, or the idle message when no button is
    // hot.
    if ((m_dwStyle & CBRS_FLYBY) && frame) {
        if (nIndex >= 0)
            frame->SetMessageText(GetButtonPrompt(nIndex));
        else
            frame->SetMessageText(AFX_IDS_IDLEMESSAGE);
    }
    // The 200 ms hover timer runs only while a button is hot.
    if (nIndex >= 0)
        SetTimer(kHoverTimer, 200, nullptr);
    else
        KillTimer(kHoverTimer);
}

void CToolBar::OnMouseMove(UINT, CPoint point)
{
    SetHot(HitTest(point));
}

void CToolBar::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kHoverTimer) {
        CControlBar::OnTimer(nIDEvent);
        return;
    }
    // No leave message reaches a window here: the mouse is looked for.
    POINT p;
    CRect r;
    GetWindowRect(&r);
    // GetWindowRect and GetCursorPos are both in screen coordinates; a failed GetCursorPos counts
    // as outside, and while a button is pressed the hot state is kept.
    if (m_nPressed < 0 && (!::GetCursorPos(&p) || !r.PtInRect(p)))
        SetHot(-1);
}

void CToolBar::OnLButtonDown(UINT, CPoint point)
{
    const int i = HitTest(point);
    // Clicks on gaps, separators or disabled buttons are ignored.
    if (i < 0 || (m_buttons[static_cast<size_t>(i)].style & TBBS_DISABLED))
        return;
    m_nPressed = i;
    // Capture makes the button-up arrive here even when the mouse is released outside the bar.
    SetCapture();
    CRect r;
    GetItemRect(i, &r);
    InvalidateRect(&r);
}

void CToolBar::OnLButtonUp(UINT, CPoint point)
{
    const int pressed = m_nPressed;
    if (pressed < 0)
        return;
    m_nPressed = -1;
    if (GetCapture() == this)
        ::ReleaseCapture();
    CRect r;
    GetItemRect(pressed, &r);
    InvalidateRect(&r);
    // Releasing off the pressed button cancels the click.
    if (HitTest(point) != pressed)
        return;
    Button& b = m_buttons[static_cast<size_t>(pressed)];
    // An idle update between press and release may have disabled the button.
    if (b.style & TBBS_DISABLED)
        return;
    // A check-box button toggles before the command is sent, so a handler that reads its style
    // sees the new state; wParam is the bare id with notification code 0.
    if (b.style & TBBS_CHECKBOX)
        b.style ^= TBBS_CHECKED;
    // The frame routes the button's command like a menu command.
    if (CWnd* frame = GetParent())
        frame->SendMessage(WM_COMMAND, b.id, 0);
}

void CToolBar::DrawButton(CDC* pDC, int nIndex)
{
    const Button& b = m_buttons[static_cast<size_t>(nIndex)];
    CRect r;
    GetItemRect(nIndex, &r);
    const COLORREF light = ::GetSysColor(COLOR_BTNHIGHLIGHT), dark = ::GetSysColor(COLOR_BTNSHADOW);
    if (b.style & TBBS_SEPARATOR) {
        // Separator: a dark and a light one-pixel line across the middle, vertical on a horizontal
        // bar.
        if (IsHorz() || !(m_dwStyle & CBRS_ALIGN_ANY)) {
            const int x = r.left + r.Width() / 2 - 1;
            pDC->FillSolidRect(x, r.top + 1, 1, r.Height() - 2, dark);
            pDC->FillSolidRect(x + 1, r.top + 1, 1, r.Height() - 2, light);
        } else {
            const int y = r.top + r.Height() / 2 - 1;
            pDC->FillSolidRect(r.left + 1, y, r.Width() - 2, 1, dark);
            pDC->FillSolidRect(r.left + 1, y + 1, r.Width() - 2, 1, light);
        }
        return;
    }
    const bool disabled = b.style & TBBS_DISABLED;
    const bool checked = b.style & (TBBS_CHECKED | TBBS_INDETERMINATE);
    const bool pressed = m_nPressed == nIndex && !disabled;
    const bool hot = m_nHot == nIndex && !disabled;
    const bool flat = (m_dwCtrlStyle & TBSTYLE_FLAT) != 0;
    // Checked buttons get a lighter fill unless pressed; pressed or checked buttons draw sunken,
    // hot or non-flat ones raised, and an idle flat button has no edge.
    if (checked && !pressed)
        pDC->FillSolidRect(&r, ::GetSysColor(COLOR_3DLIGHT));
    if (pressed || checked)
        pDC->Draw3dRect(&r, dark, light);
    else if (hot || !flat)
        pDC->Draw3dRect(&r, light, dark);

    const int cw = m_sizeImage.cx, ch = m_sizeImage.cy;
    // An image whose cell would run past the strip's width is not drawn: with 16-wide images a
    // 48-wide strip allows images 0 to 2.
    if (m_strip.empty() || cw <= 0 || ch <= 0 || (b.image + 1) * cw > m_stripWidth)
        return;
    std::vector<DWORD> cell(static_cast<size_t>(cw) * static_cast<size_t>(ch));
    const DWORD face = ToRgb(::GetSysColor(COLOR_BTNFACE));
    const DWORD shadow = ToRgb(dark);
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
            // Rows below the strip's height are filled with the face colour.
            DWORD p = y < m_stripHeight ? m_strip[static_cast<size_t>(y) * static_cast<size_t>(m_stripWidth) +
                                                  static_cast<size_t>(b.image * cw + x)]
                                        : face;
            // Face-coloured pixels stay as background; the others are weighted 30/59/11 per cent:
            // pure red gives 76, below 0x80, so it becomes the shadow colour.
            if (disabled && p != face) {
                // Greyed: the picture's dark parts in the shadow colour.
                const DWORD lum = ((p >> 16 & 0xFF) * 30 + (p >> 8 & 0xFF) * 59 + (p & 0xFF) * 11) / 100;
                p = lum < 0x80 ? shadow : face;
            }
            cell[static_cast<size_t>(y) * static_cast<size_t>(cw) + static_cast<size_t>(x)] = p;
        }
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = cw;
    // A negative height means top-down rows, matching the order of cell.
    bmi.bmiHeader.biHeight = -ch;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    // A pressed image moves one pixel right and down.
    const int shift = pressed ? 1 : 0;
    // The image is centred in the button rectangle.
    const int x = r.left + (r.Width() - cw) / 2 + shift, y = r.top + (r.Height() - ch) / 2 + shift;
    pDC->SetDIBitsToDevice(x, y, static_cast<DWORD>(cw), static_cast<DWORD>(ch), 0, 0, 0, static_cast<UINT>(ch),
                           cell.data(), &bmi, DIB_RGB_COLORS);
}

void CToolBar::OnPaint()
{
    CPaintDC dc(this);
    // Background first, then every item, separators included, from the start of the bar.
    DrawBackground(&dc);
    for (int i = 0; i < GetCount(); ++i)
        DrawButton(&dc, i);
}
