#include "ctlimpl.h"

#include "../guibridge.h"
#include "../wndtable.h"
#include "qnmfcgui/controls.h"
#include "qnmfcgui/winthread.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QVariant>
#include <QVBoxLayout>
#include <QWidget>

#include <atomic>
#include <cstring>
#include <map>

using qn::gui::WndTable;

namespace qn::gui {

namespace {

std::mutex g_lock;
std::map<HWND, std::shared_ptr<ControlImpl>>& Controls()
{
    static auto* m = new std::map<HWND, std::shared_ptr<ControlImpl>>;
    return *m;
}
std::atomic<unsigned long> g_seq{0};

int IdOf(HWND h)
{
    auto s = WndTable::Find(h);
    if (!s)
        return 0;
    std::lock_guard g(WndTable::Lock());
    return s->id;
}

// Enter and Escape pressed in a control are offered to the windows above
// it (a dialog takes them) before the Qt widget sees them, as a message
// loop's PreTranslateMessage would.
class DialogKeys : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress)
            return false;
        const auto* ke = static_cast<QKeyEvent*>(e);
        const int key = ke->key();
        if (key == Qt::Key_F10 && !(ke->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)))
            return OpenMenuBar(o);
        UINT vk = 0;
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            vk = VK_RETURN;
        else if (key == Qt::Key_Escape)
            vk = VK_ESCAPE;
        if (!vk)
            return false;
        const HWND h = reinterpret_cast<HWND>(o->property("qnHwnd").value<qulonglong>());
        if (!WndTable::Find(h))
            return false;
        MSG m{h, WM_KEYDOWN, vk, MAKELPARAM(1, 0), 0, {}};
        if (CWinApp* app = AfxGetApp())
            return app->PreTranslateMessage(&m);
        for (HWND w = h; w; w = ::GetParent(w))
            if (CWnd* wnd = CWnd::FromHandle(w); wnd && wnd->PreTranslateMessage(&m))
                return true;
        return false;
    }

private:
    // F10 in a control opens the menu bar of the window it lies in, as the
    // default handling of the key does for every window on the original.
    static bool OpenMenuBar(QObject* o)
    {
        HWND h = reinterpret_cast<HWND>(o->property("qnHwnd").value<qulonglong>());
        if (!WndTable::Find(h))
            return false;
        while (HWND parent = ::GetParent(h))
            h = parent;
        ::SendMessage(h, WM_SYSCOMMAND, SC_KEYMENU, 0);
        return true;
    }
};

std::shared_ptr<ControlImpl> Make(const std::string& cls, QWidget* host, DWORD style, const char* text,
                                  const char* items)
{
    if (cls == "edit")
        return MakeEdit(host, style, text);
    if (cls == "static")
        return MakeStatic(host, style, text);
    if (cls == "button")
        return MakeButton(host, style, text);
    if (cls == "combobox")
        return MakeComboBox(host, style, items);
    if (cls == "listbox")
        return MakeListBox(host, style, items);
    if (cls == "msctls_trackbar32")
        return MakeTrackbar(host, style);
    if (cls == "msctls_progress32")
        return MakeProgress(host, style);
    if (cls == "scrollbar")
        return MakeScrollBar(host, style);
    if (cls == "systreeview32")
        return MakeTree(host, style);
    return nullptr;
}

} // namespace

std::shared_ptr<ControlImpl> ControlOf(HWND h)
{
    std::lock_guard g(g_lock);
    auto it = Controls().find(h);
    return it == Controls().end() ? nullptr : it->second;
}

void ControlImpl::Command(UINT code) const
{
    HWND parent = ::GetParent(hwnd);
    const int id = IdOf(hwnd);
    if (parent)
        ::SendMessage(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(hwnd));
}

void ControlImpl::Scroll(bool vertical, UINT code, int pos) const
{
    if (HWND parent = ::GetParent(hwnd))
        ::SendMessage(parent, vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(pos)),
                      reinterpret_cast<LPARAM>(hwnd));
}

LRESULT ControlImpl::Notify(NMHDR* hdr) const
{
    hdr->hwndFrom = hwnd;
    hdr->idFrom = static_cast<UINT_PTR>(IdOf(hwnd));
    HWND parent = ::GetParent(hwnd);
    return parent ? ::SendMessage(parent, WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr)) : 0;
}

void ControlImpl::SetTitle(const std::string& text) const
{
    if (auto s = WndTable::Find(hwnd)) {
        std::lock_guard g(WndTable::Lock());
        s->title = text;
    }
}

std::string ControlImpl::Title() const
{
    auto s = WndTable::Find(hwnd);
    if (!s)
        return {};
    std::lock_guard g(WndTable::Lock());
    return s->title;
}

bool CreateControl(CWnd* wnd, const char* cls, const char* text, DWORD style, const RECT& rect, CWnd* parent,
                   UINT id, const char* items)
{
    if (!wnd || !cls || !parent)
        return false;
    const DWORD visible = style & WS_VISIBLE;
    if (!wnd->CreateEx(0, cls, text, (style & ~static_cast<DWORD>(WS_VISIBLE)) | WS_CHILD, rect, parent, id))
        return false;
    if (!AttachControl(wnd, cls, text, style, items)) {
        wnd->DestroyWindow();
        return false;
    }
    if (visible)
        wnd->ShowWindow(SW_SHOW);
    return true;
}

bool AttachControl(CWnd* wnd, const char* cls, const char* text, DWORD style, const char* items)
{
    if (!wnd || !cls)
        return false;
    std::string name(cls);
    for (char& c : name)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    auto s = WndTable::Find(wnd->GetSafeHwnd());
    if (!s || !s->widget || ControlOf(wnd->GetSafeHwnd()))
        return false;
    auto impl = Make(name, s->widget, style, text ? text : "", items);
    if (!impl)
        return false;
    impl->hwnd = wnd->GetSafeHwnd();
    impl->style = style;
    impl->seq = ++g_seq;
    auto* layout = new QVBoxLayout(s->widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(impl->Widget());
    // Clicks belong to the Qt control; focus goes to it too.
    s->widget->setFocusProxy(impl->Widget());
    static DialogKeys* keys = new DialogKeys(QCoreApplication::instance());
    impl->Widget()->setProperty("qnHwnd", QVariant::fromValue(reinterpret_cast<qulonglong>(impl->hwnd)));
    impl->Widget()->installEventFilter(keys);
    {
        std::lock_guard g(g_lock);
        Controls()[impl->hwnd] = impl;
    }
    if (s->widget->isVisible())
        impl->Widget()->show();
    impl->Created(text ? text : "");
    return true;
}

// A control's connections are functors without a context object, so the
// widget itself is their receiver: dropping only those keeps the
// connections Qt's own caches (accessibility, style sheets) made to the
// widget's destroyed(), which free their entries when it is deleted. A
// wildcard disconnect cut those too, and every destroyed window left its
// controls' accessibility records behind, about 1 KB per dialog.
static void Silence(QWidget* w)
{
    w->blockSignals(true);
    QObject::disconnect(w, nullptr, w, nullptr);
}

// The control's own procedure drops its record on WM_NCDESTROY; a control
// whose object went first (a dialog's member destroyed before the dialog's
// window) never sees that message through it, so the window's destruction
// drops the record too.
void ForgetControl(HWND h)
{
    std::shared_ptr<ControlImpl> impl;
    {
        std::lock_guard g(g_lock);
        auto it = Controls().find(h);
        if (it == Controls().end())
            return;
        impl = std::move(it->second);
        Controls().erase(it);
    }
    if (QWidget* w = impl->Widget())
        Silence(w);
}

std::size_t ControlRecords()
{
    std::lock_guard g(g_lock);
    return Controls().size();
}

} // namespace qn::gui

LRESULT QnControlDefWindowProc(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    const HWND h = wnd->GetSafeHwnd();
    if (auto impl = qn::gui::ControlOf(h)) {
        LRESULT r = 0;
        if (message == WM_NCDESTROY) {
            // The Qt widget outlives the window for a moment (deleted
            // later); nothing it signals may reach the control any more.
            if (QWidget* w = impl->Widget())
                qn::gui::Silence(w);
            std::lock_guard g(qn::gui::g_lock);
            qn::gui::Controls().erase(h);
        } else if (impl->Proc(message, wParam, lParam, &r)) {
            return r;
        }
    }
    return wnd->CWnd::DefWindowProc(message, wParam, lParam);
}

BOOL QnCreateControl(CWnd* wnd, LPCTSTR cls, LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                     LPCTSTR items)
{
    return qn::gui::CreateControl(wnd, cls, text, style, rect, parent, id, items);
}
