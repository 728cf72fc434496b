// The screen comes from Qt's primary screen. Qt may only be used on the GUI
// thread, so a call from any other thread queues the grab there and waits a
// bounded time for it; a GUI thread that is busy elsewhere makes the copy fail
// instead of blocking the caller for good.
//
// The copy has the screen's depth where it is below 24 bits, as a copy of a
// display's pixels does: 16-bit screens give 16-bit DIBs (5-6-5 masks),
// 15-bit ones 16-bit 5-5-5 DIBs, deeper screens 24-bit ones. Callers that
// need 24 bits convert (and can tell a shallow screen from the depth).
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

struct Grab {
    QImage image;
    int depth = 24;
};

Grab GrabOnGuiThread(const CRect& area)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return Grab();
    return Grab{screen->grabWindow(0, area.left, area.top, area.Width(), area.Height()).toImage(), screen->depth()};
}

// A bottom-up 16-bit DIB of the image: 5-6-5 with its masks, or 5-5-5.
HDIB SixteenBitDib(const QImage& grabbed, bool sixFiveFive)
{
    const QImage image = grabbed.convertToFormat(sixFiveFive ? QImage::Format_RGB16 : QImage::Format_RGB555);
    struct {
        BITMAPINFOHEADER header;
        DWORD masks[3];
    } info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = image.width();
    info.header.biHeight = image.height();
    info.header.biPlanes = 1;
    info.header.biBitCount = 16;
    info.header.biCompression = sixFiveFive ? BI_BITFIELDS : BI_RGB;
    info.masks[0] = 0xF800;
    info.masks[1] = 0x07E0;
    info.masks[2] = 0x001F;
    CDib dib;
    if (!dib.Create(*reinterpret_cast<const BITMAPINFO*>(&info), NULL))
        return 0;
    const int h = image.height();
    const std::size_t stride = (static_cast<std::size_t>(image.width()) * 2 + 3) / 4 * 4;
    BYTE* bits = reinterpret_cast<BYTE*>(dib.GetBits());
    for (int y = 0; y < h; ++y) {
        // Both formats are native-endian 16-bit words; DIB words are little-endian.
        const quint16* in = reinterpret_cast<const quint16*>(image.constScanLine(y));
        BYTE* out = bits + static_cast<std::size_t>(h - 1 - y) * stride;
        for (int x = 0; x < image.width(); ++x) {
            out[2 * x] = static_cast<BYTE>(in[x]);
            out[2 * x + 1] = static_cast<BYTE>(in[x] >> 8);
        }
    }
    return dib.Detach();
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

    Grab grab;
    if (QThread::currentThread() == app->thread()) {
        grab = GrabOnGuiThread(area);
    } else {
        auto task = std::make_shared<std::packaged_task<Grab()>>([area] { return GrabOnGuiThread(area); });
        std::future<Grab> done = task->get_future();
        QMetaObject::invokeMethod(app, [task] { (*task)(); }, Qt::QueuedConnection);
        if (done.wait_for(kGuiWait) != std::future_status::ready)
            return 0;
        grab = done.get();
    }
    if (grab.image.isNull() || grab.image.width() <= 0 || grab.image.height() <= 0)
        return 0;
    if (grab.depth == 15 || grab.depth == 16)
        return SixteenBitDib(grab.image, grab.depth == 16);
    const QImage image = grab.image.convertToFormat(QImage::Format_RGB888);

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
