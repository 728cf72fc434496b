// On an X11 screen (Qt on xcb) of 24 or 32 bits a pixel with the
// shared-memory extension, the area (X root coordinates, wholly on the
// screen) is read through a shared segment, as screen recorders do: the
// pixels go through memory instead of the X connection, which is many times
// faster for large areas. Each calling thread has an X connection and a
// segment of its own (opened on its first copy, closed when the thread
// ends), so a node thread grabs by itself: Qt's connection and objects stay
// with the GUI thread. That path is taken only once the GUI thread has seen
// that Qt runs on xcb and on the same X screen (root window and size, read
// from Qt's connection there), which the first copy finds out on its way.
//
// Anything else comes from Qt's primary screen. Qt may only be used on the
// GUI thread, so a call from any other thread queues the grab there and
// waits a bounded time for it; a GUI thread that is busy elsewhere makes the
// copy fail instead of blocking the caller for good.
//
// The copy has the screen's depth where it is below 24 bits, as a copy of a
// display's pixels does: 16-bit screens give 16-bit DIBs (5-6-5 masks),
// 15-bit ones 16-bit 5-5-5 DIBs, deeper screens 24-bit ones. Callers that
// need 24 bits convert (and can tell a shallow screen from the depth).
#include "qnbase/screencopy.h"
#include "qnmfcgui/guipost.h"
#include "qnwin/vectors.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QN_SCREENCOPY_X86 1
#endif

#if QN_HAVE_XCB_SHM
#include <QtGui/qguiapplication_platform.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/shm.h>
#endif

namespace qnscreencopy {

void BgrxToBgrPlain(const BYTE* in, BYTE* out, int pixels)
{
    for (int x = 0; x < pixels; ++x) {
        out[3 * x + 0] = in[4 * x + 0];
        out[3 * x + 1] = in[4 * x + 1];
        out[3 * x + 2] = in[4 * x + 2];
    }
}

#if QN_SCREENCOPY_X86
// Sixteen pixels a step: each 4-pixel load is packed to 12 bytes in place
// and the four pieces are laid end to end into three 16-byte stores.
__attribute__((target("ssse3"))) void BgrxToBgrSsse3(const BYTE* in, BYTE* out, int pixels)
{
    const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    int x = 0;
    for (; x + 16 <= pixels; x += 16) {
        const __m128i* src = reinterpret_cast<const __m128i*>(in + 4 * x);
        const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(src + 0), pack);
        const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(src + 1), pack);
        const __m128i c = _mm_shuffle_epi8(_mm_loadu_si128(src + 2), pack);
        const __m128i d = _mm_shuffle_epi8(_mm_loadu_si128(src + 3), pack);
        __m128i* dst = reinterpret_cast<__m128i*>(out + 3 * x);
        _mm_storeu_si128(dst + 0, _mm_or_si128(a, _mm_slli_si128(b, 12)));
        _mm_storeu_si128(dst + 1, _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
        _mm_storeu_si128(dst + 2, _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4)));
    }
    BgrxToBgrPlain(in + 4 * x, out + 3 * x, pixels - x);
}

// Thirty-two pixels a step: each 8-pixel load is packed to 24 bytes at its
// low end (12 in each lane, then the lanes joined) and stored whole, its
// last 8 bytes overwritten by the next store. The step's last store
// reaches 8 bytes past its 96, so a step needs 3 pixels after its 32.
__attribute__((target("avx2"))) void BgrxToBgrAvx2(const BYTE* in, BYTE* out, int pixels)
{
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6,
                                          8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    int x = 0;
    for (; x + 35 <= pixels; x += 32) {
        const __m256i* src = reinterpret_cast<const __m256i*>(in + 4 * x);
        BYTE* dst = out + 3 * x;
        for (int k = 0; k < 4; ++k) {
            const __m256i packed =
                _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(_mm256_loadu_si256(src + k), pack), join);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 24 * k), packed);
        }
    }
    BgrxToBgrSsse3(in + 4 * x, out + 3 * x, pixels - x);
}

// The AVX2 form's bytes stored past the cache, 32 aligned bytes at a time:
// the first pixels go through the cached form until the destination is
// aligned, then thirty-two pixels a step fill three whole stores (the four
// packed 8-pixel pieces are 24 bytes each, so the stores take them by
// dwords), the last ones go through the cached form. Cached stores first
// read each line of a destination they do not fill whole; a frame far
// larger than the cache only pays for that.
__attribute__((target("avx2"))) void BgrxToBgrStreamedAvx2(const BYTE* in, BYTE* out, int pixels)
{
    // 3 x (mod 32) runs through every remainder as x does, so some x below
    // 32 puts out + 3 x on a 32-byte boundary.
    int x = 0;
    while (x < 32 && x < pixels && (reinterpret_cast<std::uintptr_t>(out + 3 * x) & 31) != 0)
        ++x;
    BgrxToBgrSsse3(in, out, x);
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6,
                                          8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    // A packed piece holds its 24 bytes in dwords 0-2 and 4-6; each store
    // takes dwords from two pieces in turn.
    const __m256i first0 = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 0, 0);
    const __m256i first1 = _mm256_setr_epi32(0, 0, 0, 0, 0, 0, 0, 1);
    const __m256i second1 = _mm256_setr_epi32(2, 4, 5, 6, 0, 0, 0, 0);
    const __m256i second2 = _mm256_setr_epi32(0, 0, 0, 0, 0, 1, 2, 4);
    const __m256i third2 = _mm256_setr_epi32(5, 6, 0, 0, 0, 0, 0, 0);
    const __m256i third3 = _mm256_setr_epi32(0, 0, 0, 1, 2, 4, 5, 6);
    for (; x + 32 <= pixels; x += 32) {
        const __m256i* src = reinterpret_cast<const __m256i*>(in + 4 * x);
        const __m256i p0 = _mm256_shuffle_epi8(_mm256_loadu_si256(src + 0), pack);
        const __m256i p1 = _mm256_shuffle_epi8(_mm256_loadu_si256(src + 1), pack);
        const __m256i p2 = _mm256_shuffle_epi8(_mm256_loadu_si256(src + 2), pack);
        const __m256i p3 = _mm256_shuffle_epi8(_mm256_loadu_si256(src + 3), pack);
        __m256i* dst = reinterpret_cast<__m256i*>(out + 3 * x);
        _mm256_stream_si256(dst + 0, _mm256_blend_epi32(_mm256_permutevar8x32_epi32(p0, first0),
                                                        _mm256_permutevar8x32_epi32(p1, first1), 0xC0));
        _mm256_stream_si256(dst + 1, _mm256_blend_epi32(_mm256_permutevar8x32_epi32(p1, second1),
                                                        _mm256_permutevar8x32_epi32(p2, second2), 0xF0));
        _mm256_stream_si256(dst + 2, _mm256_blend_epi32(_mm256_permutevar8x32_epi32(p2, third2),
                                                        _mm256_permutevar8x32_epi32(p3, third3), 0xFC));
    }
    // Streamed stores are ordered with later ones only through a fence.
    _mm_sfence();
    BgrxToBgrSsse3(in + 4 * x, out + 3 * x, pixels - x);
}

// Output byte i of a 64-pixel step (192 bytes, three stores) comes from
// input byte i / 3 * 4 + i % 3; each store picks its 64 bytes from two
// neighbouring 64-byte loads, numbered 0-127 from the first of the two.
struct StreamIndexes {
    alignas(64) unsigned char store[3][64];
    constexpr StreamIndexes() : store{}
    {
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < 64; ++i) {
                const int o = 64 * k + i;
                store[k][i] = static_cast<unsigned char>(o / 3 * 4 + o % 3 - 64 * k);
            }
    }
};
constexpr StreamIndexes kStreamIndexes;

// The same past the cache in 64-byte stores: sixty-four pixels a step, each
// store one two-register byte permutation of two of the step's four loads.
// A third fewer instructions and half as many stores as the AVX2 form.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void BgrxToBgrStreamedAvx512(const BYTE* in, BYTE* out,
                                                                                     int pixels)
{
    int x = 0;
    while (x < 64 && x < pixels && (reinterpret_cast<std::uintptr_t>(out + 3 * x) & 63) != 0)
        ++x;
    BgrxToBgrSsse3(in, out, x);
    const __m512i first = _mm512_load_si512(kStreamIndexes.store[0]);
    const __m512i second = _mm512_load_si512(kStreamIndexes.store[1]);
    const __m512i third = _mm512_load_si512(kStreamIndexes.store[2]);
    for (; x + 64 <= pixels; x += 64) {
        const BYTE* src = in + 4 * x;
        const __m512i a = _mm512_loadu_si512(src);
        const __m512i b = _mm512_loadu_si512(src + 64);
        const __m512i c = _mm512_loadu_si512(src + 128);
        const __m512i d = _mm512_loadu_si512(src + 192);
        BYTE* dst = out + 3 * x;
        _mm512_stream_si512(reinterpret_cast<__m512i*>(dst), _mm512_permutex2var_epi8(a, first, b));
        _mm512_stream_si512(reinterpret_cast<__m512i*>(dst + 64), _mm512_permutex2var_epi8(b, second, c));
        _mm512_stream_si512(reinterpret_cast<__m512i*>(dst + 128), _mm512_permutex2var_epi8(c, third, d));
    }
    _mm_sfence();
    BgrxToBgrSsse3(in + 4 * x, out + 3 * x, pixels - x);
}

bool HasSsse3() { return QnVectorSsse3(); }

bool HasAvx2() { return QnVectorAvx2(); }
#else
void BgrxToBgrSsse3(const BYTE* in, BYTE* out, int pixels) { BgrxToBgrPlain(in, out, pixels); }

void BgrxToBgrAvx2(const BYTE* in, BYTE* out, int pixels) { BgrxToBgrPlain(in, out, pixels); }

void BgrxToBgrStreamedAvx2(const BYTE* in, BYTE* out, int pixels) { BgrxToBgrPlain(in, out, pixels); }

void BgrxToBgrStreamedAvx512(const BYTE* in, BYTE* out, int pixels) { BgrxToBgrPlain(in, out, pixels); }

bool HasSsse3() { return false; }

bool HasAvx2() { return false; }
#endif

namespace {

// The widest form the processor has of the cached or the streamed copy;
// below AVX2 there is no streamed form and both take the cached one.
void (*RowForm(bool streamed))(const BYTE*, BYTE*, int)
{
    if (streamed && QnVectorAvx512Vbmi())
        return BgrxToBgrStreamedAvx512;
    if (HasAvx2())
        return streamed ? BgrxToBgrStreamedAvx2 : BgrxToBgrAvx2;
    return HasSsse3() ? BgrxToBgrSsse3 : BgrxToBgrPlain;
}

} // namespace

void BgrxToBgr(const BYTE* in, BYTE* out, int pixels) { RowForm(false)(in, out, pixels); }

void BgrxToBgrStreamed(const BYTE* in, BYTE* out, int pixels) { RowForm(true)(in, out, pixels); }

} // namespace qnscreencopy

namespace {

constexpr std::chrono::seconds kGuiWait{2};

struct Grab {
    QImage image;
    int depth = 24;
};

#if QN_HAVE_XCB_SHM
// The X screen Qt shows on, as far as a connection of our own can check:
// its root window and size. Set once on the GUI thread.
struct QtScreen {
    enum State { kUnknown, kOther, kX11 };
    std::atomic<int> state{kUnknown};
    std::atomic<uint32_t> root{0};
    std::atomic<uint32_t> size{0};  // width << 16 | height
};

QtScreen& TheQtScreen()
{
    static QtScreen screen;
    return screen;
}

// GUI thread only.
void LearnQtScreen()
{
    QtScreen& known = TheQtScreen();
    if (known.state.load(std::memory_order_acquire) != QtScreen::kUnknown)
        return;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    const xcb_screen_t* screen = c ? xcb_setup_roots_iterator(xcb_get_setup(c)).data : nullptr;
    if (!screen) {
        known.state.store(QtScreen::kOther, std::memory_order_release);
        return;
    }
    known.root.store(screen->root, std::memory_order_relaxed);
    known.size.store(uint32_t(screen->width_in_pixels) << 16 | screen->height_in_pixels, std::memory_order_relaxed);
    known.state.store(QtScreen::kX11, std::memory_order_release);
}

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

// One thread's connection to the X server and the segment it shares with
// it, grown on demand and kept for the next copy. Opened on the thread's
// first copy; a screen it cannot copy (no extension, another pixel layout,
// not Qt's screen) is remembered and never tried again on that thread.
class ThreadGrabber {
public:

    ~ThreadGrabber()
    {
        DropSegment();
        if (m_connection)
            xcb_disconnect(m_connection);
    }

    HDIB Copy(const CRect& area)
    {
        if (!Usable())
            return 0;
        if (area.left < 0 || area.top < 0 || area.right > m_screen->width_in_pixels ||
            area.bottom > m_screen->height_in_pixels)
            return 0;
        const int w = area.Width(), h = area.Height();
        if (!Reserve(static_cast<std::size_t>(w) * h * 4))
            return 0;
        BYTE* bits = nullptr;
        std::size_t stride = 0;
        HDIB dib = NewDib24(w, h, &bits, &stride);
        if (!dib)
            return 0;
        // A frame far larger than the cache is stored past it: cached
        // stores read every destination line first, and the frame would not
        // stay in the cache for the next node anyway. Measured on a
        // 1920x1080 Xvfb, the forms taking frames in turn: 0.38-0.46 ms of
        // CPU a frame streamed by AVX-512, 0.47-0.53 by AVX2, 0.52-0.68
        // cached (wall time 0.76-0.90 against 0.92-1.11 ms). Smaller areas
        // keep cached stores, so the next node finds them there.
        const BYTE* in = static_cast<const BYTE*>(m_addr);
        const bool streamed = static_cast<std::size_t>(h) * stride >= kStreamBytes;
        const auto convert = [=](int from, int to) {
            for (int y = from; y < to; ++y) {
                const BYTE* row = in + static_cast<std::size_t>(y) * w * 4;
                BYTE* dst = bits + static_cast<std::size_t>(h - 1 - y) * stride;
                if (streamed)
                    qnscreencopy::BgrxToBgrStreamed(row, dst, w);
                else
                    qnscreencopy::BgrxToBgr(row, dst, w);
            }
        };
        // A large area is asked for in bands of rows, all requests sent in
        // one write, each band into its own place in the segment. The
        // server answers each band as soon as it has copied it, so a band
        // is converted while the server copies the next ones and only the
        // last band's conversion is left once the server is done. The bands
        // are asked for under a server grab: without it another client's
        // drawing can land between two bands (in a loop of our own beside a
        // client filling the screen over and over, about one frame in 14
        // showed two fills; none with the grab), with it the frame is one
        // moment of the screen as a single request's is, and other clients
        // wait no longer than they would for that request.
        const std::size_t pixels = static_cast<std::size_t>(w) * h;
        const int bands = static_cast<int>(std::min<std::size_t>({(pixels + kBandPixels - 1) / kBandPixels,
                                                                   static_cast<std::size_t>(h), kMaxBands}));
        const auto bandStart = [h, bands](int k) { return static_cast<int>(static_cast<std::int64_t>(h) * k / bands); };
        xcb_shm_get_image_cookie_t cookies[kMaxBands];
        if (bands > 1)
            xcb_grab_server(m_connection);
        for (int k = 0; k < bands; ++k)
            cookies[k] = Request(area.left, area.top + bandStart(k), w, bandStart(k + 1) - bandStart(k),
                                 static_cast<std::size_t>(w) * bandStart(k) * 4);
        if (bands > 1)
            xcb_ungrab_server(m_connection);
        xcb_flush(m_connection);
        bool ok = true;
        for (int k = 0; k < bands; ++k) {
            // Every reply is waited for, so none is left behind in the
            // connection after a failed band.
            ok = Answered(cookies[k]) && ok;
            if (ok)
                convert(bandStart(k), bandStart(k + 1));
        }
        if (!ok) {
            GlobalFree(dib);
            if (xcb_connection_has_error(m_connection))
                m_state = kUnusable;
            return 0;
        }
        return dib;
    }

private:
    enum State { kClosed, kOpen, kUnusable };

    // Pixels of one band of a large area (135 rows of a 1920-pixel-wide
    // one); measured on a 1920x1080 Xvfb, 4 to 16 bands did about as well.
    static constexpr std::size_t kBandPixels = 256 * 1024;
    // Frames from this size on are stored past the cache (about a core's
    // share of the last-level cache).
    static constexpr std::size_t kStreamBytes = 2 * 1024 * 1024;
    static constexpr std::size_t kMaxBands = 16;

    xcb_shm_get_image_cookie_t Request(int x, int y, int w, int h, std::size_t offset)
    {
        return xcb_shm_get_image(m_connection, m_screen->root, static_cast<int16_t>(x), static_cast<int16_t>(y),
                                 static_cast<uint16_t>(w), static_cast<uint16_t>(h), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
                                 m_seg, static_cast<uint32_t>(offset));
    }

    // Waits for the request's reply; true when the pixels are in the segment.
    bool Answered(xcb_shm_get_image_cookie_t cookie)
    {
        xcb_shm_get_image_reply_t* reply = xcb_shm_get_image_reply(m_connection, cookie, nullptr);
        const bool answered = reply != nullptr;
        std::free(reply);
        return answered;
    }

    bool Usable()
    {
        // Until the GUI thread has looked at Qt's screen, copies go its way.
        if (m_state == kClosed && TheQtScreen().state.load(std::memory_order_acquire) != QtScreen::kUnknown)
            m_state = Open() ? kOpen : kUnusable;
        return m_state == kOpen;
    }

    bool Open()
    {
        const QtScreen& qt = TheQtScreen();
        if (qt.state.load(std::memory_order_acquire) != QtScreen::kX11)
            return false;
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection))
            return false;
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(m_connection, &xcb_shm_id);
        if (!ext || !ext->present)
            return false;
        const xcb_setup_t* setup = xcb_get_setup(m_connection);
        m_screen = xcb_setup_roots_iterator(setup).data;
        if (!m_screen || (m_screen->root_depth != 24 && m_screen->root_depth != 32) ||
            setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST || !IsBgrx(m_screen))
            return false;
        if (m_screen->root != qt.root.load(std::memory_order_relaxed) ||
            (uint32_t(m_screen->width_in_pixels) << 16 | m_screen->height_in_pixels) !=
                qt.size.load(std::memory_order_relaxed))
            return false;
        bool fourBytes = false;
        for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
            if (f.data->depth == m_screen->root_depth)
                fourBytes = f.data->bits_per_pixel == 32 && f.data->scanline_pad == 32;
        return fourBytes;
    }

    void DropSegment()
    {
        if (m_addr) {
            xcb_shm_detach(m_connection, m_seg);
            xcb_flush(m_connection);
            shmdt(m_addr);
        }
        m_addr = nullptr;
        m_size = 0;
    }

    bool Reserve(std::size_t bytes)
    {
        if (m_addr && m_size >= bytes)
            return true;
        DropSegment();
        const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id < 0)
            return false;
        void* at = shmat(id, nullptr, 0);
        if (at == reinterpret_cast<void*>(-1)) {
            shmctl(id, IPC_RMID, nullptr);
            return false;
        }
        const xcb_shm_seg_t s = xcb_generate_id(m_connection);
        xcb_generic_error_t* error = xcb_request_check(m_connection, xcb_shm_attach_checked(m_connection, s, id, 0));
        // Gone as soon as both sides detach, so nothing outlives the process.
        shmctl(id, IPC_RMID, nullptr);
        if (error) {
            std::free(error);
            shmdt(at);
            return false;
        }
        m_seg = s;
        m_addr = at;
        m_size = bytes;
        return true;
    }

    State m_state = kClosed;
    xcb_connection_t* m_connection = nullptr;
    const xcb_screen_t* m_screen = nullptr;
    xcb_shm_seg_t m_seg = 0;
    void* m_addr = nullptr;
    std::size_t m_size = 0;
};

HDIB SharedMemoryGrab(const CRect& area)
{
    thread_local ThreadGrabber grabber;
    return grabber.Copy(area);
}
#endif

Grab GrabOnGuiThread(const CRect& area)
{
#if QN_HAVE_XCB_SHM
    LearnQtScreen();
#endif
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return Grab();
    return Grab{screen->grabWindow(0, area.left, area.top, area.Width(), area.Height()).toImage(), screen->depth()};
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

    const bool onGuiThread = QThread::currentThread() == app->thread();
#if QN_HAVE_XCB_SHM
    if (onGuiThread)
        LearnQtScreen();
    if (HDIB dib = SharedMemoryGrab(area))
        return dib;
#endif
    Grab grab;
    if (onGuiThread) {
        grab = GrabOnGuiThread(area);
    } else {
        auto task = std::make_shared<std::packaged_task<Grab()>>([area] { return GrabOnGuiThread(area); });
        std::future<Grab> done = task->get_future();
        // Through the GUI layer's own queue rather than Qt's: its lock is one
        // the race detectors see, so the hand-over is not taken for a race
        // (whose report alone, made inside Qt's suppressed frames, could
        // outlast the wait below on a loaded machine).
        QnPostToGuiThread([task] { (*task)(); });
        if (done.wait_for(kGuiWait) != std::future_status::ready)
            return 0;
        try {
            grab = done.get();
        } catch (const std::future_error&) {
            return 0; // dropped: no GUI to run it
        }
    }
    if (grab.image.isNull() || grab.image.width() <= 0 || grab.image.height() <= 0)
        return 0;
    if (grab.depth == 15 || grab.depth == 16)
        return SixteenBitDib(grab.image, grab.depth == 16);
    // Blue, green, red, unused in memory order, as the X path has it.
    const QImage image = grab.image.convertToFormat(QImage::Format_RGB32);
    const int w = image.width(), h = image.height();
    BYTE* bits = nullptr;
    std::size_t stride = 0;
    HDIB dib = NewDib24(w, h, &bits, &stride);
    if (!dib)
        return 0;
    for (int y = 0; y < h; ++y)
        qnscreencopy::BgrxToBgr(image.constScanLine(y), bits + static_cast<std::size_t>(h - 1 - y) * stride, w);
    return dib;
}
