// The screen comes from Qt's primary screen. Qt may only be used on the GUI
// thread, so a call from any other thread queues the grab there and waits a
// bounded time for it; a GUI thread that is busy elsewhere makes the copy fail
// instead of blocking the caller for good.
//
// The copy has the screen's depth where it is below 24 bits, as a copy of a
// display's pixels does: 16-bit screens give 16-bit DIBs (5-6-5 masks),
// 15-bit ones 16-bit 5-5-5 DIBs, deeper screens 24-bit ones. Callers that
// need 24 bits convert (and can tell a shallow screen from the depth).
//
// On an X11 screen of 24 or 32 bits a pixel with the shared-memory
// extension, the area (X root coordinates, wholly on the screen) is read
// through one shared segment, as screen recorders do: the pixels go through
// memory instead of the X connection, which is many times faster for large
// areas. Anything else takes Qt's grab.
#include "qnbase/screencopy.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMetaObject>
#include <QPixmap>
#include <QScreen>
#include <QThread>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>

#if QN_HAVE_XCB_SHM
#include <QtGui/qguiapplication_platform.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/shm.h>
#endif

namespace {

constexpr std::chrono::seconds kGuiWait{2};

struct Grab {
    QImage image;
    int depth = 24;
    // Made directly by the shared-memory path; freed with the Grab when the
    // caller stopped waiting.
    std::shared_ptr<CDib> dib;
};

#if QN_HAVE_XCB_SHM
// One segment shared with the X server, grown on demand and kept for the
// next copy. GUI thread only.
struct SharedSegment {
    xcb_connection_t* connection = nullptr;
    xcb_shm_seg_t seg = 0;
    void* addr = nullptr;
    std::size_t size = 0;

    void Drop()
    {
        if (addr) {
            xcb_shm_detach(connection, seg);
            xcb_flush(connection);
            shmdt(addr);
        }
        addr = nullptr;
        size = 0;
    }
    bool Reserve(xcb_connection_t* c, std::size_t bytes)
    {
        if (addr && connection == c && size >= bytes)
            return true;
        if (connection == c)
            Drop();
        connection = c;
        addr = nullptr;
        size = 0;
        const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id < 0)
            return false;
        void* at = shmat(id, nullptr, 0);
        if (at == reinterpret_cast<void*>(-1)) {
            shmctl(id, IPC_RMID, nullptr);
            return false;
        }
        const xcb_shm_seg_t s = xcb_generate_id(c);
        xcb_generic_error_t* error = xcb_request_check(c, xcb_shm_attach_checked(c, s, id, 0));
        // Gone as soon as both sides detach, so nothing outlives the process.
        shmctl(id, IPC_RMID, nullptr);
        if (error) {
            std::free(error);
            shmdt(at);
            return false;
        }
        seg = s;
        addr = at;
        size = bytes;
        return true;
    }
};

// The root visual's channel masks: blue in the low byte, then green, red.
bool IsBgrx(const xcb_screen_t* screen)
{
    for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
        for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
            if (v.data->visual_id == screen->root_visual)
                return v.data->red_mask == 0xFF0000u && v.data->green_mask == 0xFF00u && v.data->blue_mask == 0xFFu;
        }
    }
    return false;
}

std::shared_ptr<CDib> SharedMemoryGrab(const CRect& area)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c)
        return nullptr;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_shm_id);
    if (!ext || !ext->present)
        return nullptr;
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    if (!screen || (screen->root_depth != 24 && screen->root_depth != 32) ||
        setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST || !IsBgrx(screen))
        return nullptr;
    bool fourBytes = false;
    for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == screen->root_depth)
            fourBytes = f.data->bits_per_pixel == 32 && f.data->scanline_pad == 32;
    if (!fourBytes || area.left < 0 || area.top < 0 || area.right > screen->width_in_pixels ||
        area.bottom > screen->height_in_pixels)
        return nullptr;

    static SharedSegment segment;
    const int w = area.Width(), h = area.Height();
    if (!segment.Reserve(c, static_cast<std::size_t>(w) * h * 4))
        return nullptr;
    xcb_shm_get_image_reply_t* reply = xcb_shm_get_image_reply(
        c,
        xcb_shm_get_image(c, screen->root, static_cast<int16_t>(area.left), static_cast<int16_t>(area.top),
                          static_cast<uint16_t>(w), static_cast<uint16_t>(h), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
                          segment.seg, 0),
        nullptr);
    if (!reply)
        return nullptr;
    std::free(reply);

    auto dib = std::make_shared<CDib>();
    if (!dib->Create24Bits(w, h, NULL))
        return nullptr;
    const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) / 4 * 4;
    BYTE* bits = reinterpret_cast<BYTE*>(dib->GetBits());
    const BYTE* in = static_cast<const BYTE*>(segment.addr);
    for (int y = 0; y < h; ++y) {
        const BYTE* row = in + static_cast<std::size_t>(y) * w * 4;
        BYTE* out = bits + static_cast<std::size_t>(h - 1 - y) * stride;
        for (int x = 0; x < w; ++x) {
            out[3 * x + 0] = row[4 * x + 0];
            out[3 * x + 1] = row[4 * x + 1];
            out[3 * x + 2] = row[4 * x + 2];
        }
    }
    return dib;
}
#endif

Grab GrabOnGuiThread(const CRect& area)
{
#if QN_HAVE_XCB_SHM
    if (std::shared_ptr<CDib> dib = SharedMemoryGrab(area)) {
        Grab fast;
        fast.dib = std::move(dib);
        return fast;
    }
#endif
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return Grab();
    return Grab{screen->grabWindow(0, area.left, area.top, area.Width(), area.Height()).toImage(), screen->depth(),
                nullptr};
}

// A bottom-up 16-bit DIB of the image: 5-6-5 with its masks, or 5-5-5.
HDIB SixteenBitDib(const QImage& grabbed, bool sixFiveFive)
{
    const QImage image = grabbed.convertToFormat(sixFiveFive ? QImage::Format_RGB16 : QImage::Format_RGB555);
    // The header and its three masks in one block, as a packed DIB has them.
    union {
        BITMAPINFO info;
        unsigned char bytes[sizeof(BITMAPINFOHEADER) + 3 * sizeof(DWORD)];
    } block{};
    BITMAPINFOHEADER& header = block.info.bmiHeader;
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = image.width();
    header.biHeight = image.height();
    header.biPlanes = 1;
    header.biBitCount = 16;
    header.biCompression = sixFiveFive ? BI_BITFIELDS : BI_RGB;
    const DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
    std::memcpy(block.bytes + sizeof(BITMAPINFOHEADER), masks, sizeof masks);
    CDib dib;
    if (!dib.Create(block.info, NULL))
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
    if (grab.dib)
        return grab.dib->Detach();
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
