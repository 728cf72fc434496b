#include "hostwidget.h"

#include "guibridge.h"
#include "keystate.h"
#include "wndmenu.h"
#include "wndtable.h"
#include "qnmfcgui/winapi.h"
#include "qnmfcgui/winthread.h"
#include "qnmfcgui/wnd.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>
#include <QUrl>
#include <QWheelEvent>

#include <string>
#include <vector>

namespace qn::gui {

// The files of one WM_DROPFILES, behind an HDROP.
struct DropInfo {
    std::vector<std::string> files;
    POINT pt{};
};

namespace {

HWND g_lastMouse = nullptr;

UINT KeyFlags(Qt::MouseButtons b, Qt::KeyboardModifiers m)
{
    UINT f = 0;
    if (b & Qt::LeftButton) f |= MK_LBUTTON;
    if (b & Qt::RightButton) f |= MK_RBUTTON;
    if (b & Qt::MiddleButton) f |= MK_MBUTTON;
    if (m & Qt::ShiftModifier) f |= MK_SHIFT;
    if (m & Qt::ControlModifier) f |= MK_CONTROL;
    return f;
}

void NoteModifiers(Qt::KeyboardModifiers m)
{
    SetKeyModifiers(m & Qt::ShiftModifier, m & Qt::ControlModifier, m & Qt::AltModifier);
}

UINT VirtualKey(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return static_cast<UINT>('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return static_cast<UINT>('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return static_cast<UINT>(VK_F1 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Menu: return VK_APPS;
    default: return 0;
    }
}

// Input goes through the thread's PreTranslateMessage first, as in a
// message loop, so accelerators and dialog keys can take it.
LRESULT DeliverInput(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG m{h, message, wParam, lParam, 0, {}};
    if (CWinApp* app = AfxGetApp(); app && app->PreTranslateMessage(&m))
        return 0;
    const LRESULT r = QnDispatchToWindow(h, message, wParam, lParam);
    KickIdle();
    return r;
}

} // namespace

HostWidget::HostWidget(HWND h, QWidget* parent) : QWidget(parent), hwnd_(h)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

HWND HostWidget::LastMouseWindow() { return g_lastMouse; }

LRESULT HostWidget::Deliver(UINT message, WPARAM wParam, LPARAM lParam)
{
    return QnDispatchToWindow(hwnd_, message, wParam, lParam);
}

void HostWidget::UpdateGeometry()
{
    UpdateOwnGeometry();
    // Children get no move event when a parent moves, yet their place on
    // the screen changed with it.
    for (QWidget* w : findChildren<QWidget*>())
        if (auto* host = dynamic_cast<HostWidget*>(w))
            host->UpdateOwnGeometry();
}

void HostWidget::UpdateOwnGeometry()
{
    auto s = WndTable::Find(hwnd_);
    if (!s)
        return;
    const QPoint g = mapToGlobal(QPoint(0, clientTop_));
    const QPoint frame = isWindow() ? frameGeometry().topLeft() : g;
    const bool normal = isWindow() && !(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
    std::lock_guard lock(WndTable::Lock());
    s->screen = {g.x(), g.y(), g.x() + width(), g.y() + height() - clientTop_};
    s->frameInset = {g.x() - frame.x(), g.y() - frame.y()};
    if (normal)
        s->normalFrameInset = {s->frameInset.x, s->frameInset.y - clientTop_};
}

void HostWidget::NoteMove()
{
    // geometry(), not pos(): a top-level window's pos() is its frame's.
    const QPoint p = isWindow() ? geometry().topLeft() + QPoint(0, clientTop_) : ClientPos(this);
    if (p == lastPos_)
        return;
    lastPos_ = p;
    Deliver(WM_MOVE, 0, MAKELPARAM(p.x(), p.y()));
}

void HostWidget::NoteFramePlace(QPoint at)
{
    framePlacePending_ = isWindow() && frameGeometry().topLeft() == geometry().topLeft();
    framePlace_ = at;
}

void HostWidget::SettleFramePlace()
{
    if (!framePlacePending_ || !isVisible())
        return;
    // A maximised or full-screen window is placed by the manager; a move
    // would take it out of that state (a main window stored maximised came
    // back normal). Its normal place went to the manager with the frame's
    // corner before it was shown, so it is given up here.
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
        framePlacePending_ = false;
        return;
    }
    if (windowState() & Qt::WindowMinimized)
        return;
    const QPoint frame = frameGeometry().topLeft();
    if (frame == geometry().topLeft())
        return;
    framePlacePending_ = false;
    if (frame != framePlace_)
        move(framePlace_);
}

bool HostWidget::event(QEvent* e)
{
    const bool handled = QWidget::event(e);
    // The window manager frames a shown window without moving its client
    // area, so no move event need come: the first paint after the frame is
    // known settles the place.
    if (framePlacePending_) {
        switch (e->type()) {
        case QEvent::Move:
        case QEvent::Paint:
        case QEvent::Show:
        case QEvent::WindowActivate:
            SettleFramePlace();
            break;
        default:
            break;
        }
    }
    // Showing a top-level window can place its client area elsewhere
    // without a move event (the offscreen plug-in pushes a window at the
    // screen's edge in by its frame); its children's screen rectangles
    // move with it.
    if (e->type() == QEvent::ShowToParent && isWindow() && WndTable::Find(hwnd_)) {
        UpdateGeometry();
        NoteMove();
    }
    return handled;
}

void HostWidget::paintEvent(QPaintEvent*)
{
    auto s = WndTable::Find(hwnd_);
    if (!s)
        return;
    bool invalid;
    std::uint64_t serial;
    {
        std::lock_guard lock(WndTable::Lock());
        invalid = s->hasInvalid;
        serial = s->invalidSerial;
    }
    // A worker-owned window paints on its own thread: its invalid area stays
    // until that thread's WM_PAINT validates it.
    if (invalid && !s->destroying && !s->owner) {
        Deliver(WM_PAINT, 0, 0);
        // A handler that validated nothing would be asked again and again;
        // what another thread invalidated meanwhile stays for the next paint.
        std::lock_guard lock(WndTable::Lock());
        if (s->invalidSerial == serial) {
            s->hasInvalid = false;
            s->erase = false;
        }
    }
    QPainter p(this);
    std::lock_guard lock(s->surface->lock);
    const gdi::Surface& sf = *s->surface;
    if (sf.width > 0 && sf.height > 0) {
        const QImage img(reinterpret_cast<const uchar*>(sf.px.data()), sf.width, sf.height, sf.width * 4,
                         QImage::Format_RGB32);
        p.drawImage(0, clientTop_, img);
    }
}

void HostWidget::resizeEvent(QResizeEvent*)
{
    auto s = WndTable::Find(hwnd_);
    if (!s)
        return;
    if (bar_)
        bar_->setGeometry(0, 0, width(), clientTop_);
    s->surface->Resize(width(), height() - clientTop_, 0xffffffffu);
    UpdateGeometry();
    NoteSize();
}

void HostWidget::SetNonClientBar(QWidget* bar, int height)
{
    if (!bar)
        height = 0;
    const int delta = height - clientTop_;
    bar_ = bar;
    clientTop_ = height;
    if (delta != 0) {
        for (QObject* o : children())
            if (auto* child = dynamic_cast<HostWidget*>(o))
                child->move(child->pos() + QPoint(0, delta));
        if (isWindow())
            SizeTopLevelHost(this, width(), this->height() + delta);
        else
            resize(width(), this->height() + delta);
    }
    if (bar_)
        bar_->setGeometry(0, 0, width(), clientTop_);
    UpdateGeometry();
}

void HostWidget::NoteSize()
{
    const int cy = height() - clientTop_;
    if (lastSize_.cx == width() && lastSize_.cy == cy)
        return;
    lastSize_ = {width(), cy};
    ::InvalidateRect(hwnd_, nullptr, TRUE);
    Deliver(WM_SIZE, SIZE_RESTORED, MAKELPARAM(width(), cy));
}

void HostWidget::moveEvent(QMoveEvent*)
{
    UpdateGeometry();
    NoteMove();
}

void HostWidget::showEvent(QShowEvent*)
{
    auto s = WndTable::Find(hwnd_);
    if (!s)
        return;
    {
        std::lock_guard lock(WndTable::Lock());
        s->visible = true;
    }
    UpdateGeometry();
    s->updatePending.store(false);
    ::InvalidateRect(hwnd_, nullptr, TRUE);
}

void HostWidget::hideEvent(QHideEvent*)
{
    if (auto s = WndTable::Find(hwnd_)) {
        std::lock_guard lock(WndTable::Lock());
        s->visible = false;
    }
}

void HostWidget::Mouse(QMouseEvent* e, UINT message)
{
    g_lastMouse = hwnd_;
    NoteModifiers(e->modifiers());
    HWND target = hwnd_;
    QPoint pos = e->position().toPoint() - QPoint(0, clientTop_);
    const QPoint global = e->globalPosition().toPoint();
    if (HWND cap = ::GetCapture(); cap && cap != hwnd_) {
        if (auto c = WndTable::Find(cap); c && c->widget) {
            target = cap;
            pos = c->widget->mapFromGlobal(global) - QPoint(0, qn::gui::ClientTop(c->widget));
        }
    }
    if (message == WM_MOUSEMOVE && !::GetCapture())
        DeliverInput(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(1, WM_MOUSEMOVE));
    DeliverInput(target, message, KeyFlags(e->buttons(), e->modifiers()), MAKELPARAM(pos.x(), pos.y()));
}

void HostWidget::mousePressEvent(QMouseEvent* e)
{
    switch (e->button()) {
    case Qt::LeftButton: Mouse(e, WM_LBUTTONDOWN); break;
    case Qt::RightButton: Mouse(e, WM_RBUTTONDOWN); break;
    case Qt::MiddleButton: Mouse(e, WM_MBUTTONDOWN); break;
    default: break;
    }
}

void HostWidget::mouseReleaseEvent(QMouseEvent* e)
{
    switch (e->button()) {
    case Qt::LeftButton: Mouse(e, WM_LBUTTONUP); break;
    case Qt::RightButton: Mouse(e, WM_RBUTTONUP); break;
    case Qt::MiddleButton: Mouse(e, WM_MBUTTONUP); break;
    default: break;
    }
}

void HostWidget::mouseDoubleClickEvent(QMouseEvent* e)
{
    switch (e->button()) {
    case Qt::LeftButton: Mouse(e, WM_LBUTTONDBLCLK); break;
    case Qt::RightButton: Mouse(e, WM_RBUTTONDBLCLK); break;
    case Qt::MiddleButton: Mouse(e, WM_MBUTTONDBLCLK); break;
    default: break;
    }
}

void HostWidget::mouseMoveEvent(QMouseEvent* e) { Mouse(e, WM_MOUSEMOVE); }

void HostWidget::wheelEvent(QWheelEvent* e)
{
    const QPoint g = e->globalPosition().toPoint();
    const int delta = e->angleDelta().y();
    DeliverInput(hwnd_, WM_MOUSEWHEEL,
                 MAKEWPARAM(KeyFlags(e->buttons(), e->modifiers()), static_cast<short>(delta)),
                 MAKELPARAM(g.x(), g.y()));
}

void HostWidget::keyPressEvent(QKeyEvent* e)
{
    NoteModifiers(e->modifiers());
    const UINT vk = VirtualKey(e->key());
    // With Alt (and without Ctrl) keys are system keys, as the original
    // reports them; bit 29 of lParam says Alt was down.
    const bool sys = (e->modifiers() & Qt::AltModifier) && !(e->modifiers() & Qt::ControlModifier);
    const LPARAM flags = MAKELPARAM(1, (e->isAutoRepeat() ? 0x4000 : 0) | (sys ? 0x2000 : 0));
    if (vk)
        DeliverInput(hwnd_, sys ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, flags);
    const QString text = e->text();
    if (!text.isEmpty() && text.at(0).unicode() < 256 && WndTable::Find(hwnd_))
        DeliverInput(hwnd_, sys ? WM_SYSCHAR : WM_CHAR, text.at(0).unicode(), flags);
}

void HostWidget::keyReleaseEvent(QKeyEvent* e)
{
    Qt::KeyboardModifiers m = e->modifiers();
    // Releasing a modifier key itself may still report it held.
    if (e->key() == Qt::Key_Shift)
        m &= ~Qt::ShiftModifier;
    else if (e->key() == Qt::Key_Control)
        m &= ~Qt::ControlModifier;
    else if (e->key() == Qt::Key_Alt)
        m &= ~Qt::AltModifier;
    NoteModifiers(m);
    const bool sys = (m & Qt::AltModifier) && !(m & Qt::ControlModifier);
    if (const UINT vk = VirtualKey(e->key()))
        DeliverInput(hwnd_, sys ? WM_SYSKEYUP : WM_KEYUP, vk, MAKELPARAM(1, 0xC000 | (sys ? 0x2000 : 0)));
}

void HostWidget::focusInEvent(QFocusEvent*) { Deliver(WM_SETFOCUS, 0, 0); }
void HostWidget::focusOutEvent(QFocusEvent*) { Deliver(WM_KILLFOCUS, 0, 0); }

void HostWidget::contextMenuEvent(QContextMenuEvent* e)
{
    // The mouse form comes from WM_RBUTTONUP's default handling, as on the
    // original platform; only the keyboard form starts here.
    if (e->reason() == QContextMenuEvent::Keyboard)
        DeliverInput(hwnd_, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd_), MAKELPARAM(-1, -1));
}

void HostWidget::closeEvent(QCloseEvent* e)
{
    // WM_CLOSE decides; its default handling destroys the window. A
    // greyed Close in the system menu refuses the window manager's close.
    e->ignore();
    if (WndTable::Find(hwnd_) && !SystemCloseGreyed(hwnd_))
        Deliver(WM_CLOSE, 0, 0);
}

void HostWidget::timerEvent(QTimerEvent* e)
{
    auto s = WndTable::Find(hwnd_);
    if (!s)
        return;
    for (const auto& [id, qtId] : s->timers) {
        if (qtId != e->timerId())
            continue;
        const UINT_PTR timerId = id;
        auto proc = s->timerProcs.find(timerId);
        if (proc != s->timerProcs.end() && proc->second)
            proc->second(hwnd_, WM_TIMER, timerId, 0);
        else
            Deliver(WM_TIMER, timerId, 0);
        KickIdle();
        return;
    }
}

void HostWidget::dragEnterEvent(QDragEnterEvent* e)
{
    auto s = WndTable::Find(hwnd_);
    if (s && (s->exStyle & WS_EX_ACCEPTFILES) && e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void HostWidget::dropEvent(QDropEvent* e)
{
    auto* info = new DropInfo;
    for (const QUrl& u : e->mimeData()->urls())
        if (u.isLocalFile())
            info->files.push_back(u.toLocalFile().toStdString());
    const QPoint p = e->position().toPoint();
    info->pt = {p.x(), p.y() - clientTop_};
    e->acceptProposedAction();
    // The handler frees it with DragFinish.
    Deliver(WM_DROPFILES, reinterpret_cast<WPARAM>(info), 0);
}

} // namespace qn::gui

UINT DragQueryFile(HDROP hDrop, UINT iFile, LPTSTR lpszFile, UINT cch)
{
    auto* info = reinterpret_cast<qn::gui::DropInfo*>(hDrop);
    if (!info)
        return 0;
    if (iFile == 0xFFFFFFFFu)
        return static_cast<UINT>(info->files.size());
    if (iFile >= info->files.size())
        return 0;
    const std::string& f = info->files[iFile];
    if (!lpszFile || cch == 0)
        return static_cast<UINT>(f.size());
    const std::size_t n = std::min<std::size_t>(f.size(), cch - 1);
    f.copy(lpszFile, n);
    lpszFile[n] = '\0';
    return static_cast<UINT>(n);
}

BOOL DragQueryPoint(HDROP hDrop, LPPOINT lppt)
{
    auto* info = reinterpret_cast<qn::gui::DropInfo*>(hDrop);
    if (!info || !lppt)
        return FALSE;
    *lppt = info->pt;
    return TRUE;
}

void DragFinish(HDROP hDrop) { delete reinterpret_cast<qn::gui::DropInfo*>(hDrop); }
