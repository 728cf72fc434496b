// The source manager: DSM_Entry, the session states and the one source.
//
// One application session and one open source at a time (the only user is
// one scanner producer per process). States are the standard's:
// 2 manager loaded, 3 manager open, 4 source open, 5 source enabled,
// 6 transfer ready, 7 transferring. A triplet sent in a state where it is
// not allowed fails with TWCC_SEQERROR and changes nothing.
#include "dialogs.h"
#include "sanedevice.h"
#include "stripreader.h"
#include "twain.h"

#include "qnmfc.h"
#include "qnmfcgui.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace qn::twain {

namespace {

// Posted by the source thread to the application's window; MSG_PROCESSEVENT
// turns them into MSG_XFERREADY and MSG_CLOSEDSREQ.
constexpr UINT WM_SOURCE_XFERREADY = WM_APP + 0x3A8;
// The two source messages are recognised in MSG_PROCESSEVENT by their number alone, so any other
// message with one of these numbers sent to the same window would be taken for a source notice.
constexpr UINT WM_SOURCE_CLOSEREQ = WM_APP + 0x3A9;

// Fixed ids, as there is only one application and one source: DSM_Entry writes kAppId into the
// application's identity at MSG_OPENDSM, and each source triplet checks its destination against
// kSourceId.
constexpr TW_UINT32 kAppId = 1;
constexpr TW_UINT32 kSourceId = 2;

// All manager and source state. DSM_Entry holds lock for a whole call, letting go only while the
// chooser runs and while the source thread is joined; the source thread takes it for its two short
// sections that touch the device.
struct Session {
    std::mutex lock; // one DSM_Entry at a time
    // Only Control and Image move this, and only after the checks of their triplet pass.
    int state = 2;
    // The last failure code, handed out once and then cleared by DAT_STATUS MSG_GET.
    TW_UINT16 condition = TWCC_SUCCESS;
    HWND parent = nullptr;
    TW_IDENTITY app{};
    // Empty until the chooser returns a pick; DefaultIndex then falls back to the first listed
    // device.
    std::string defaultName; // the chooser's last pick

    // The open source.
    TW_IDENTITY source{};
    SaneDevice device;
    // -1 means any number of images. Reset to -1 and TWSX_NATIVE on each MSG_OPENDS; the count is
    // stored and reported but MSG_ENDXFER still ends after one image.
    TW_INT16 xferCount = -1;
    TW_UINT16 xferMech = TWSX_NATIVE;
    // Kept only so that MSG_GET can hand back what MSG_SET stored.
    TW_SETUPFILEXFER fileXfer{};
    TW_USERINTERFACE ui{};
    // Started by MSG_ENABLEDS and joined by MSG_DISABLEDS; it must not be joinable when a new
    // thread is assigned here.
    std::thread sourceThread;
    // Written through the reference that RunSourceDialog receives; JoinSource reads it to cancel a
    // dialog that is still up.
    std::atomic<HWND> dialog{nullptr};

    // The transfer (states 6 and 7), filled by the source thread before it
    // posts WM_SOURCE_XFERREADY.
    SANE_Parameters params{};
    // The resolution the device reports after the scan starts, handed to the reader for the image
    // info.
    double resolution = 0;
    StripReader reader;
};

// Deliberately leaked unless DropSession finds it idle at exit.
Session* g_session = nullptr;

// Made on first use, not as a static object: DSM_Entry may run during exit,
// after static destructors.
Session& S()
{
    // The first DSM_Entry call creates the session in state 2.
    if (g_session == nullptr)
        g_session = new Session;
    return *g_session;
}

// Given back at exit (the library is never unloaded: it is linked to stay
// once loaded, so that the scanner host it keeps lives on, sanedevice.h). A session with a source still open (a
// thread, a device) is left as it is: closing those at exit could block or
// touch a finished scanner library.
__attribute__((destructor)) void DropSession()
{
    // Only an idle session is freed: manager at most open and no source thread to join.
    if (g_session != nullptr && g_session->state <= 3 && !g_session->sourceThread.joinable()) {
        delete g_session;
        g_session = nullptr;
    }
}

// Every rejection goes through here, so DAT_STATUS can report why the last call failed.
TW_UINT16 Fail(Session& s, TW_UINT16 cc)
{
    s.condition = cc;
    return TWRC_FAILURE;
}

// Both bounds are inclusive: InState(s, 4, 6) accepts 4, 5 and 6.
bool InState(const Session& s, int lo, int hi) { return s.state >= lo && s.state <= hi; }

// Zero-fills the whole field, then copies at most size - 1 bytes, so the result is always
// NUL-terminated and a long value is cut; size must be at least 1.
void CopyStr(char* dst, std::size_t size, const std::string& v)
{
    std::memset(dst, 0, size);
    std::memcpy(dst, v.data(), std::min(v.size(), size - 1));
}

// The whole identity is zeroed, Id included, so each caller sets Id after this; the device type
// goes into Version.Info.
void FillIdentity(TW_IDENTITY& id, const SaneDeviceInfo& d)
{
    std::memset(&id, 0, sizeof id);
    id.Version.MajorNum = 1;
    id.Version.Language = TWLG_USA;
    id.Version.Country = TWCY_USA;
    CopyStr(id.Version.Info, sizeof id.Version.Info, d.type);
    id.ProtocolMajor = TWON_PROTOCOLMAJOR;
    id.ProtocolMinor = TWON_PROTOCOLMINOR;
    id.SupportedGroups = DG_CONTROL | DG_IMAGE;
    CopyStr(id.Manufacturer, sizeof id.Manufacturer, d.vendor);
    CopyStr(id.ProductFamily, sizeof id.ProductFamily, d.model);
    CopyStr(id.ProductName, sizeof id.ProductName, d.name);
}

// A device named by an identity's product name; long SANE names are cut to
// the field, so a cut name matches the one device it begins.
int FindDevice(const std::vector<SaneDeviceInfo>& list, const char* productName)
{
    // strnlen stops at the field's size, so a product name without a terminator is not read past
    // its field.
    const std::string want(productName, strnlen(productName, sizeof(TW_STR32)));
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].name == want)
            return static_cast<int>(i);
    // Only a name that fills the field up to its last usable byte can have been cut; the first
    // device whose name begins with it is taken.
    if (want.size() == sizeof(TW_STR32) - 1)
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].name.compare(0, want.size(), want) == 0)
                return static_cast<int>(i);
    return -1;
}

// The chooser's last pick while that device is still listed, otherwise the first device; -1 only
// for an empty list.
int DefaultIndex(Session& s, const std::vector<SaneDeviceInfo>& list)
{
    if (list.empty())
        return -1;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].name == s.defaultName)
            return static_cast<int>(i);
    return 0;
}

// Maps a failing SANE status to a condition code; anything not listed, SANE_STATUS_GOOD included,
// gives TWCC_BUMMER, so callers pass only failures.
TW_UINT16 ConditionOf(SANE_Status st)
{
    switch (st) {
    case SANE_STATUS_NO_MEM: return TWCC_LOWMEMORY;
    case SANE_STATUS_DEVICE_BUSY: return TWCC_MAXCONNECTIONS;
    case SANE_STATUS_INVAL: return TWCC_BADVALUE;
    case SANE_STATUS_UNSUPPORTED: return TWCC_BADPROTOCOL;
    default: return TWCC_BUMMER;
    }
}

// If the post fails the notice is lost and only a line on stderr records it.
void PostToApp(HWND parent, UINT message)
{
    if (!::PostMessage(parent, message, 0, 0))
        std::fprintf(stderr, "twain_32: the application's window is gone\n");
}

// The source thread: the source's dialog, then the start of the scan.
void RunSource(Session& s, HWND parent, bool showUi)
{
    // Copies of the device's lists and settings are taken under the lock and the lock is let go
    // before the dialog, so DSM_Entry calls go on while the user decides.
    std::vector<std::string> modes;
    std::vector<int> depths;
    SaneSettings settings;
    {
        std::lock_guard g(s.lock);
        modes = s.device.Modes();
        depths = s.device.Depths();
        settings = s.device.Current();
    }
    // Cancel leaves the device untouched; the application hears it only as MSG_CLOSEDSREQ.
    if (showUi && !RunSourceDialog(s.device.Name(), modes, depths, settings, s.dialog)) {
        PostToApp(parent, WM_SOURCE_CLOSEREQ);
        return;
    }
    std::string problem;
    {
        std::lock_guard g(s.lock);
        SANE_Status st = SANE_STATUS_GOOD;
        // Without the interface nothing is applied, and the scan runs with the device's current
        // settings, such as those set through ICAP_PIXELTYPE.
        if (showUi && !s.device.Apply(settings, problem)) {
            problem = "The scanner refused a setting: " + problem;
        } else if ((st = s.device.Start()) != SANE_STATUS_GOOD) {
            problem = std::string("The scan could not start: ") + sane_strstatus(st);
        } else if ((st = s.device.Parameters(s.params)) != SANE_STATUS_GOOD) {
            problem = std::string("The scanner gave no image size: ") + sane_strstatus(st);
            s.device.Cancel();
        } else if (s.params.format != SANE_FRAME_GRAY && s.params.format != SANE_FRAME_RGB) {
            problem = "Three-pass colour scans are not supported. Choose a single-pass mode.";
            s.device.Cancel();
        } else {
            // The resolution is read back from the device rather than taken from the dialog, so
            // the image info matches what the device will deliver.
            SaneSettings now = s.device.Current();
            s.resolution = now.resolution;
            // The reader is ready before WM_SOURCE_XFERREADY is posted, so state 6 calls always
            // find it set up.
            s.reader.Begin(s.params);
        }
    }
    // The box is shown after the lock is released and without an owner window, then the
    // application is asked to close the source.
    if (!problem.empty()) {
        ::MessageBox(nullptr, problem.c_str(), "Scan", MB_OK | MB_ICONEXCLAMATION);
        PostToApp(parent, WM_SOURCE_CLOSEREQ);
        return;
    }
    PostToApp(parent, WM_SOURCE_XFERREADY);
}

// The lock is released while joining because the source thread needs it for its own sections;
// joining with it held could wait forever. It is taken again before returning, as callers expect.
void JoinSource(Session& s, std::unique_lock<std::mutex>& held)
{
    if (!s.sourceThread.joinable())
        return;
    // A dialog still up is cancelled as its user would.
    if (HWND d = s.dialog.load())
        ::PostMessage(d, WM_COMMAND, IDCANCEL, 0);
    held.unlock();
    s.sourceThread.join();
    held.lock();
}

// ---- capabilities ----

HGLOBAL OneValue(TW_UINT16 type, TW_UINT32 item)
{
    // GHND gives a movable, zeroed block; if allocation fails the lock fails too and the null
    // handle is returned as the container.
    HGLOBAL h = ::GlobalAlloc(GHND, sizeof(TW_ONEVALUE));
    if (auto* v = static_cast<TW_ONEVALUE*>(::GlobalLock(h))) {
        v->ItemType = type;
        v->Item = item;
        ::GlobalUnlock(h);
    }
    return h;
}

// The value a set asks for: a one-value container, or an enumeration's
// current item.
bool RequestedValue(const TW_CAPABILITY& cap, TW_UINT32& out)
{
    // A missing container, a failed lock or a block too small for the container type all give
    // false.
    if (!cap.hContainer)
        return false;
    const SIZE_T size = ::GlobalSize(cap.hContainer);
    const void* p = ::GlobalLock(cap.hContainer);
    if (!p)
        return false;
    bool ok = false;
    // INT16 is sign-extended, so -1 sent as 0xFFFF becomes 0xFFFFFFFF, which CAP_XFERCOUNT turns
    // back into -1; UINT16 and BOOL keep their low 16 bits; other types are taken whole.
    if (cap.ConType == TWON_ONEVALUE && size >= sizeof(TW_ONEVALUE)) {
        const auto* v = static_cast<const TW_ONEVALUE*>(p);
        out = v->ItemType == TWTY_INT16 ? static_cast<TW_UINT32>(static_cast<TW_INT32>(static_cast<TW_INT16>(v->Item)))
              : v->ItemType == TWTY_UINT16 || v->ItemType == TWTY_BOOL ? (v->Item & 0xFFFF)
                                                                       : v->Item;
        ok = true;
    } else if (cap.ConType == TWON_ENUMERATION && size >= offsetof(TW_ENUMERATION, ItemList)) {
        const auto* e = static_cast<const TW_ENUMERATION*>(p);
        const std::size_t item = e->ItemType == TWTY_UINT16 || e->ItemType == TWTY_INT16 ? 2 : 4;
        if (e->CurrentIndex < e->NumItems &&
            offsetof(TW_ENUMERATION, ItemList) + (e->CurrentIndex + 1) * item <= size) {
            TW_UINT32 v = 0;
            std::memcpy(&v, e->ItemList + e->CurrentIndex * item, item);
            out = v;
            ok = true;
        }
    }
    ::GlobalUnlock(cap.hContainer);
    return ok;
}

// The pixel types the device's modes give, and the current one.
std::vector<TW_UINT16> PixelTypes(SaneDevice& d, TW_UINT16& current)
{
    // Offered in the order BW, grey, RGB. BW comes from a Lineart mode or from Gray with depth 1
    // among the depths; RGB needs a mode named Color.
    std::vector<TW_UINT16> types;
    const auto modes = d.Modes();
    const auto depths = d.Depths();
    auto has = [&](const char* m) { return std::find(modes.begin(), modes.end(), m) != modes.end(); };
    const bool gray = has("Gray");
    const bool bw = has("Lineart") || (gray && std::find(depths.begin(), depths.end(), 1) != depths.end());
    if (bw)
        types.push_back(TWPT_BW);
    if (gray)
        types.push_back(TWPT_GRAY);
    if (has("Color"))
        types.push_back(TWPT_RGB);
    const SaneSettings now = d.Current();
    // Color gives RGB, Lineart or depth 1 gives BW, and anything else, an unknown mode included,
    // gives grey.
    current = now.mode == "Color" ? TWPT_RGB : (now.mode == "Lineart" || now.depth == 1) ? TWPT_BW : TWPT_GRAY;
    return types;
}

TW_UINT16 Capability(Session& s, TW_UINT16 msg, TW_CAPABILITY* cap)
{
    if (!cap)
        return Fail(s, TWCC_BADVALUE);
    const bool set = msg == MSG_SET;
    // The state is checked before the message, so a wrong message in a wrong state reports
    // TWCC_SEQERROR.
    if (set ? !InState(s, 4, 4) : !InState(s, 4, 7))
        return Fail(s, TWCC_SEQERROR);
    if (msg != MSG_GET && msg != MSG_GETCURRENT && msg != MSG_SET)
        return Fail(s, TWCC_BADPROTOCOL);
    switch (cap->Cap) {
    case CAP_XFERCOUNT:
        if (set) {
            TW_UINT32 v;
            if (!RequestedValue(*cap, v))
                return Fail(s, TWCC_BADVALUE);
            const auto n = static_cast<TW_INT32>(v);
            // Accepts -1 for any number or 1 to 32767; 0 and other negatives are refused.
            if (n == 0 || n < -1 || n > 32767)
                return Fail(s, TWCC_BADVALUE);
            s.xferCount = static_cast<TW_INT16>(n);
            return TWRC_SUCCESS;
        }
        cap->ConType = TWON_ONEVALUE;
        // Cast through TW_UINT16, so -1 is stored as 0xFFFF in the 32-bit item.
        cap->hContainer = OneValue(TWTY_INT16, static_cast<TW_UINT16>(s.xferCount));
        return TWRC_SUCCESS;
    case ICAP_XFERMECH:
        if (set) {
            TW_UINT32 v;
            if (!RequestedValue(*cap, v))
                return Fail(s, TWCC_BADVALUE);
            // Strips in the application's memory are all this source gives.
            if (v != TWSX_MEMORY)
                return Fail(s, TWCC_BADVALUE);
            s.xferMech = static_cast<TW_UINT16>(v);
            return TWRC_SUCCESS;
        }
        cap->ConType = TWON_ONEVALUE;
        // Reports TWSX_NATIVE after opening until the application sets TWSX_MEMORY.
        cap->hContainer = OneValue(TWTY_UINT16, s.xferMech);
        return TWRC_SUCCESS;
    case ICAP_PIXELTYPE: {
        TW_UINT16 current = TWPT_GRAY;
        const auto types = PixelTypes(s.device, current);
        if (set) {
            TW_UINT32 v;
            // The requested type must be one of those PixelTypes offers for this device.
            if (!RequestedValue(*cap, v) || std::find(types.begin(), types.end(), v) == types.end())
                return Fail(s, TWCC_BADVALUE);
            SaneSettings want = s.device.Current();
            const auto modes = s.device.Modes();
            const bool lineart = std::find(modes.begin(), modes.end(), "Lineart") != modes.end();
            if (v == TWPT_RGB) {
                want.mode = "Color";
                // Leaving BW from depth 1 goes to depth 8; any other depth is kept.
                want.depth = want.depth == 1 ? 8 : want.depth;
            } else if (v == TWPT_GRAY) {
                want.mode = "Gray";
                want.depth = want.depth == 1 ? 8 : want.depth;
            } else {
                // BW uses Lineart where the device has it, otherwise Gray at depth 1, as
                // PixelTypes offered it.
                want.mode = lineart ? "Lineart" : "Gray";
                want.depth = 1;
            }
            std::string problem;
            // The device's explanation is dropped; the application only sees TWCC_BADVALUE.
            return s.device.Apply(want, problem) ? TWRC_SUCCESS : Fail(s, TWCC_BADVALUE);
        }
        // Each item is 2 bytes; GHND zeroes the block, so CurrentIndex stays 0 when the current
        // type is not in the list.
        const std::size_t size = offsetof(TW_ENUMERATION, ItemList) + types.size() * 2;
        HGLOBAL h = ::GlobalAlloc(GHND, size);
        auto* e = static_cast<TW_ENUMERATION*>(::GlobalLock(h));
        if (!e)
            return Fail(s, TWCC_LOWMEMORY);
        e->ItemType = TWTY_UINT16;
        e->NumItems = static_cast<TW_UINT32>(types.size());
        for (std::size_t i = 0; i < types.size(); ++i) {
            std::memcpy(e->ItemList + i * 2, &types[i], 2);
            if (types[i] == current)
                e->CurrentIndex = static_cast<TW_UINT32>(i);
        }
        ::GlobalUnlock(h);
        cap->ConType = TWON_ENUMERATION;
        cap->hContainer = h;
        return TWRC_SUCCESS;
    }
    default:
        return Fail(s, TWCC_BADCAP);
    }
}

// ---- the triplets ----

TW_UINT16 Control(Session& s, std::unique_lock<std::mutex>& held, pTW_IDENTITY dest, TW_UINT16 dat,
                  TW_UINT16 msg, TW_MEMREF data)
{
    switch (dat) {
    case DAT_PARENT:
        // DSM_Entry has already checked state 2 and written the application's id before this runs.
        if (msg == MSG_OPENDSM) {
            if (s.state != 2)
                return Fail(s, TWCC_SEQERROR);
            if (!data)
                return Fail(s, TWCC_BADVALUE);
            if (SaneInit() != SANE_STATUS_GOOD)
                return Fail(s, TWCC_BUMMER);
            // data must point at the application's window handle; it becomes the default parent
            // for enabling.
            s.parent = *static_cast<HWND*>(data);
            s.state = 3;
            return TWRC_SUCCESS;
        }
        if (msg == MSG_CLOSEDSM) {
            // Only from state 3, so an open source must be closed before the manager.
            if (s.state != 3)
                return Fail(s, TWCC_SEQERROR);
            SaneExit();
            s.parent = nullptr;
            s.state = 2;
            return TWRC_SUCCESS;
        }
        return Fail(s, TWCC_BADPROTOCOL);
    // Allowed in any state and from any origin; reading the condition clears it.
    case DAT_STATUS:
        if (msg != MSG_GET || !data)
            return Fail(s, TWCC_BADPROTOCOL);
        static_cast<TW_STATUS*>(data)->ConditionCode = s.condition;
        static_cast<TW_STATUS*>(data)->Reserved = 0;
        s.condition = TWCC_SUCCESS;
        return TWRC_SUCCESS;
    case DAT_IDENTITY: {
        auto* id = static_cast<TW_IDENTITY*>(data);
        if (!id)
            return Fail(s, TWCC_BADVALUE);
        if (msg == MSG_GETDEFAULT || msg == MSG_USERSELECT) {
            // MSG_GETDEFAULT works from state 3 up; MSG_USERSELECT only in state 3.
            if (msg == MSG_USERSELECT ? s.state != 3 : s.state < 3)
                return Fail(s, TWCC_SEQERROR);
            const auto list = ListDevices();
            if (list.empty())
                return Fail(s, TWCC_NODS);
            int pick = DefaultIndex(s, list);
            if (msg == MSG_USERSELECT) {
                // A named device that is no longer listed leaves the chooser on the default pick.
                const int current = id->ProductName[0] ? FindDevice(list, id->ProductName) : pick;
                // The chooser runs on the GUI thread; other calls wait.
                held.unlock();
                pick = RunChooser(list, current >= 0 ? current : pick);
                held.lock();
                if (pick < 0)
                    return TWRC_CANCEL;
                // Remembered for later MSG_GETDEFAULT and for MSG_OPENDS without a product name.
                s.defaultName = list[static_cast<std::size_t>(pick)].name;
            }
            FillIdentity(*id, list[static_cast<std::size_t>(pick)]);
            id->Id = kSourceId;
            return TWRC_SUCCESS;
        }
        if (msg == MSG_OPENDS) {
            if (s.state != 3)
                return Fail(s, TWCC_SEQERROR);
            const auto list = ListDevices();
            // An empty product name opens the default device; an empty list makes DefaultIndex
            // give -1 and the call fails with TWCC_NODS.
            const int i = id->ProductName[0] ? FindDevice(list, id->ProductName) : DefaultIndex(s, list);
            if (i < 0)
                return Fail(s, TWCC_NODS);
            std::string problem;
            if (!s.device.Open(list[static_cast<std::size_t>(i)].name, problem)) {
                std::fprintf(stderr, "twain_32: %s: %s\n", list[static_cast<std::size_t>(i)].name.c_str(),
                             problem.c_str());
                // The busy case is told apart by comparing Open's error text with SANE's text for
                // a busy device.
                return Fail(s, problem == sane_strstatus(SANE_STATUS_DEVICE_BUSY) ? TWCC_MAXCONNECTIONS
                                                                                  : TWCC_NODS);
            }
            FillIdentity(*id, list[static_cast<std::size_t>(i)]);
            id->Id = kSourceId;
            // The stored identity carries kSourceId; the transfer settings start afresh for each
            // open.
            s.source = *id;
            s.xferCount = -1;
            s.xferMech = TWSX_NATIVE;
            s.state = 4;
            return TWRC_SUCCESS;
        }
        if (msg == MSG_CLOSEDS) {
            // Only from state 4: an enabled source must be disabled first.
            if (s.state != 4)
                return Fail(s, TWCC_SEQERROR);
            if (id->Id != kSourceId)
                return Fail(s, TWCC_BADDEST);
            s.device.Close();
            std::memset(&s.source, 0, sizeof s.source);
            s.state = 3;
            return TWRC_SUCCESS;
        }
        return Fail(s, TWCC_BADPROTOCOL);
    }
    default:
        break;
    }

    // Everything below talks to the open source.
    if (s.state < 4)
        return Fail(s, TWCC_SEQERROR);
    if (!dest || dest->Id != kSourceId)
        return Fail(s, TWCC_BADDEST);
    switch (dat) {
    case DAT_CAPABILITY:
        return Capability(s, msg, static_cast<TW_CAPABILITY*>(data));
    case DAT_USERINTERFACE: {
        auto* ui = static_cast<TW_USERINTERFACE*>(data);
        if (!ui)
            return Fail(s, TWCC_BADVALUE);
        if (msg == MSG_ENABLEDS) {
            if (s.state != 4)
                return Fail(s, TWCC_SEQERROR);
            // A null hParent falls back to the window given at MSG_OPENDSM; the chosen window must
            // still exist.
            const HWND parent = static_cast<HWND>(ui->hParent) ? static_cast<HWND>(ui->hParent) : s.parent;
            if (!::IsWindow(parent))
                return Fail(s, TWCC_BADVALUE);
            s.ui = *ui;
            s.state = 5;
            // The interface is up while MSG_ENABLEDS returns: the dialog and
            // the start of the scan run on the source thread.
            const bool show = ui->ShowUI != 0;
            // The thread holds a reference to the session, which outlives it because the session
            // is never freed while a thread is joinable.
            s.sourceThread = std::thread([&s, parent, show] { RunSource(s, parent, show); });
            return TWRC_SUCCESS;
        }
        if (msg == MSG_DISABLEDS) {
            // Only from state 5: after an image the application ends the transfer first.
            if (s.state != 5)
                return Fail(s, TWCC_SEQERROR);
            JoinSource(s, held);
            s.state = 4;
            return TWRC_SUCCESS;
        }
        return Fail(s, TWCC_BADPROTOCOL);
    }
    case DAT_EVENT: {
        auto* ev = static_cast<TW_EVENT*>(data);
        if (msg != MSG_PROCESSEVENT || !ev)
            return Fail(s, TWCC_BADPROTOCOL);
        if (!InState(s, 5, 7))
            return Fail(s, TWCC_SEQERROR);
        // Set before the checks, so a message that is not the source's comes back with MSG_NULL.
        ev->TWMessage = MSG_NULL;
        const auto* m = static_cast<const MSG*>(ev->pEvent);
        if (!m || (m->message != WM_SOURCE_XFERREADY && m->message != WM_SOURCE_CLOSEREQ))
            return TWRC_NOTDSEVENT;
        if (m->message == WM_SOURCE_XFERREADY) {
            if (s.state != 5)
                return TWRC_DSEVENT; // a stale notice of an ended transfer
            s.state = 6;
            ev->TWMessage = MSG_XFERREADY;
        } else {
            // The close request is passed on in any of states 5 to 7 without changing the state;
            // the application then ends the transfer or disables.
            ev->TWMessage = MSG_CLOSEDSREQ;
        }
        return TWRC_DSEVENT;
    }
    case DAT_SETUPMEMXFER: {
        if (msg != MSG_GET || !data)
            return Fail(s, TWCC_BADPROTOCOL);
        if (!InState(s, 4, 6))
            return Fail(s, TWCC_SEQERROR);
        auto* setup = static_cast<TW_SETUPMEMXFER*>(data);
        // The row size is known only in state 6; before that the minimum is 1 byte.
        const TW_UINT32 row = s.state == 6 ? std::max<TW_UINT32>(s.reader.RowBytes(), 1) : 1;
        setup->MinBufSize = row;
        setup->MaxBufSize = TWON_DONTCARE32;
        // About 64 KiB of whole rows, at least one row.
        setup->Preferred = std::max<TW_UINT32>(row, (65536 / row) * row);
        return TWRC_SUCCESS;
    }
    case DAT_SETUPFILEXFER: {
        auto* setup = static_cast<TW_SETUPFILEXFER*>(data);
        if (!setup)
            return Fail(s, TWCC_BADVALUE);
        if (msg == MSG_SET) {
            if (s.state != 4)
                return Fail(s, TWCC_SEQERROR);
            s.fileXfer = *setup;
            // Forces a terminator even if the application's name filled the field.
            s.fileXfer.FileName[sizeof s.fileXfer.FileName - 1] = '\0';
            return TWRC_SUCCESS;
        }
        if (msg == MSG_GET || msg == MSG_GETDEFAULT) {
            if (!InState(s, 4, 6))
                return Fail(s, TWCC_SEQERROR);
            *setup = s.fileXfer;
            return TWRC_SUCCESS;
        }
        return Fail(s, TWCC_BADPROTOCOL);
    }
    case DAT_PENDINGXFERS: {
        auto* pending = static_cast<TW_PENDINGXFERS*>(data);
        if (msg != MSG_ENDXFER || !pending)
            return Fail(s, TWCC_BADPROTOCOL);
        if (!InState(s, 6, 7))
            return Fail(s, TWCC_SEQERROR);
        // One image per enabling: the next needs the interface again.
        s.device.Cancel();
        s.reader.End();
        pending->Count = 0;
        s.state = 5;
        return TWRC_SUCCESS;
    }
    default:
        return Fail(s, TWCC_BADPROTOCOL);
    }
}

TW_UINT16 Image(Session& s, pTW_IDENTITY dest, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data)
{
    if (s.state < 4)
        return Fail(s, TWCC_SEQERROR);
    if (!dest || dest->Id != kSourceId)
        return Fail(s, TWCC_BADDEST);
    switch (dat) {
    case DAT_IMAGEINFO: {
        auto* info = static_cast<TW_IMAGEINFO*>(data);
        if (msg != MSG_GET || !info)
            return Fail(s, TWCC_BADPROTOCOL);
        if (!InState(s, 6, 7))
            return Fail(s, TWCC_SEQERROR);
        // Returns to 4 only through MSG_DISABLEDS; this reports the reader's image size with the
        // resolution read after the start.
        s.reader.Info(*info, s.resolution);
        return TWRC_SUCCESS;
    }
    case DAT_IMAGEMEMXFER: {
        auto* xfer = static_cast<TW_IMAGEMEMXFER*>(data);
        if (msg != MSG_GET || !xfer)
            return Fail(s, TWCC_BADPROTOCOL);
        if (!InState(s, 6, 7))
            return Fail(s, TWCC_SEQERROR);
        // Once the last strip has been delivered, further strips are refused until MSG_ENDXFER.
        if (s.reader.Finished())
            return Fail(s, TWCC_SEQERROR);
        // The first strip moves the session to state 7; it stays there until MSG_ENDXFER.
        s.state = 7;
        SANE_Status st = SANE_STATUS_GOOD;
        const StripResult r = s.reader.Next(s.device, *xfer, st);
        if (r == StripResult::Failure)
            return Fail(s, st == SANE_STATUS_GOOD ? TWCC_BADVALUE : ConditionOf(st));
        if (r == StripResult::Cancel)
            return TWRC_CANCEL;
        // The state stays 7 after TWRC_XFERDONE and TWRC_CANCEL; the application must still send
        // MSG_ENDXFER.
        return r == StripResult::Done ? TWRC_XFERDONE : TWRC_SUCCESS;
    }
    case DAT_PALETTE8:
        if (msg != MSG_GET && msg != MSG_GETDEFAULT)
            return Fail(s, TWCC_BADPROTOCOL);
        if (!InState(s, 4, 7))
            return Fail(s, TWCC_SEQERROR);
        // SANE devices deliver grey levels, never a palette.
        return Fail(s, TWCC_BADPROTOCOL);
    default:
        return Fail(s, TWCC_BADPROTOCOL);
    }
}

} // namespace

} // namespace qn::twain

extern "C" __attribute__((visibility("default"))) TW_UINT16 DSM_Entry(pTW_IDENTITY pOrigin, pTW_IDENTITY pDest,
                                                                      TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                                                                      TW_MEMREF pData)
{
    using namespace qn::twain;
    Session& s = S();
    // Held for the whole call; Control lets it go only around the chooser and the join.
    std::unique_lock held(s.lock);
    if (!pOrigin)
        return Fail(s, TWCC_BADVALUE);
    // The application identifies itself when it opens the manager; later
    // calls must come from the same identity (the status is anyone's).
    if (DG == DG_CONTROL && DAT == DAT_PARENT && MSG == MSG_OPENDSM) {
        if (s.state != 2)
            return Fail(s, TWCC_SEQERROR);
        // The application's own identity is stamped with kAppId, which its later calls must carry.
        pOrigin->Id = kAppId;
        s.app = *pOrigin;
    } else if (s.state >= 3 && pOrigin->Id != kAppId && !(DG == DG_CONTROL && DAT == DAT_STATUS)) {
        return Fail(s, TWCC_BADDEST);
    }
    if (DG == DG_CONTROL)
        return Control(s, held, pDest, DAT, MSG, pData);
    if (DG == DG_IMAGE)
        return Image(s, pDest, DAT, MSG, pData);
    return Fail(s, TWCC_BADPROTOCOL);
}
