/*
 * Shows CToolTipCtrl tips through Qt's tooltip rather than through a window of its own. AddTool
 * records one entry per tool window, holding either fixed text or a callback flag, and installs a
 * TipFilter on that window's Qt widget. When Qt raises a ToolTip event there, the filter looks up
 * both windows by handle and asks GetText for the string. It shows the string at the pointer, or
 * hides any tip when the string is empty. GetText returns fixed text directly; for callback tools
 * it sends TTN_NEEDTEXT to the owner given to Create and reads back a buffer, a pointer or a
 * string resource id.
 */
#include "ctlimpl.h"

#include "../guibridge.h"
#include "../wndtable.h"
#include "qnmfcgui/commctrl.h"
#include "qnmfcgui/resource.h"

#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

#include <cstdint>
#include <cstring>

IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)

namespace {

// The Qt widget the user points at for a window: the control's own widget,
// else the window's host.
QWidget* TipWidget(HWND h)
{
    if (auto c = qn::gui::ControlOf(h))
        return c->Widget();
    auto s = qn::gui::WndTable::Find(h);
    return s ? s->widget : nullptr;
}

class TipFilter : public QObject {
public:
    TipFilter(QObject* parent, HWND tip, HWND target) : QObject(parent), tip_(tip), target_(target) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() != QEvent::ToolTip)
            return false;
        // The tip control may be gone before the tool: both are looked up.
        CWnd* w = CWnd::FromHandle(target_);
        // dynamic_cast yields null if the tip handle now maps to some other kind of window, and
        // that is treated like a tip that is gone.
        auto* tip = dynamic_cast<CToolTipCtrl*>(CWnd::FromHandle(tip_));
        const CString text = (w && tip) ? tip->GetText(w) : CString();
        auto* he = static_cast<QHelpEvent*>(e);
        if (text.IsEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(he->globalPos(), QString::fromLatin1(text.GetString()));
        // The ToolTip event is consumed even when there is no text, so the widget's own Qt tooltip
        // never shows while a filter is installed.
        return true;
    }
    HWND tip_;
    HWND target_;
};

} // namespace

BOOL CToolTipCtrl::Create(CWnd* pParentWnd, DWORD dwStyle)
{
    // The owner is the window that GetText sends TTN_NEEDTEXT to; only the raw pointer is kept.
    m_pOwner = pParentWnd;
    // WS_POPUP is forced and WS_VISIBLE cleared, so the 1×1 window is created hidden; tips are
    // drawn by QToolTip, not by this window.
    return CreateEx(0, "tooltips_class32", "", (dwStyle | WS_POPUP) & ~static_cast<DWORD>(WS_VISIBLE), 0, 0, 1, 1,
                    nullptr, nullptr);
}

BOOL CToolTipCtrl::AddTool(CWnd* pWnd, LPCTSTR lpszText, LPCRECT, UINT_PTR)
{
    // Filters go on Qt widgets, so tools can only be added on the GUI thread; a null window or one
    // without a handle fails.
    if (!pWnd || !pWnd->GetSafeHwnd() || !qn::gui::IsGuiThread())
        return FALSE;
    const bool callback = lpszText == LPSTR_TEXTCALLBACK;
    // A window already registered is updated in place, so adding it again never installs a second
    // filter.
    for (auto& t : m_tools)
        if (t.hwnd == pWnd->GetSafeHwnd()) {
            t.text = callback ? "" : lpszText;
            t.callback = callback;
            return TRUE;
        }
    m_tools.push_back({pWnd->GetSafeHwnd(), callback ? CString() : CString(lpszText), callback});
    if (QWidget* w = TipWidget(pWnd->GetSafeHwnd()))
        w->installEventFilter(new TipFilter(w, m_hWnd, pWnd->GetSafeHwnd()));
    return TRUE;
}

BOOL CToolTipCtrl::AddTool(CWnd* pWnd, UINT nIDText, LPCRECT lpRectTool, UINT_PTR nIDTool)
{
    // An id with no string resource adds the tool with empty text, which hides rather than shows a
    // tip.
    const char* s = QnFindString(nullptr, nIDText);
    return AddTool(pWnd, s ? s : "", lpRectTool, nIDTool);
}

void CToolTipCtrl::DelTool(CWnd* pWnd, UINT_PTR)
{
    if (!pWnd)
        return;
    for (auto it = m_tools.begin(); it != m_tools.end(); ++it)
        if (it->hwnd == pWnd->GetSafeHwnd()) {
            m_tools.erase(it);
            return;
        }
}

void CToolTipCtrl::UpdateTipText(LPCTSTR lpszText, CWnd* pWnd, UINT_PTR)
{
    for (auto& t : m_tools)
        if (pWnd && t.hwnd == pWnd->GetSafeHwnd()) {
            t.callback = lpszText == LPSTR_TEXTCALLBACK;
            t.text = t.callback ? "" : lpszText;
        }
}

void CToolTipCtrl::Activate(BOOL bActivate) { m_bActive = bActivate; }

void CToolTipCtrl::RelayEvent(LPMSG) {}

CString CToolTipCtrl::GetText(CWnd* pWnd) const
{
    if (!m_bActive || !pWnd)
        return CString();
    for (const auto& t : m_tools) {
        if (t.hwnd != pWnd->GetSafeHwnd())
            continue;
        if (!t.callback)
            return t.text;
        if (!m_pOwner || !m_pOwner->GetSafeHwnd())
            return CString();
        // The owner fills the buffer or points lpszText elsewhere; the
        // tip shows at most 79 characters either way.
        NMTTDISPINFO info{};
        info.hdr.hwndFrom = m_hWnd;
        // idFrom carries the tool's window handle, which is what TTF_IDISHWND tells the owner.
        info.hdr.idFrom = reinterpret_cast<UINT_PTR>(t.hwnd);
        info.hdr.code = TTN_NEEDTEXT;
        info.uFlags = TTF_IDISHWND;
        // lpszText starts out pointing at szText, so an owner that only writes into the buffer is
        // read through the pointer.
        info.lpszText = info.szText;
        m_pOwner->SendMessage(WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info));
        const char* src = info.lpszText ? info.lpszText : info.szText;
        if (src == LPSTR_TEXTCALLBACK)
            return CString();
        // A small value is a string resource id.
        if (reinterpret_cast<std::uintptr_t>(src) < 0x10000) {
            src = QnFindString(info.hinst, static_cast<UINT>(reinterpret_cast<std::uintptr_t>(src)));
            if (!src)
                return CString();
        }
        // strnlen stops at the cap, so a buffer the owner filled without a terminator is not read
        // past its end.
        return CString(src, static_cast<int>(strnlen(src, sizeof info.szText - 1)));
    }
    return CString();
}
