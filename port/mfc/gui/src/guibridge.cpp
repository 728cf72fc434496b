#include "guibridge.h"

#include "hostwidget.h"
#include "qtfont.h"
#include "wndtable.h"
#include "qnmfcgui/winthread.h"
#include "qnmfcgui/wnd.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <sys/eventfd.h>
#include <unistd.h>

namespace qn::gui {

namespace {

std::atomic<DWORD> g_guiTid{0};
std::atomic<int> g_wakeFd{-1};
std::atomic<int> g_screenW{1024};
std::atomic<int> g_screenH{768};
// Set once by Init on the GUI thread, before any other thread can see it.
// Never destroyed, so the GUI thread's queue outlives the process's static
// destruction: a call still queued at exit (a node thread's request to
// remove a window, say) holds GUI objects whose destructors would run Qt
// code after Qt's own statics are gone.
std::shared_ptr<ThreadQueue>& GuiQueueSlot()
{
    static auto* slot = new std::shared_ptr<ThreadQueue>;
    return *slot;
}
std::mutex g_guiQueueLock;

struct Loop {
    QSocketNotifier* notifier = nullptr;
    QTimer* idle = nullptr;
    long idleCount = 0;
    bool idleEnabled = false;
    // Input reached some widget since the loop last went idle.
    bool inputSinceIdle = false;
};
Loop& L()
{
    static Loop l;
    return l;
}

// Notes input to any widget, the layer's own and Qt's (a control's list,
// a dialog bar's button, the menu bar): their handlers change what the
// commands' update handlers answer (a class picked, a view switched), and
// the idle update must follow once the loop has handled it, as the
// original's runs whenever its message queue empties.
class InputWatch : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
        case QEvent::Drop:
        case QEvent::Close:
            L().inputSinceIdle = true;
            break;
        default:
            break;
        }
        return false;
    }
};

void Wake()
{
    const int fd = g_wakeFd.load(std::memory_order_acquire);
    if (fd >= 0) {
        const std::uint64_t one = 1;
        ssize_t n = ::write(fd, &one, sizeof one);
        (void)n;
    }
}

} // namespace

bool Init(int& argc, char** argv)
{
    if (HasGui())
        return IsGuiThread();
    if (!QApplication::instance())
        new QApplication(argc, argv);
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return false;
    // Qt takes LC_NUMERIC from the environment; printf and scanf of the
    // system expect '.' decimals.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setQuitOnLastWindowClosed(false);
    // One menu font for the bar and every popup, owner-drawn items included.
    QApplication::setFont(MenuFont(), "QMenuBar");
    QApplication::setFont(MenuFont(), "QMenu");
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        g_screenW = s->geometry().width();
        g_screenH = s->geometry().height();
    }
    auto q = ThreadQueue::Current();
    {
        std::lock_guard g(g_guiQueueLock);
        GuiQueueSlot() = q;
    }
    const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    L().notifier = new QSocketNotifier(fd, QSocketNotifier::Read, app);
    QObject::connect(L().notifier, &QSocketNotifier::activated, app, [fd] {
        std::uint64_t v;
        ssize_t n = ::read(fd, &v, sizeof v);
        (void)n;
        Drain();
    });
    app->installEventFilter(new InputWatch(app));
    // The loop is about to wait: every event that came is handled.
    if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance())
        QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, app, [] {
            if (L().inputSinceIdle) {
                L().inputSinceIdle = false;
                KickIdle();
            }
        });
    L().idle = new QTimer(app);
    L().idle->setInterval(0);
    QObject::connect(L().idle, &QTimer::timeout, app, [] {
        CWinApp* a = AfxGetApp();
        if (!a || !a->OnIdle(L().idleCount++)) {
            L().idle->stop();
            L().idleCount = 0;
        }
    });
    TrackFocus();
    g_wakeFd.store(fd, std::memory_order_release);
    q->SetWaker(&Wake);
    g_guiTid.store(ThisThreadId(), std::memory_order_release);
    // Anything posted before the loop existed.
    if (q->Size())
        Wake();
    return true;
}

bool HasGui() { return g_guiTid.load(std::memory_order_acquire) != 0; }
bool IsGuiThread() { return HasGui() && g_guiTid.load(std::memory_order_acquire) == ThisThreadId(); }
DWORD GuiThreadId() { return g_guiTid.load(std::memory_order_acquire); }

std::shared_ptr<ThreadQueue> GuiQueue()
{
    std::lock_guard g(g_guiQueueLock);
    return GuiQueueSlot();
}

void RunOnGuiAsync(std::function<void()> fn)
{
    if (IsGuiThread()) {
        fn();
        return;
    }
    auto q = GuiQueue();
    if (!q)
        return;
    Item it;
    it.call = std::move(fn);
    q->Post(std::move(it));
}

bool RunOnGuiSync(const std::function<void()>& fn)
{
    if (IsGuiThread()) {
        fn();
        return true;
    }
    auto q = GuiQueue();
    if (!q)
        return false;
    Item it;
    it.call = fn;
    it.reply = std::make_shared<Reply>();
    auto reply = it.reply;
    q->Post(std::move(it));
    reply->Wait();
    return true;
}

void Drain()
{
    auto q = GuiQueue();
    if (!q || !IsGuiThread())
        return;
    // Only what is queued now: a handler that posts again does not starve Qt.
    std::size_t n = q->Size();
    Item it;
    while (n-- > 0 && q->Take(it, nullptr, 0, 0, true, false)) {
        if (it.call) {
            it.call();
            if (it.reply)
                it.reply->Finish(0);
        } else if (it.reply) {
            it.reply->Finish(QnDispatchToWindow(it.msg.hwnd, it.msg.message, it.msg.wParam, it.msg.lParam));
        } else {
            DispatchPosted(it.msg);
        }
        it = Item{};
    }
    KickIdle();
}

void ProcessPendingEvents()
{
    if (!IsGuiThread())
        return;
    Drain();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // DestroyWindow hands its widget to deleteLater, which only an event
    // loop runs: a program (or test) that pumps through PeekMessage alone
    // would keep every destroyed window's widgets. With no loop running and
    // no message being handled no widget of ours is on the stack, so the
    // deletes are run here; inside a loop the loop does it.
    if (DispatchDepth() == 0 && QThread::currentThread()->loopLevel() == 0)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void RequestUpdate(HWND h)
{
    auto s = WndTable::Find(h);
    if (!s)
        return;
    if (IsGuiThread()) {
        if (s->widget)
            s->widget->update();
        return;
    }
    if (s->updatePending.exchange(true, std::memory_order_acq_rel))
        return;
    RunOnGuiAsync([h] {
        auto w = WndTable::Find(h);
        if (!w)
            return;
        w->updatePending.store(false, std::memory_order_release);
        if (w->widget)
            w->widget->update();
    });
}

QWidget* CreateHost(HWND h, QWidget* parent) { return new HostWidget(h, parent); }

void PlaceHost(QWidget* w, int x, int y, int cx, int cy)
{
    if (w->isWindow()) {
        // A top-level window is placed by its frame, as the window manager
        // shows it: Qt's move() asks for that (before the first show the
        // frame is not known yet and the manager is told to keep the
        // frame's corner at the point); the size stays the client area's.
        w->move(x, y);
        if (auto* host = dynamic_cast<HostWidget*>(w))
            host->NoteFramePlace(QPoint(x, y));
        SizeTopLevelHost(w, cx, cy + ClientTop(w));
    } else {
        w->setGeometry(x, y + ClientTop(w->parentWidget()), cx, cy);
    }
}

namespace {
std::atomic<QtMessageHandler> g_previousHandler{nullptr};
int g_quietDepth = 0; // GUI thread only

void DropSizeHintNote(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text == QLatin1String("This plugin does not support propagateSizeHints()"))
        return;
    if (const QtMessageHandler previous = g_previousHandler.load())
        previous(type, context, text);
    else // another thread's message in the instant of the swap
        std::fprintf(stderr, "%s\n", qPrintable(text));
}
} // namespace

QuietSizeHintNote::QuietSizeHintNote()
{
    if (g_quietDepth++ == 0)
        g_previousHandler = qInstallMessageHandler(&DropSizeHintNote);
}

QuietSizeHintNote::~QuietSizeHintNote()
{
    if (--g_quietDepth == 0)
        qInstallMessageHandler(g_previousHandler.load());
}

void SizeTopLevelHost(QWidget* w, int cx, int cy)
{
    const QuietSizeHintNote quiet;
    DWORD style = 0;
    if (auto* host = dynamic_cast<const HostWidget*>(w))
        if (auto s = WndTable::Find(host->Hwnd())) {
            std::lock_guard lock(WndTable::Lock());
            style = s->style;
        }
    const bool fixed = (style & WS_CAPTION) == WS_CAPTION && !(style & WS_THICKFRAME);
    if (fixed) {
        w->setFixedSize(cx, cy);
        w->setProperty("qnFixedFrame", true);
        return;
    }
    if (w->property("qnFixedFrame").toBool()) {
        // WS_THICKFRAME came later (ModifyStyle): sizeable again.
        w->setMinimumSize(0, 0);
        w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        w->setProperty("qnFixedFrame", false);
    }
    w->resize(cx, cy);
}

int ClientTop(const QWidget* w)
{
    auto* host = dynamic_cast<const HostWidget*>(w);
    return host ? host->ClientTop() : 0;
}

QSize ClientSize(const QWidget* w) { return {w->width(), w->height() - ClientTop(w)}; }

QPoint ClientPos(const QWidget* w) { return w->pos() - QPoint(0, ClientTop(w->parentWidget())); }

void TakeNoFocusFromClicks(HWND h)
{
    if (auto s = WndTable::Find(h); s && s->widget)
        s->widget->setFocusPolicy(Qt::NoFocus);
}

void KickIdle()
{
    // A kick during a round of idle passes starts the round again, so the
    // first pass (the command updates) follows what just happened.
    if (L().idle && L().idleEnabled) {
        L().idleCount = 0;
        if (!L().idle->isActive())
            L().idle->start();
    }
}

void StartIdleProcessing()
{
    L().idleEnabled = true;
    KickIdle();
}

int RunEventLoop()
{
    if (!IsGuiThread())
        return -1;
    StartIdleProcessing();
    const int code = QApplication::exec();
    // Idle processing belongs to the application's loop: a host (or a
    // test) pumping by hand afterwards runs OnIdle itself.
    L().idleEnabled = false;
    if (L().idle)
        L().idle->stop();
    return code;
}

void ExitEventLoop(int code)
{
    if (IsGuiThread())
        QCoreApplication::exit(code);
}

SIZE ScreenSize() { return SIZE{g_screenW.load(), g_screenH.load()}; }

} // namespace qn::gui
