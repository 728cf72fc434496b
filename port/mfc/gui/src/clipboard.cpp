// The clipboard on QClipboard. The open/set/close protocol is kept here;
// Qt only sees whole sets of formats on CloseClipboard.
#include "qnmfcgui/clipboard.h"

#include "guibridge.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace {

const char* const kText = "text/plain";
const char* const kDib = "application/x-qn-clipboard-CF_DIB";
const char* const kBmp = "image/bmp";
// Registered format ids count up from here. The first name gets 0xC000 and the second 0xC001, and
// RegisterClipboardFormat gives no id past 0xFFFF.
const UINT kFirstPrivate = 0xC000;

// Every clipboard call shares this state under lock. owner and open record which thread holds the
// clipboard between OpenClipboard and CloseClipboard. emptied tells CloseClipboard whether pending
// should replace what is published.
struct State {
    std::mutex lock;
    std::thread::id owner;
    bool open = false;
    bool emptied = false;
    std::map<std::string, QByteArray> pending;   // set since EmptyClipboard
    std::map<std::string, QByteArray> local;     // the clipboard without a GUI
    std::map<std::string, UINT> ids;             // private format names
    std::map<UINT, std::string> names;
    // Holds at most one block per format. GetClipboardData frees the earlier block when it hands
    // out a new one for the same format, and EmptyClipboard frees them all.
    std::map<UINT, HGLOBAL> handedOut;           // blocks GetClipboardData returned

    // The clipboard owns the blocks it handed out: the last ones go with it.
    ~State()
    {
        for (auto& entry : handedOut)
            GlobalFree(entry.second);
    }
};
State& S()
{
    static State s;
    return s;
}

// Keeps letters, digits, '-', '.' and '_' and writes every other byte as '%' plus two upper-case
// hex digits. "My Format" becomes application/x-qn-clipboard-My%20Format.
std::string MimeOf(const std::string& name)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "application/x-qn-clipboard-";
    for (unsigned char c : name) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The MIME type of a format id (state locked); empty for unknown ids.
std::string MimeFor(State& s, UINT format)
{
    if (format == CF_TEXT)
        return kText;
    if (format == CF_DIB)
        return kDib;
    auto it = s.names.find(format);
    return it == s.names.end() ? std::string() : MimeOf(it->second);
}

bool OwnedByCaller(State& s) { return s.open && s.owner == std::this_thread::get_id(); }

void FreeHandedOut(State& s)
{
    for (auto& [f, h] : s.handedOut)
        GlobalFree(h);
    s.handedOut.clear();
}

// A BMP file from a packed DIB: the file header gives the offset of the
// pixels, after the info header and its colour table.
QByteArray BmpFromDib(const QByteArray& dib)
{
    // 40 bytes is the smallest span read below (offsets 0, 14, 16 and 32). Shorter input yields an
    // empty array, so Publish adds no image/bmp copy.
    if (dib.size() < 40)
        return {};
    auto u32 = [&](int at) {
        return static_cast<uint32_t>(static_cast<unsigned char>(dib[at])) |
               static_cast<uint32_t>(static_cast<unsigned char>(dib[at + 1])) << 8 |
               static_cast<uint32_t>(static_cast<unsigned char>(dib[at + 2])) << 16 |
               static_cast<uint32_t>(static_cast<unsigned char>(dib[at + 3])) << 24;
    };
    const uint32_t headerSize = u32(0);
    const uint32_t bits = static_cast<unsigned char>(dib[14]) | static_cast<unsigned char>(dib[15]) << 8;
    const uint32_t compression = u32(16);
    uint32_t colours = u32(32);
    // A colour count of zero means the full table for 8 bits or fewer, e.g. 1 << 8 = 256 entries;
    // deeper formats keep zero.
    if (colours == 0 && bits <= 8)
        colours = 1u << bits;
    const uint32_t masks = (compression == 3 && headerSize == 40) ? 12 : 0;
    // Compression 3 with a 40-byte header adds three 4-byte masks. Worked: an 8-bit DIB with no
    // colour count gives 14 + 40 + 4 * 256 = 1078, and a 24-bit one gives 14 + 40 = 54.
    const uint64_t offset = 14ull + headerSize + masks + 4ull * colours;
    const uint64_t total = 14ull + static_cast<uint64_t>(dib.size());
    // The pixels must start inside the file, and the file size must fit the header's 32-bit field.
    if (offset > total || total > 0xFFFFFFFFull)
        return {};
    QByteArray out(14, '\0');
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, static_cast<uint32_t>(total));
    put32(10, static_cast<uint32_t>(offset));
    return out + dib;
}

bool Publish(const std::map<std::string, QByteArray>& data)
{
    if (!qn::gui::HasGui()) {
        std::lock_guard<std::mutex> lock(S().lock);
        S().local = data;
        return true;
    }
    return qn::gui::RunOnGuiSync([&] {
        auto* mime = new QMimeData;
        for (const auto& [type, bytes] : data) {
            // Text goes through setText as Latin-1 so that hasText and text() find it. Every other
            // type is stored under its own MIME name.
            if (type == kText)
                mime->setText(QString::fromLatin1(bytes));
            else
                mime->setData(QString::fromStdString(type), bytes);
            if (type == kDib) {
                const QByteArray bmp = BmpFromDib(bytes);
                if (!bmp.isEmpty())
                    mime->setData(kBmp, bmp);
            }
        }
        // The whole set replaces what the clipboard held, so an empty set after EmptyClipboard
        // leaves it with no data.
        QGuiApplication::clipboard()->setMimeData(mime);
    });
}

// What the clipboard holds of one type; found false when it has none.
QByteArray Fetch(const std::string& type, bool* found)
{
    *found = false;
    if (!qn::gui::HasGui()) {
        std::lock_guard<std::mutex> lock(S().lock);
        auto it = S().local.find(type);
        if (it == S().local.end())
            return {};
        *found = true;
        return it->second;
    }
    QByteArray out;
    bool has = false;
    qn::gui::RunOnGuiSync([&] {
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        if (!mime)
            return;
        if (type == kText) {
            if (mime->hasText()) {
                has = true;
                out = mime->text().toLatin1();
            }
            return;
        }
        const QString q = QString::fromStdString(type);
        if (mime->hasFormat(q)) {
            has = true;
            out = mime->data(q);
        } else if (type == kDib && mime->hasFormat(kBmp)) {
            // Another program's bitmap: the DIB is the file without its header.
            const QByteArray bmp = mime->data(kBmp);
            // Only data that starts with "BM" and is longer than the 14-byte file header counts.
            if (bmp.size() > 14 && bmp.startsWith("BM")) {
                has = true;
                out = bmp.mid(14);
            }
        }
    });
    *found = has;
    return out;
}

} // namespace

UINT RegisterClipboardFormat(LPCTSTR lpszFormat)
{
    if (!lpszFormat || !*lpszFormat)
        return 0;
    State& s = S();
    std::lock_guard<std::mutex> lock(s.lock);
    auto it = s.ids.find(lpszFormat);
    if (it != s.ids.end())
        return it->second;
    // Names are never removed, so the next id is kFirstPrivate plus the count so far and never
    // repeats.
    const UINT id = kFirstPrivate + static_cast<UINT>(s.ids.size());
    if (id > 0xFFFF)
        return 0;
    s.ids[lpszFormat] = id;
    s.names[id] = lpszFormat;
    return id;
}

BOOL OpenClipboard(HWND)
{
    State& s = S();
    std::lock_guard<std::mutex> lock(s.lock);
    // A thread that already holds the clipboard may open it again. That restarts its session and
    // drops anything set since EmptyClipboard.
    if (s.open && s.owner != std::this_thread::get_id())
        return FALSE;
    s.open = true;
    s.owner = std::this_thread::get_id();
    s.emptied = false;
    s.pending.clear();
    return TRUE;
}

BOOL EmptyClipboard()
{
    State& s = S();
    std::lock_guard<std::mutex> lock(s.lock);
    if (!OwnedByCaller(s))
        return FALSE;
    // Blocks handed out earlier are freed here, so handles from GetClipboardData must not be used
    // after EmptyClipboard.
    s.emptied = true;
    s.pending.clear();
    FreeHandedOut(s);
    return TRUE;
}

HANDLE SetClipboardData(UINT uFormat, HANDLE hMem)
{
    State& s = S();
    std::lock_guard<std::mutex> lock(s.lock);
    if (!OwnedByCaller(s) || !hMem)
        return nullptr;
    // Only CF_TEXT, CF_DIB and registered ids have a type. For any other id nothing is stored and
    // the block stays with the caller.
    const std::string type = MimeFor(s, uFormat);
    if (type.empty())
        return nullptr;
    const SIZE_T size = GlobalSize(hMem);
    const void* p = GlobalLock(hMem);
    if (!p)
        return nullptr;
    QByteArray bytes(static_cast<const char*>(p), static_cast<qsizetype>(size));
    GlobalUnlock(hMem);
    // Text blocks carry their terminator; Qt's text does not.
    if (uFormat == CF_TEXT) {
        const qsizetype nul = bytes.indexOf('\0');
        if (nul >= 0)
            bytes.truncate(nul);
    }
    s.pending[type] = bytes;
    // Setting data counts as emptying, so CloseClipboard publishes even if EmptyClipboard was not
    // called.
    s.emptied = true;
    // The clipboard takes the block once its bytes are copied, so the caller must not free it
    // again.
    GlobalFree(hMem);
    return hMem;
}

HANDLE GetClipboardData(UINT uFormat)
{
    State& s = S();
    std::string type;
    {
        std::lock_guard<std::mutex> lock(s.lock);
        if (!OwnedByCaller(s))
            return nullptr;
        type = MimeFor(s, uFormat);
    }
    if (type.empty())
        return nullptr;
    bool found = false;
    QByteArray bytes = Fetch(type, &found);
    if (!found)
        return nullptr;
    if (uFormat == CF_TEXT)
        bytes.append('\0');
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(bytes.size()));
    if (!h)
        return nullptr;
    if (bytes.size() > 0) {
        void* p = GlobalLock(h);
        std::memcpy(p, bytes.constData(), static_cast<size_t>(bytes.size()));
        GlobalUnlock(h);
    }
    std::lock_guard<std::mutex> lock(s.lock);
    // A handle stays valid only until the next GetClipboardData for the same format,
    // EmptyClipboard, or process exit.
    auto it = s.handedOut.find(uFormat);
    if (it != s.handedOut.end())
        GlobalFree(it->second);
    s.handedOut[uFormat] = h;
    return h;
}

// Needs no open clipboard. It asks the same source GetClipboardData reads, including the image/bmp
// fallback for CF_DIB.
BOOL IsClipboardFormatAvailable(UINT format)
{
    std::string type;
    {
        std::lock_guard<std::mutex> lock(S().lock);
        type = MimeFor(S(), format);
    }
    if (type.empty())
        return FALSE;
    bool found = false;
    Fetch(type, &found);
    return found ? TRUE : FALSE;
}

BOOL CloseClipboard()
{
    State& s = S();
    std::map<std::string, QByteArray> data;
    bool publish = false;
    {
        std::lock_guard<std::mutex> lock(s.lock);
        if (!OwnedByCaller(s))
            return FALSE;
        // A session that neither emptied nor set data publishes nothing, so reading leaves the
        // clipboard as it was.
        publish = s.emptied;
        // pending is moved out under the lock and published without it, since Publish takes the
        // lock itself when there is no GUI.
        data.swap(s.pending);
    }
    // Published before the clipboard is released, so the next opener sees it.
    if (publish)
        Publish(data);
    std::lock_guard<std::mutex> lock(s.lock);
    s.open = false;
    s.owner = {};
    s.emptied = false;
    return TRUE;
}
