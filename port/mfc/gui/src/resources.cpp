/*
 * Keeps a process-wide list of registered resource tables and looks up dialogs, menus,
 * accelerators, strings, toolbars and images in them by id. Every lookup goes through Order: for a
 * non-null module it yields the one table whose handle equals it, and for null it yields all
 * tables with the current resource module first. Find then returns the first hit and can report
 * which table it came from. A table's own address serves as its module handle. Images are decoded
 * on demand from a draw callback, PNG bytes or a packed DIB, and menus are serialized into a byte
 * template. Unregistering bumps a generation counter that image caches read.
 */
#include "qnmfcgui/resource.h"

#include "qnmfcgui/gdiobj.h"

#include "resimage.h"

#include <QByteArray>
#include <QImage>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// `lock` guards `tables` and `current`. `generation` is atomic so ResourceGeneration can read it
// without taking the lock.
struct Registry {
    std::mutex lock;
    // No table appears twice, because QnRegisterResources refuses a table that is already present.
    std::vector<const QN_RESOURCES*> tables; // registration order
    // Set by AfxSetResourceModule and cleared when its table is unregistered. A null value means
    // no table is searched first.
    HINSTANCE current = nullptr;
    std::atomic<unsigned> generation{0};
};

// A function-local static is initialised once, safely, on first use from any thread.
Registry& Reg()
{
    // Leaked on purpose: libraries unregister from their static destructors,
    // which may run after ours.
    static Registry* r = new Registry;
    return *r;
}

// The cast only drops const so the table pointer fits the HINSTANCE type.
HINSTANCE HandleOf(const QN_RESOURCES* t) { return const_cast<QN_RESOURCES*>(t); }

// The tables in lookup order for the module (one table, or all with the
// current one first).
std::vector<const QN_RESOURCES*> Order(HINSTANCE module)
{
    Registry& r = Reg();
    // The list is copied under the lock, so the lookups that follow search the copy without
    // holding the lock.
    std::lock_guard g(r.lock);
    std::vector<const QN_RESOURCES*> out;
    // With a module, only an exact match counts. A handle that is no registered table gives an
    // empty list, so every lookup for it fails.
    if (module) {
        for (auto* t : r.tables)
            if (HandleOf(t) == module)
                out.push_back(t);
        return out;
    }
    // Example: tables [A, B, C] with current B give B, A, C. If current is null, no table matches
    // it (null tables are never registered), so the result is all tables in registration order.
    for (auto* t : r.tables)
        if (HandleOf(t) == r.current)
            out.push_back(t);
    for (auto* t : r.tables)
        if (HandleOf(t) != r.current)
            out.push_back(t);
    return out;
}

// `each` is tried on each table in lookup order, and the first non-null result wins. `table` is
// written only on a hit and left untouched on a miss.
template <class T, class F>
const T* Find(HINSTANCE module, F&& each, HINSTANCE* table = nullptr)
{
    for (auto* t : Order(module))
        if (const T* found = each(t)) {
            if (table)
                *table = HandleOf(t);
            return found;
        }
    return nullptr;
}

// Images match on type and id together, so a bitmap and an icon may share an id.
const QN_IMAGE* FindImageIn(HINSTANCE module, UINT type, UINT id, HINSTANCE* table)
{
    return Find<QN_IMAGE>(
        module,
        [type, id](const QN_RESOURCES* t) -> const QN_IMAGE* {
            // A linear scan, so within one table the earliest of duplicate entries wins.
            for (int i = 0; i < t->imageCount; ++i)
                if (t->images[i].type == type && t->images[i].id == id)
                    return &t->images[i];
            return nullptr;
        },
        table);
}

// Writes the low byte first (little-endian), whatever the host order.
void PutWord(std::vector<BYTE>& out, WORD w)
{
    out.push_back(static_cast<BYTE>(w & 0xff));
    out.push_back(static_cast<BYTE>(w >> 8));
}

// Resource texts are Latin-1; UTF-16 of Latin-1 is the byte and a zero.
void PutText(std::vector<BYTE>& out, const char* s)
{
    // A null text writes only the terminator. Example: "Ab" becomes two two-byte characters
    // followed by a zero word.
    for (; s && *s; ++s)
        PutWord(out, static_cast<unsigned char>(*s));
    PutWord(out, 0);
}

// One level of the menu from items[i] up to its QN_MF_END (consumed).
void PutLevel(std::vector<BYTE>& out, const QN_MENU& m, int& i)
{
    // Items form a flat array. A popup is followed by its children and then by an item flagged
    // QN_MF_END that closes its level. `i` advances past every item this level consumes, including
    // its end marker.
    while (i < m.count) {
        const QN_MENUITEM& it = m.items[i++];
        if (it.flags & QN_MF_END)
            return;
        const bool popup = (it.flags & QN_MF_POPUP) != 0;
        // The last item of a level is the one followed (after a popup's
        // body) by its level's end marker or by the end of the table.
        int j = i;
        // Skips the popup's whole body by tracking depth: each nested popup opens a level and each
        // end marker closes one. Example: [P(popup), X, END, Y, END]. At P, i=1; scanning X (d=1)
        // then END (d=0) leaves j=3. Y is not an end, so P is not last. At Y, j=4 points to END,
        // so Y is last.
        if (popup) {
            int d = 1;
            while (j < m.count && d > 0) {
                const UINT f = m.items[j++].flags;
                if (f & QN_MF_POPUP)
                    ++d;
                else if (f & QN_MF_END)
                    --d;
            }
        }
        // `j >= m.count` covers a top level that has no end marker of its own.
        const bool last = j >= m.count || (m.items[j].flags & QN_MF_END);
        // Only the grayed, checked and popup bits are carried over. The end bit is computed from
        // position, not copied.
        WORD flags = static_cast<WORD>(it.flags & (QN_MF_GRAYED | QN_MF_CHECKED | QN_MF_POPUP));
        if (last)
            flags |= QN_MF_END;
        PutWord(out, flags);
        // Popup entries carry no id word. Plain items do, and separators get id 0 and empty text.
        if (!popup)
            PutWord(out, static_cast<WORD>((it.flags & QN_MF_SEPARATOR) ? 0 : it.id));
        PutText(out, (it.flags & QN_MF_SEPARATOR) ? "" : it.text);
        // The recursive call consumes the popup's body and its end marker, leaving `i` at the next
        // sibling.
        if (popup)
            PutLevel(out, m, i);
    }
}

// Tries three sources in turn: a draw callback, PNG bytes, then a packed DIB. Returns a null
// QImage on any failure.
QImage Decode(const QN_IMAGE& im)
{
    if (im.draw) {
        // Caps each side at 4096, so the zero-filled buffer handed to the callback holds at most
        // 16M pixels.
        if (im.width <= 0 || im.height <= 0 || im.width > 4096 || im.height > 4096)
            return {};
        QImage img(im.width, im.height, QImage::Format_RGB32);
        std::vector<DWORD> px(static_cast<std::size_t>(im.width) * im.height, 0);
        im.draw(px.data(), im.width, im.height);
        // Copies each row through scanLine() instead of assuming the image's rows are stored back
        // to back.
        for (int y = 0; y < im.height; ++y)
            std::memcpy(img.scanLine(y), px.data() + static_cast<std::size_t>(y) * im.width,
                        static_cast<std::size_t>(im.width) * 4);
        return img;
    }
    // Fewer than eight bytes cannot hold the signature that the next check compares.
    if (!im.data || im.size < 8)
        return {};
    static const unsigned char png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (std::memcmp(im.data, png, 8) == 0)
        return QImage::fromData(im.data, static_cast<int>(im.size), "PNG");
    // A packed DIB: give it the file header the BMP reader expects.
    if (im.size < 40 || im.size > 0x7fffffff - 14)
        return {};
    // Builds the 14-byte BMP file header: 'BM', the total file size at offset 2, and the
    // pixel-data offset at 10. The reserved bytes stay zero. The size check above keeps the total
    // within range.
    QByteArray file(14, '\0');
    file[0] = 'B';
    file[1] = 'M';
    const quint32 total = static_cast<quint32>(im.size + 14);
    std::memcpy(file.data() + 2, &total, 4);
    quint32 header = 0;
    // Reads standard BITMAPINFOHEADER fields in host byte order: header size at 0, bit count at
    // 14, compression at 16 and colours used at 32.
    std::memcpy(&header, im.data, 4);
    quint16 bits = 0;
    std::memcpy(&bits, im.data + 14, 2);
    quint32 used = 0;
    std::memcpy(&used, im.data + 32, 4);
    // Only images of 8 bits or fewer have a palette. Its length is the colours-used field, or
    // 2^bits when that field is 0.
    const quint32 colours = bits <= 8 ? (used ? used : (1u << bits)) : 0;
    quint32 compression = 0;
    std::memcpy(&compression, im.data + 16, 4);
    // Compression 3 with a 40-byte header puts three DWORD colour masks (12 bytes) after the
    // header. Larger headers hold the masks inside themselves.
    const quint32 masks = (compression == 3 && header == 40) ? 12 : 0;
    // Example: 4 bpp, colours-used 0, no masks gives 16 colours, so offset = 14 + 40 + 0 + 64 =
    // 118.
    const quint32 offset = 14 + header + masks + colours * 4;
    std::memcpy(file.data() + 10, &offset, 4);
    file.append(reinterpret_cast<const char*>(im.data), static_cast<int>(im.size));
    return QImage::fromData(file, "BMP");
}

} // namespace

// Returns the first registered table whose module name equals `module`. A null name, or a table
// without a name, never matches. Returns null if nothing matches.
HINSTANCE QnResourceModule(const char* module)
{
    Registry& r = Reg();
    std::lock_guard g(r.lock);
    for (auto* t : r.tables)
        if (module && t->module && std::strcmp(module, t->module) == 0)
            return HandleOf(t);
    return nullptr;
}

// Returns FALSE for null or an already registered table. Only the pointer is stored, so the table
// must outlive its registration.
BOOL QnRegisterResources(const QN_RESOURCES* table)
{
    if (!table)
        return FALSE;
    Registry& r = Reg();
    std::lock_guard g(r.lock);
    if (std::find(r.tables.begin(), r.tables.end(), table) != r.tables.end())
        return FALSE;
    r.tables.push_back(table);
    return TRUE;
}

void QnUnregisterResources(const QN_RESOURCES* table)
{
    Registry& r = Reg();
    std::lock_guard g(r.lock);
    // Unregistering a table that is not registered changes nothing except the generation, which
    // still grows.
    r.tables.erase(std::remove(r.tables.begin(), r.tables.end(), table), r.tables.end());
    if (r.current == HandleOf(table))
        r.current = nullptr;
    // Release pairs with the acquire in ResourceGeneration, so a reader that sees the new value
    // also sees the table removed.
    r.generation.fetch_add(1, std::memory_order_release);
}

// The handle is not checked. One that matches no table just means no table is searched first.
HINSTANCE AfxSetResourceModule(HINSTANCE module)
{
    Registry& r = Reg();
    std::lock_guard g(r.lock);
    const HINSTANCE old = r.current;
    r.current = module;
    return old;
}

const QN_DLGTEMPLATE* QnFindDialog(HINSTANCE module, UINT id)
{
    return Find<QN_DLGTEMPLATE>(module, [id](const QN_RESOURCES* t) -> const QN_DLGTEMPLATE* {
        for (int i = 0; i < t->dialogCount; ++i)
            if (t->dialogs[i].id == id)
                return &t->dialogs[i];
        return nullptr;
    });
}

const QN_MENU* QnFindMenu(HINSTANCE module, UINT id)
{
    return Find<QN_MENU>(module, [id](const QN_RESOURCES* t) -> const QN_MENU* {
        for (int i = 0; i < t->menuCount; ++i)
            if (t->menus[i].id == id)
                return &t->menus[i];
        return nullptr;
    });
}

const QN_ACCEL* QnFindAccelerators(HINSTANCE module, UINT id)
{
    return Find<QN_ACCEL>(module, [id](const QN_RESOURCES* t) -> const QN_ACCEL* {
        for (int i = 0; i < t->accelCount; ++i)
            if (t->accels[i].id == id)
                return &t->accels[i];
        return nullptr;
    });
}

// Returns a pointer into the table's own text, or null when no string has that id.
const char* QnFindString(HINSTANCE module, UINT id)
{
    const QN_STRING* s = Find<QN_STRING>(module, [id](const QN_RESOURCES* t) -> const QN_STRING* {
        for (int i = 0; i < t->stringCount; ++i)
            if (t->strings[i].id == id)
                return &t->strings[i];
        return nullptr;
    });
    return s ? s->text : nullptr;
}

const QN_TOOLBAR* QnFindToolBar(HINSTANCE module, UINT id)
{
    return Find<QN_TOOLBAR>(module, [id](const QN_RESOURCES* t) -> const QN_TOOLBAR* {
        for (int i = 0; i < t->toolbarCount; ++i)
            if (t->toolbars[i].id == id)
                return &t->toolbars[i];
        return nullptr;
    });
}

const QN_IMAGE* QnFindImage(HINSTANCE module, UINT type, UINT id) { return FindImageIn(module, type, id, nullptr); }

// Always returns the full template size and copies at most `size` bytes. Call once with a null
// buffer to learn the size, then again to fill it. Returns 0 for an unknown menu. The template
// starts with two zero words, followed by the items.
std::size_t QnMenuResourceBytes(HINSTANCE module, UINT id, BYTE* buffer, std::size_t size)
{
    const QN_MENU* m = QnFindMenu(module, id);
    if (!m)
        return 0;
    std::vector<BYTE> out;
    PutWord(out, 0);
    PutWord(out, 0);
    int i = 0;
    PutLevel(out, *m, i);
    if (buffer)
        std::memcpy(buffer, out.data(), std::min(size, out.size()));
    return out.size();
}

BOOL QnLoadImagePixels(HINSTANCE module, UINT type, UINT id, int* width, int* height, DWORD* pixels,
                       std::size_t maxPixels)
{
    // Two-phase use: with null `pixels`, only the size is reported. Pixels come out as 0x00RRGGBB
    // with alpha dropped.
    const QN_IMAGE* im = QnFindImage(module, type, id);
    if (!im)
        return FALSE;
    // Converting a null image gives a null image, which the next check rejects.
    const QImage img = Decode(*im).convertToFormat(QImage::Format_RGB32);
    if (img.isNull())
        return FALSE;
    if (width)
        *width = img.width();
    if (height)
        *height = img.height();
    const std::size_t n = static_cast<std::size_t>(img.width()) * img.height();
    if (pixels) {
        // The width and height have already been written when this rejects a buffer that is too
        // small.
        if (n > maxPixels)
            return FALSE;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                pixels[static_cast<std::size_t>(y) * img.width() + x] = img.pixel(x, y) & 0xffffffu;
    }
    return TRUE;
}

// Always searches with a null module, so the current resource module's table is searched first.
// The first call sizes the buffer and the second fills it. `pixels` is replaced only on success.
BOOL QnLoadToolbarPixels(UINT id, int* width, int* height, std::vector<DWORD>& pixels)
{
    int w = 0, h = 0;
    if (!QnLoadImagePixels(nullptr, QN_RT_BITMAP, id, &w, &h, nullptr, 0) || w <= 0 || h <= 0)
        return FALSE;
    std::vector<DWORD> px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    if (!QnLoadImagePixels(nullptr, QN_RT_BITMAP, id, &w, &h, px.data(), px.size()))
        return FALSE;
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    // COLORREF keeps red in the low byte, so it is repacked as 0x00RRGGBB to match the pixels.
    // With this layer's scheme, button face 0xC8D0D4 becomes 0xD4D0C8.
    const DWORD faceRgb =
        (static_cast<DWORD>(GetRValue(face)) << 16) | (static_cast<DWORD>(GetGValue(face)) << 8) | GetBValue(face);
    for (DWORD& p : px)
        if ((p & 0x00FFFFFFu) == 0x00C0C0C0u)
            p = faceRgb;
    if (width)
        *width = w;
    if (height)
        *height = h;
    pixels = std::move(px);
    return TRUE;
}

// Copies at most nBufferMax-1 bytes plus a terminator and returns the count copied. Example:
// "Hello" with nBufferMax 4 gives "Hel" and returns 3. Returns 0 if the string is missing or the
// buffer is unusable.
int LoadString(HINSTANCE hInstance, UINT uID, LPTSTR lpBuffer, int nBufferMax)
{
    const char* s = QnFindString(hInstance, uID);
    if (!s || !lpBuffer || nBufferMax <= 0)
        return 0;
    const int n = std::min<int>(static_cast<int>(std::strlen(s)), nBufferMax - 1);
    std::memcpy(lpBuffer, s, static_cast<std::size_t>(n));
    lpBuffer[n] = '\0';
    return n;
}

namespace qn::gdi {

HINSTANCE LookupModule(HINSTANCE module)
{
    Registry& r = Reg();
    std::lock_guard g(r.lock);
    for (auto* t : r.tables)
        if (HandleOf(t) == module)
            return module;
    return nullptr;
}

unsigned ResourceGeneration() { return Reg().generation.load(std::memory_order_acquire); }

bool LoadResourceImage(HINSTANCE module, UINT type, UINT id, Image& out, HINSTANCE* found)
{
    HINSTANCE table = nullptr;
    const QN_IMAGE* im = FindImageIn(module, type, id, &table);
    if (!im)
        return false;
    // Every type except bitmaps is treated as masked.
    const bool masked = type != QN_RT_BITMAP;
    if (im->draw) {
        if (im->width <= 0 || im->height <= 0 || im->width > 4096 || im->height > 4096)
            return false;
        out.width = im->width;
        out.height = im->height;
        out.px.assign(static_cast<std::size_t>(im->width) * im->height, 0);
        im->draw(reinterpret_cast<DWORD*>(out.px.data()), im->width, im->height);
        // A drawn pixel with a non-zero high byte is transparent in masked images and becomes 0.
        // Otherwise alpha is forced to 0xff. Example: masked 0x01FF0000 becomes 0, while
        // 0x00FF0000 becomes 0xFFFF0000.
        for (auto& p : out.px)
            p = (masked && (p & 0xff000000u)) ? 0u : (p | 0xff000000u);
    } else {
        QImage img = Decode(*im);
        if (img.isNull())
            return false;
        // ARGB32 is not premultiplied, so each pixel's alpha is read directly.
        img = img.convertToFormat(QImage::Format_ARGB32);
        out.width = img.width();
        out.height = img.height();
        out.px.resize(static_cast<std::size_t>(out.width) * out.height);
        for (int y = 0; y < out.height; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(img.constScanLine(y));
            for (int x = 0; x < out.width; ++x) {
                const std::uint32_t p = row[x];
                // Alpha below 0x80 becomes fully transparent in masked images. Every other pixel
                // is made opaque, so bitmaps lose any alpha they had.
                out.px[static_cast<std::size_t>(y) * out.width + x] =
                    (masked && (p >> 24) < 0x80) ? 0u : (p | 0xff000000u);
            }
        }
    }
    // `found` is written only on success.
    if (found)
        *found = table;
    return true;
}

} // namespace qn::gdi
