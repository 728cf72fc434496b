// CStatusBar: panes measured with the bar's font, painted with our GDI.
#include "qnmfcgui/bars.h"
#include "qnmfcgui/resource.h"

#include <algorithm>

namespace {

// Used both for placing the bar at creation and for every layout answer.
const int kHeight = 20;
// Added on each side of a pane's text width.
const int kMargin = 8;

// Key-lock indicators get fixed labels; any other id uses its string resource, and null means it
// has none.
const char* IndicatorText(UINT id)
{
    switch (id) {
    case ID_INDICATOR_CAPS: return "CAP";
    case ID_INDICATOR_NUM: return "NUM";
    case ID_INDICATOR_SCRL: return "SCRL";
    default: return QnFindString(nullptr, id);
    }
}

} // namespace

IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)

BEGIN_MESSAGE_MAP(CStatusBar, CControlBar)
ON_WM_PAINT()
ON_WM_SIZE()
ON_MESSAGE(WM_SETTEXT, OnSetText)
END_MESSAGE_MAP()

CStatusBar::CStatusBar() = default;
CStatusBar::~CStatusBar() = default;

BOOL CStatusBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID)
{
    if (!pParentWnd)
        return FALSE;
    CRect parent;
    pParentWnd->GetClientRect(&parent);
    // A status bar sits at the bottom unless it asks for the top.
    if (!(dwStyle & CBRS_ALIGN_ANY))
        dwStyle |= CBRS_ALIGN_BOTTOM;
    // The bottom kHeight pixels of the parent's client area, even for a top-aligned bar: a 640x480
    // parent gives (0,460,640,480).
    const CRect rect(0, parent.bottom - kHeight, parent.right, parent.bottom);
    return CreateBar(pParentWnd, dwStyle, nID, rect);
}

CSize CStatusBar::CalcFixedLayout(BOOL, BOOL)
{
    // The same height in either orientation.
    return CSize(32767, kHeight);
}

// The panes show what the program sets; the key-lock indicators stay greyed.
void CStatusBar::OnUpdateCmdUI(CFrameWnd*, BOOL) {}

BOOL CStatusBar::SetIndicators(const UINT* lpIDArray, int nIDCount)
{
    m_panes.clear();
    CClientDC dc(nullptr);
    // Panes are measured in DEFAULT_GUI_FONT, the font OnPaint draws with, so the widths fit the
    // text.
    CFont* old = dc.SelectObject(CFont::FromHandle(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT))));
    for (int i = 0; i < nIDCount; ++i) {
        Pane p{lpIDArray[i], 0, ""};
        if (p.id != ID_SEPARATOR) {
            const char* text = IndicatorText(p.id);
            // An id with no string is dropped, so later indices shift down by one and
            // CommandToIndex returns -1 for it.
            if (!text)
                continue;
            p.text = text;
            // Width is the text extent plus 2*kMargin: "CAP" at 24 pixels gives 40; separators
            // keep width 0.
            p.width = dc.GetTextExtent(text, static_cast<int>(p.text.size())).cx + 2 * kMargin;
        }
        m_panes.push_back(p);
    }
    // The old font goes back before the DC is released.
    dc.SelectObject(old);
    if (GetSafeHwnd())
        Invalidate();
    return TRUE;
}

UINT CStatusBar::GetItemID(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() ? m_panes[static_cast<size_t>(nIndex)].id : 0;
}

// First match only; with several separators, ID_SEPARATOR finds the first.
int CStatusBar::CommandToIndex(UINT nIDFind) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (m_panes[static_cast<size_t>(i)].id == nIDFind)
            return i;
    return -1;
}

BOOL CStatusBar::SetPaneText(int nIndex, LPCTSTR lpszNewText, BOOL bUpdate)
{
    if (nIndex < 0 || nIndex >= GetCount())
        return FALSE;
    // A null text makes the pane empty.
    m_panes[static_cast<size_t>(nIndex)].text = lpszNewText ? lpszNewText : "";
    if (bUpdate && GetSafeHwnd()) {
        CRect r;
        // Only that pane's rectangle is repainted.
        GetItemRect(nIndex, &r);
        InvalidateRect(&r);
    }
    return TRUE;
}

CString CStatusBar::GetPaneText(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() ? CString(m_panes[static_cast<size_t>(nIndex)].text.c_str()) : CString();
}

void CStatusBar::GetItemRect(int nIndex, LPRECT lpRect) const
{
    CRect client;
    GetClientRect(&client);
    // Separators add 0, so this is the space all fixed panes take; an index out of range gets an
    // empty rectangle.
    int fixed = 0;
    for (const Pane& p : m_panes)
        fixed += p.width;
    // Fixed panes from the right; the separator pane takes what remains.
    int x = client.right;
    for (int i = GetCount() - 1; i >= 0; --i) {
        const Pane& p = m_panes[static_cast<size_t>(i)];
        // A separator takes the whole remainder, never negative: in a 300-wide client with
        // [separator, CAP 40, NUM 40], NUM is 260-300, CAP 220-260 and the separator 0-220.
        const int w = p.id == ID_SEPARATOR ? std::max(0, client.Width() - fixed) : p.width;
        if (i == nIndex) {
            *lpRect = {x - w, 0, x, client.bottom};
            return;
        }
        x -= w;
    }
    *lpRect = {0, 0, 0, 0};
}

LRESULT CStatusBar::OnSetText(WPARAM, LPARAM lParam)
{
    // The frame's message text goes to the first pane.
    const int i = CommandToIndex(ID_SEPARATOR);
    // With no separator the text goes to pane 0; with no panes SetPaneText fails its range check,
    // yet TRUE is still returned.
    SetPaneText(i < 0 ? 0 : i, reinterpret_cast<LPCTSTR>(lParam));
    return TRUE;
}

void CStatusBar::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, ::GetSysColor(COLOR_BTNFACE));
    CFont* old = dc.SelectObject(CFont::FromHandle(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT))));
    dc.SetBkMode(TRANSPARENT);
    for (int i = 0; i < GetCount(); ++i) {
        CRect r;
        GetItemRect(i, &r);
        // Insets of 1 and 2 leave a gap between neighbouring panes; dark top-left edges make them
        // look sunken.
        r.left += 1;
        r.right -= 1;
        r.top += 2;
        r.bottom -= 2;
        dc.Draw3dRect(&r, ::GetSysColor(COLOR_BTNSHADOW), ::GetSysColor(COLOR_BTNHIGHLIGHT));
        const Pane& p = m_panes[static_cast<size_t>(i)];
        const bool indicator = p.id == ID_INDICATOR_CAPS || p.id == ID_INDICATOR_NUM || p.id == ID_INDICATOR_SCRL;
        dc.SetTextColor(::GetSysColor(indicator ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
        dc.TextOut(r.left + 4, r.top + 2, p.text.c_str(), static_cast<int>(p.text.size()));
    }
    dc.SelectObject(old);
}

void CStatusBar::OnSize(UINT nType, int cx, int cy)
{
    CControlBar::OnSize(nType, cx, cy);
    // The separator's width follows the client width, so a resize moves every pane and everything
    // is repainted.
    Invalidate();
}
