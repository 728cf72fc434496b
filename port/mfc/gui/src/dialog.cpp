#include "controls/ctlimpl.h"
#include "guibridge.h"
#include "qtfont.h"
#include "menufill.h"
#include "wndmenu.h"
#include "wndtable.h"
#include "qnmfcgui/menu.h"
#include "qnmfcgui/dialog.h"
#include "dlgtemplate.h"
#include "qnmfcgui/winthread.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <cstring>
#include <string>

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

namespace {

RECT DluToPixels(short x, short y, short cx, short cy)
{
    const int l = x * QN_DLU_BASE_X / 4;
    const int t = y * QN_DLU_BASE_Y / 8;
    return {l, t, l + cx * QN_DLU_BASE_X / 4, t + cy * QN_DLU_BASE_Y / 8};
}

// The CWnd class that serves a template control of the given class.
std::unique_ptr<CWnd> MakeControlObject(const char* cls)
{
    std::string n(cls ? cls : "");
    for (char& c : n)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (n == "edit")
        return std::make_unique<CEdit>();
    if (n == "static")
        return std::make_unique<CStatic>();
    if (n == "button")
        return std::make_unique<CButton>();
    if (n == "combobox")
        return std::make_unique<CComboBox>();
    if (n == "listbox")
        return std::make_unique<CListBox>();
    if (n == "msctls_trackbar32")
        return std::make_unique<CSliderCtrl>();
    if (n == "msctls_progress32")
        return std::make_unique<CProgressCtrl>();
    if (n == "scrollbar")
        return std::make_unique<CScrollBar>();
    if (n == "systreeview32")
        return std::make_unique<CTreeCtrl>();
    return nullptr;
}

// One template item as a child of parent: nullptr when the layer has no
// class for it or the control could not be created.
std::unique_ptr<CWnd> CreateItemControl(const QN_DLGITEM& it, CWnd* parent)
{
    auto obj = MakeControlObject(it.cls);
    if (!obj)
        return nullptr;
    const RECT r = DluToPixels(it.x, it.y, it.cx, it.cy);
    if (!QnCreateControl(obj.get(), it.cls, it.text ? it.text : "", it.style | WS_CHILD | WS_VISIBLE, r, parent,
                         static_cast<UINT>(it.id), it.items))
        return nullptr;
    return obj;
}

// A template name "#n" or "n" names id n.
UINT IdFromName(LPCTSTR name)
{
    if (!name || !*name)
        return 0;
    const char* p = name[0] == '#' ? name + 1 : name;
    char* end = nullptr;
    const unsigned long v = std::strtoul(p, &end, 10);
    return (end != p && *end == '\0' && v > 0 && v < 65536) ? static_cast<UINT>(v) : 0;
}

bool IsDescendant(HWND child, HWND ancestor)
{
    for (HWND h = child; h; h = ::GetParent(h))
        if (h == ancestor)
            return true;
    return false;
}

// The top-level window a dialog belongs to: the named parent's, else the
// window the user is working in, else the main window.
CWnd* OwnerWindow(CWnd* named)
{
    if (named && ::IsWindow(named->GetSafeHwnd()))
        return named->GetTopLevelParent();
    if (QWidget* active = QApplication::activeWindow())
        for (const auto& s : qn::gui::WndTable::All())
            if (s->widget == active && s->wnd && !s->owner)
                return s->wnd;
    return AfxGetMainWnd();
}

// Keeps a dialog's window transient for its owner's window, so the window
// manager stacks it above the owner: a click on the owner must not bury a
// modal dialog that still holds the input. The tie is on the Qt windows, not
// a widget parent, since disabling the owner for the modal loop would
// disable a child widget with it. It is made again at every show, as Qt may
// give the widget a new native window.
class TransientTie : public QObject {
public:
    TransientTie(QWidget* dialog, QWidget* owner) : QObject(dialog), dialog_(dialog), owner_(owner)
    {
        dialog->installEventFilter(this);
        Apply();
    }

    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o == dialog_ && e->type() == QEvent::Show)
            Apply();
        return false;
    }

private:
    void Apply()
    {
        if (!owner_ || !dialog_)
            return;
        QWindow* ownerWin = owner_->window()->windowHandle();
        if (!ownerWin) {
            owner_->window()->winId();
            ownerWin = owner_->window()->windowHandle();
        }
        dialog_->winId();
        if (QWindow* own = dialog_->windowHandle(); own && ownerWin && own != ownerWin)
            own->setTransientParent(ownerWin);
    }

    QWidget* dialog_;
    QPointer<QWidget> owner_;
};

} // namespace

CDialog::CDialog() = default;

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd)
{
    m_nIDHelp = nIDTemplate;
}

CDialog::CDialog(LPCTSTR lpszTemplateName, CWnd* pParentWnd)
    : m_lpszTemplateName(lpszTemplateName), m_nIDTemplate(IdFromName(lpszTemplateName)), m_pParentWnd(pParentWnd)
{
}

CDialog::~CDialog()
{
    if (m_hWnd && ::IsWindow(m_hWnd) && qn::gui::IsGuiThread())
        DestroyWindow();
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd)
{
    m_nIDTemplate = nIDTemplate;
    if (pParentWnd)
        m_pParentWnd = pParentWnd;
    return CreateIndirect(QnFindDialog(nullptr, nIDTemplate), m_pParentWnd);
}

BOOL CDialog::Create(LPCTSTR lpszTemplateName, CWnd* pParentWnd)
{
    m_lpszTemplateName = lpszTemplateName;
    return Create(IdFromName(lpszTemplateName), pParentWnd);
}

BOOL CDialog::CreateIndirect(const QN_DLGTEMPLATE* pTemplate, CWnd* pParentWnd)
{
    if (!pTemplate || m_hWnd || !qn::gui::IsGuiThread())
        return FALSE;
    m_bModal = false;
    m_bEnded = false;
    if (!CreateFromTemplate(pTemplate, pParentWnd))
        return FALSE;
    if ((pTemplate->style & WS_VISIBLE) && !m_bEnded && ::IsWindow(m_hWnd))
        ShowWindow(SW_SHOW);
    return ::IsWindow(m_hWnd);
}

SIZE qn::gui::TemplateSize(const QN_DLGTEMPLATE* t)
{
    const RECT r = DluToPixels(0, 0, t->cx, t->cy);
    return {r.right, r.bottom};
}

void qn::gui::CreateTemplateControls(CWnd* parent, const QN_DLGTEMPLATE* t, std::vector<std::unique_ptr<CWnd>>& out)
{
    ApplyTemplateFont(parent->GetSafeHwnd(), t);
    for (int i = 0; i < t->count; ++i)
        if (auto obj = CreateItemControl(t->items[i], parent))
            out.push_back(std::move(obj));
}

BOOL CDialog::CreateFromTemplate(const QN_DLGTEMPLATE* t, CWnd* parent)
{
    RECT rc = DluToPixels(t->x, t->y, t->cx, t->cy);
    const bool child = (t->style & WS_CHILD) != 0;
    if (!child) {
        // A popup's position counts from its owner's client area.
        POINT owner{0, 0};
        if (parent && ::IsWindow(parent->GetSafeHwnd()))
            parent->ClientToScreen(&owner);
        rc.left += owner.x;
        rc.right += owner.x;
        rc.top += owner.y;
        rc.bottom += owner.y;
    }
    m_nDefID = IDOK;
    // A modeless dialog is owned by its parent's top-level window, so it
    // stays above it and goes with it. A modal one disables its owner
    // instead, and a modeless one without a parent must not die with the
    // window that happens to be active: both are only kept above their
    // owner by the window manager.
    CWnd* owner = nullptr;
    if (!child && !m_bModal && parent && ::IsWindow(parent->GetSafeHwnd()))
        owner = parent->GetTopLevelParent();
    if (!CreateEx(0, "#32770", t->caption ? t->caption : "", t->style & ~static_cast<DWORD>(WS_VISIBLE), rc,
                  child ? parent : owner, 0))
        return FALSE;
    const HWND self = m_hWnd;
    if (!child && !owner)
        if (CWnd* above = m_bModal ? parent : OwnerWindow(nullptr); above && above->GetSafeHwnd() != self)
            if (auto mine = qn::gui::WndTable::Find(self), theirs = qn::gui::WndTable::Find(above->GetSafeHwnd());
                mine && theirs && mine->widget && theirs->widget) {
                mine->widget->setWindowFlags((mine->widget->windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
                new TransientTie(mine->widget, theirs->widget);
            }
    qn::gui::ApplyTemplateFont(self, t);
    // The template's menu: a bar above the client area, which keeps the
    // template's size (the controls' dialog units count from under it).
    if (!child && t->menu) {
        CMenu menu;
        if (menu.LoadMenu(t->menu))
            qn::gui::SetWindowMenu(self, menu.Detach(), true);
    }
    if (!child && (t->style & DS_CENTER))
        CenterWindow(parent);
    m_autoControls.clear();
    for (int i = 0; i < t->count; ++i) {
        const QN_DLGITEM& it = t->items[i];
        auto obj = CreateItemControl(it, this);
        if (!obj)
            continue;
        if (std::strcmp(it.cls, "Button") == 0 && (it.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            m_nDefID = static_cast<UINT>(it.id);
        m_autoControls.push_back(std::move(obj));
    }
    if (!::IsWindow(self))
        return FALSE;
    const LRESULT focus = QnDispatchToWindow(self, WM_INITDIALOG, 0, 0);
    if (focus && ::IsWindow(self)) {
        // The first control that takes the focus gets it, as the original
        // gives it to the first tab stop.
        for (const auto& c : m_autoControls)
            if (c->GetSafeHwnd() && (c->GetStyle() & WS_TABSTOP)) {
                GotoDlgCtrl(c.get());
                break;
            }
    }
    return ::IsWindow(self);
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        LRESULT r = 0;
        if (OnWndMsg(message, wParam, lParam, &r))
            return r;
        return OnInitDialog();
    }
    case WM_CLOSE: {
        LRESULT r = 0;
        if (OnWndMsg(message, wParam, lParam, &r))
            return r;
        // The close box is Cancel.
        ::SendMessage(m_hWnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return 0;
    }
    case WM_KEYDOWN:
        if ((wParam == VK_RETURN || wParam == VK_ESCAPE) && HandleDialogKey(m_hWnd, static_cast<UINT>(wParam)))
            return 0;
        break;
    case DM_GETDEFID:
        return MAKELRESULT(m_nDefID, 0x534B);
    case WM_INITMENUPOPUP: {
        LRESULT r = 0;
        if (OnWndMsg(message, wParam, lParam, &r))
            return r;
        UpdateMenuPopup(CMenu::FromHandle(reinterpret_cast<HMENU>(wParam)), HIWORD(lParam) != 0);
        return 0;
    }
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

BOOL CDialog::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg && pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE) &&
        IsDescendant(pMsg->hwnd, m_hWnd))
        return HandleDialogKey(pMsg->hwnd, static_cast<UINT>(pMsg->wParam));
    return CWnd::PreTranslateMessage(pMsg);
}

BOOL CDialog::HandleDialogKey(HWND target, UINT vk)
{
    if (vk == VK_ESCAPE) {
        CWnd* cancel = GetDlgItem(IDCANCEL);
        ::SendMessage(m_hWnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                      reinterpret_cast<LPARAM>(cancel ? cancel->GetSafeHwnd() : nullptr));
        return TRUE;
    }
    // A focused push button answers Enter itself; a multi-line edit that
    // wants Enter keeps it.
    UINT id = m_nDefID;
    if (target != m_hWnd) {
        if (auto c = qn::gui::ControlOf(target)) {
            if (dynamic_cast<CEdit*>(CWnd::FromHandle(target)) && (c->style & ES_MULTILINE) &&
                (c->style & ES_WANTRETURN))
                return FALSE;
            if (dynamic_cast<CButton*>(CWnd::FromHandle(target))) {
                const DWORD type = c->style & BS_TYPEMASK;
                if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON)
                    id = static_cast<UINT>(CWnd::FromHandle(target)->GetDlgCtrlID());
            }
        }
    }
    CWnd* button = GetDlgItem(static_cast<int>(id));
    if (button && !button->IsWindowEnabled())
        return TRUE;
    ::SendMessage(m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                  reinterpret_cast<LPARAM>(button ? button->GetSafeHwnd() : nullptr));
    return TRUE;
}

void CDialog::UpdateMenuPopup(CMenu* pPopup, bool bSysMenu)
{
    if (!pPopup || bSysMenu)
        return;
    // The dialog's own update handlers set the items; an item without one
    // keeps the state the program gave it (a dialog has no routing that
    // would find a handler elsewhere).
    qn::gui::UpdatePopupItems(pPopup, this, FALSE);
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::EndDialog(int nResult)
{
    m_nModalResult = nResult;
    if (m_bModal) {
        m_bEnded = true;
        // Wakes the modal loop when it is waiting for events.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
        return;
    }
    if (::IsWindow(m_hWnd))
        ShowWindow(SW_HIDE);
}

BOOL CDialog::ContinueModal() { return m_bModal && !m_bEnded; }

INT_PTR CDialog::DoModal()
{
    if (!qn::gui::IsGuiThread()) {
        INT_PTR r = -1;
        if (!qn::gui::RunOnGuiSync([this, &r] { r = DoModal(); }))
            return -1;
        return r;
    }
    const QN_DLGTEMPLATE* t = QnFindDialog(nullptr, m_nIDTemplate);
    if (!t || m_hWnd)
        return -1;
    CWnd* parent = OwnerWindow(m_pParentWnd);
    const bool disableParent = parent && parent->IsWindowEnabled();
    if (disableParent)
        parent->EnableWindow(FALSE);
    m_bModal = true;
    m_bEnded = false;
    m_nModalResult = -1;
    if (!CreateFromTemplate(t, parent)) {
        m_bModal = false;
        if (disableParent)
            parent->EnableWindow(TRUE);
        if (m_hWnd)
            DestroyWindow();
        return -1;
    }
    const HWND self = m_hWnd;
    if (!m_bEnded)
        ShowWindow(SW_SHOW);
    LPARAM idleCount = 0;
    while (ContinueModal() && ::IsWindow(self)) {
        // Idle work (command-update of the dialog's controls) runs until
        // the handler says it has nothing more to do.
        if (idleCount >= 0 && !::SendMessage(self, WM_KICKIDLE, 0, idleCount++))
            idleCount = -1;
        if (!ContinueModal())
            break;
        qn::gui::SyncWindowMenuBar(self);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        qn::gui::Drain();
        if (idleCount < 0)
            idleCount = 0;
    }
    const int result = m_nModalResult;
    m_bModal = false;
    if (disableParent && ::IsWindow(parent->GetSafeHwnd()))
        parent->EnableWindow(TRUE);
    if (::IsWindow(self))
        DestroyWindow();
    return result;
}

void CDialog::GotoDlgCtrl(CWnd* pWndCtrl)
{
    if (!pWndCtrl)
        return;
    pWndCtrl->SetFocus();
    if (dynamic_cast<CEdit*>(pWndCtrl))
        pWndCtrl->SendMessage(EM_SETSEL, 0, -1);
}

void CDialog::NextDlgCtrl() const
{
    if (auto s = qn::gui::WndTable::Find(m_hWnd); s && s->widget)
        if (QWidget* f = s->widget->focusWidget())
            f->nextInFocusChain()->setFocus(Qt::TabFocusReason);
}

void CDialog::PrevDlgCtrl() const
{
    if (auto s = qn::gui::WndTable::Find(m_hWnd); s && s->widget)
        if (QWidget* f = s->widget->focusWidget())
            f->previousInFocusChain()->setFocus(Qt::BacktabFocusReason);
}

void CDialog::SetDefID(UINT nID) { m_nDefID = nID; }
DWORD CDialog::GetDefID() const { return MAKELONG(m_nDefID, 0x534B); }

void CDialog::MapDialogRect(LPRECT lpRect) const
{
    if (!lpRect)
        return;
    *lpRect = DluToPixels(static_cast<short>(lpRect->left), static_cast<short>(lpRect->top),
                          static_cast<short>(lpRect->right - lpRect->left),
                          static_cast<short>(lpRect->bottom - lpRect->top));
}
