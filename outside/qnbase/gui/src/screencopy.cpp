// The screen comes from Qt's primary screen. Qt may only be used on the GUI
// thread, so a call from any other thread queues the grab there and waits a
// bounded time for it; a GUI thread that is busy elsewhere makes the copy fail
// instead of blocking the caller for good.
#include "qnbase/screencopy.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMetaObject>
#include <QPixmap>
#include <QScreen>
#include <QThread>

#include <chrono>
#include <cstring>
#include <future>
#include <memory>

namespace {

constexpr std::chrono::seconds kGuiWait{2};

QImage GrabOnGuiThread(const CRect& area)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QImage();
    return screen->grabWindow(0, area.left, area.top, area.Width(), area.Height()).toImage();
}

} // namespace

HDIB CopyScreenToDIB(LPRECT rect)
{
    if (!rect)
        return 0;
    CRect area(rect);
    area.NormalizeRect();
    if (area.IsRectEmpty())
        return 0;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !qobject_cast<QGuiApplication*>(app))
        return 0;

    QImage image;
    if (QThread::currentThread() == app->thread()) {
        image = GrabOnGuiThread(area);
    } else {
        auto task = std::make_shared<std::packaged_task<QImage()>>([area] { return GrabOnGuiThread(area); });
        std::future<QImage> done = task->get_future();
        QMetaObject::invokeMethod(app, [task] { (*task)(); }, Qt::QueuedConnection);
        if (done.wait_for(kGuiWait) != std::future_status::ready)
            return 0;
        image = done.get();
    }
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return 0;
    image = image.convertToFormat(QImage::Format_RGB888);

    CDib dib;
    if (!dib.Create24Bits(image.width(), image.height(), NULL))
        return 0;
    const int h = image.height();
    const long long stride = (static_cast<long long>(image.width()) * 3 + 3) / 4 * 4;
    BYTE* bits = reinterpret_cast<BYTE*>(dib.GetBits());
    for (int y = 0; y < h; ++y) {
        const uchar* in = image.constScanLine(y);
        BYTE* out = bits + (h - 1 - y) * stride;
        for (int x = 0; x < image.width(); ++x) {
            out[3 * x + 0] = in[3 * x + 2];
            out[3 * x + 1] = in[3 * x + 1];
            out[3 * x + 2] = in[3 * x + 0];
        }
    }
    return dib.Detach();
}
