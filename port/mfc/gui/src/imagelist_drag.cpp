// CImageList's drag-image calls.
#include "guibridge.h"
#include "icons.h"
#include "imagelist_access.h"
#include "qnmfcgui/imagelist.h"
#include "qnmfcgui/wnd.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>

#include <mutex>

namespace {

// Holds the single drag in progress for the whole process, shared by every list's drag calls and
// guarded by lock; widget stays null when there is no GUI or no drag.
struct Drag {
    std::mutex lock;
    bool dragging = false;
    bool shown = false;
    POINT hot{};
    POINT origin{};  // the locked window's screen origin
    POINT at{};      // the cursor point in screen coordinates
    QPointer<QLabel> widget;
};

Drag& D()
{
    // Allocated on first use and never freed, so every call sees the same state.
    static auto* d = new Drag;
    return *d;
}

void Place(Drag& d)
{
    if (!d.widget)
        return;
    // The window's top-left is the cursor minus the hot spot: a cursor at (300,200) with hot spot
    // (8,8) puts it at (292,192).
    d.widget->move(d.at.x - d.hot.x, d.at.y - d.hot.y);
    d.widget->setVisible(d.shown);
}

} // namespace

BOOL CImageList::BeginDrag(int nImage, CPoint ptHotSpot)
{
    qn::gdi::Image picture;
    // The picture is fetched before locking, and the call fails off the GUI thread or for an index
    // the list lacks.
    if (!qn::gui::IsGuiThread() || !QnImageListAccess::Get(this, nImage, picture))
        return FALSE;
    Drag& d = D();
    std::lock_guard g(d.lock);
    // Only one drag can run at a time; a second BeginDrag fails until EndDrag.
    if (d.dragging)
        return FALSE;
    d.dragging = true;
    // The image stays hidden until DragEnter gives it a position.
    d.shown = false;
    d.hot = ptHotSpot;
    if (qn::gui::HasGui()) {
        // Opaque, on the window colour: a see-through window comes out as a
        // black block under a window manager that does not composite, and
        // the name on it cannot be read.
        QImage opaque(picture.width, picture.height, QImage::Format_RGB32);
        const COLORREF ground = ::GetSysColor(COLOR_WINDOW);
        opaque.fill(QColor(GetRValue(ground), GetGValue(ground), GetBValue(ground)));
        {
            QPainter painter(&opaque);
            painter.drawImage(0, 0, qn::gdi::ToQImage(picture));
        }
        // The painter's scope has closed by here, so its drawing is finished before the pixmap is
        // taken.
        const QPixmap pixmap = QPixmap::fromImage(opaque);
        d.widget = new QLabel;
        d.widget->setObjectName("qnDragImage");
        d.widget->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint |
                                 Qt::WindowDoesNotAcceptFocus);
        d.widget->setAttribute(Qt::WA_TransparentForMouseEvents);
        d.widget->setAttribute(Qt::WA_ShowWithoutActivating);
        d.widget->setContentsMargins(0, 0, 0, 0);
        d.widget->setPixmap(pixmap);
        d.widget->resize(picture.width, picture.height);
    }
    return TRUE;
}

BOOL CImageList::DragEnter(CWnd* pWndLock, CPoint point)
{
    Drag& d = D();
    std::lock_guard g(d.lock);
    if (!d.dragging)
        return FALSE;
    // Later points are relative to the lock window's screen origin; without a window they are
    // screen coordinates.
    d.origin = {0, 0};
    if (pWndLock) {
        RECT r{};
        pWndLock->GetWindowRect(&r);
        d.origin = {r.left, r.top};
    }
    d.at = {d.origin.x + point.x, d.origin.y + point.y};
    d.shown = true;
    Place(d);
    return TRUE;
}

BOOL CImageList::DragMove(CPoint pt)
{
    Drag& d = D();
    std::lock_guard g(d.lock);
    if (!d.dragging)
        return FALSE;
    // Uses the origin saved by DragEnter, so the image lands over the right window only after a
    // DragEnter.
    d.at = {d.origin.x + pt.x, d.origin.y + pt.y};
    Place(d);
    return TRUE;
}

BOOL CImageList::DragShowNolock(BOOL bShow)
{
    Drag& d = D();
    std::lock_guard g(d.lock);
    if (!d.dragging)
        return FALSE;
    d.shown = bShow != FALSE;
    Place(d);
    return TRUE;
}

BOOL CImageList::DragLeave(CWnd*)
{
    Drag& d = D();
    std::lock_guard g(d.lock);
    if (!d.dragging)
        return FALSE;
    d.shown = false;
    Place(d);
    return TRUE;
}

void CImageList::EndDrag()
{
    Drag& d = D();
    std::lock_guard g(d.lock);
    d.dragging = false;
    d.shown = false;
    // Resets the state even when no drag is running; deleteLater leaves the widget's deletion to
    // Qt's event loop.
    if (d.widget)
        d.widget->deleteLater();
    d.widget = nullptr;
}

BOOL CImageList::QnGetDragState(BOOL* pbDragging, BOOL* pbShown, POINT* pTopLeft)
{
    Drag& d = D();
    std::lock_guard g(d.lock);
    if (pbDragging)
        *pbDragging = d.dragging;
    if (pbShown)
        *pbShown = d.shown;
    if (pTopLeft)
        *pTopLeft = {d.at.x - d.hot.x, d.at.y - d.hot.y};
    return d.dragging;
}
