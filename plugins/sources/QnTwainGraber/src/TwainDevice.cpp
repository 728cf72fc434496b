/*
 * Runs one scan through the TWAIN source manager. A back-drop window is created; its WM_CREATE
 * opens the manager and the source and asks for one memory transfer, and its first paint enables
 * the source's own modal dialog. ScanImage's message loop hands each message to the source until
 * the connection closes and the window's destruction ends the loop. A ready transfer is copied
 * strip by strip, bottom up, into a global block, which ProcessImageData turns into 8-bit or
 * 24-bit data and the CDib overload wraps. The static window procedure reaches its device through
 * g_pDevice, and the flags m_bDSMOpen, m_bDSOpen and m_bDSEnabled record how far the connection
 * got, which decides the closing steps.
 */
#include "TwainDevice.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The device the back-drop window procedure serves: one connection per
// process. Written by constructors and destructors on the controlling
// thread; read by the window procedure on the scanning thread.
std::atomic<CTwainDevice*> g_pDevice{nullptr};

// Texts indexed by ExplainError's text number. Entries 0 to 3 have no text, and ExplainError moves
// any number outside 4..17 to 5.
const char* const kTexts[] = {
    nullptr, nullptr, nullptr, nullptr,
    "Operation was successful",
    "Failure due to unknown cause. Possibly no Source(s) found.",
    "Not enough memory to perform operation",
    "No TWAIN Source(s) found in the TWAIN directory. Please reinstall software.",
    "TWAIN Source already in use.",
    "Unknown capability requested.",
    "Unrecognized MSG DG DAT combination",
    "Parameter out of range.",
    "Twain message received out of sequence.",
    "Unknown destination App/Src in DSM_Entry",
    "Could not get detailed Error Code.",
    "Could not find the TWAIN Source Manager. Please reinstall software.",
    "Source already open. Close it before selecting another.",
    "Software does not support unbuffered devices.",
};

// The manager is looked for under this name in the directory GetWindowsDirectory returns.
const char kManagerFile[] = "twain_32.so";
const char kBackDropClass[] = "TWAINBackDropWindow";

// The back-drop class belongs to the module that registered it, and goes
// with that module: left registered after a plug-in's unload, its procedure
// pointed into unmapped code, and the next scan in the process (the plug-in
// loaded again, or another copy of this code) made its window from it and
// crashed.
struct BackDropClassOwner {
    std::atomic<HINSTANCE> instance{nullptr};
    std::atomic<bool> registered{false};
    ~BackDropClassOwner()
    {
        if (registered.load())
            ::UnregisterClass(kBackDropClass, instance.load());
    }
} g_backDropClass;

// Rounds up to a multiple of 4, the row alignment of a DIB: 13 becomes 16, and 16 stays 16.
constexpr std::uint64_t Align4(std::uint64_t n) { return (n + 3) & ~std::uint64_t{3}; }

} // namespace

CTwainDevice::CTwainDevice()
    : m_nCompletionCode(1), m_pDescriptor(NULL), m_bDSMOpen(FALSE), m_bDSOpen(FALSE), m_bDSEnabled(FALSE),
      m_hDSMDLL(NULL), m_hInstance(NULL), m_hBackDropWnd(NULL), m_bImageTransferred(FALSE), m_hParentWnd(NULL),
      m_hImage(NULL), m_nRowBytes(0), m_nImageSize(0), m_nRowsReceived(0), m_pDSM_Entry(NULL), m_hFocusTarget(NULL),
      m_bEnablePending(FALSE)
{
    // The identity is sent with every call; fields not set below stay zero.
    std::memset(&m_appID, 0, sizeof m_appID);
    m_appID.Id = 0;
    m_appID.Version.MajorNum = 1;
    m_appID.Version.MinorNum = 0;
    m_appID.Version.Language = TWLG_USA;
    m_appID.Version.Country = TWCY_USA;
    std::strcpy(m_appID.Version.Info, "QnTwainGraber 1.0");
    m_appID.ProtocolMajor = TWON_PROTOCOLMAJOR;
    m_appID.ProtocolMinor = TWON_PROTOCOLMINOR;
    m_appID.SupportedGroups = DG_CONTROL | DG_IMAGE;
    std::strcpy(m_appID.Manufacturer, "Qn Workbench");
    std::strcpy(m_appID.ProductFamily, "Image pipeline");
    std::strcpy(m_appID.ProductName, "QnTwainGraber");
    std::memset(&m_dsID, 0, sizeof m_dsID);
    std::memset(&m_ImageInfo, 0, sizeof m_ImageInfo);
    std::memset(&m_Palette, 0, sizeof m_Palette);
    std::memset(&m_UI, 0, sizeof m_UI);
    // The most recently constructed device becomes the one the back-drop window serves.
    g_pDevice.store(this);
}

CTwainDevice::~CTwainDevice()
{
    FreeImage();
    if (m_hDSMDLL)
        ::FreeLibrary(m_hDSMDLL);
    CTwainDevice* self = this;
    // The pointer is cleared only if it still points here, so destroying an older device does not
    // detach a newer one.
    g_pDevice.compare_exchange_strong(self, nullptr);
}

void CTwainDevice::FreeImage()
{
    if (m_hImage)
        ::GlobalFree(m_hImage);
    m_hImage = NULL;
}

int CTwainDevice::Init(HINSTANCE hInstance)
{
    m_hInstance = hInstance;
    WNDCLASS wc{};
    wc.style = CS_BYTEALIGNWINDOW | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = BackDropWndProc;
    wc.hInstance = hInstance;
    wc.hCursor = ::LoadCursor(NULL, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = kBackDropClass;
    // Registered once per process; a second producer finds it there.
    if (::RegisterClass(&wc)) {
        // Only the call that registers the class records the instance, so the destructor
        // unregisters the class with the instance it was registered under.
        g_backDropClass.instance.store(hInstance);
        g_backDropClass.registered.store(true);
    }
    return 1;
}

TW_UINT16 CTwainDevice::Call(pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data)
{
    // Without an entry point (no manager loaded), every call fails.
    if (!m_pDSM_Entry)
        return TWRC_FAILURE;
    return m_pDSM_Entry(&m_appID, dest, dg, dat, msg, data);
}

int CTwainDevice::OpenDSM(HWND hWnd)
{
    // When the manager is already open, 1 is returned and the parent window is left as it was.
    if (m_bDSMOpen)
        return 1;
    m_hParentWnd = hWnd;
    char dir[MAX_PATH] = "";
    ::GetWindowsDirectory(dir, sizeof dir);
    std::string path = dir;
    // A slash is added only when the directory lacks one: "/win" gives "/win/twain_32.so".
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += kManagerFile;
    // A missing file skips the load and goes straight to text 15.
    if (::access(path.c_str(), F_OK) == 0) {
        m_hDSMDLL = ::LoadLibrary(path.c_str());
        if (m_hDSMDLL)
            m_pDSM_Entry = reinterpret_cast<DSMENTRYPROC>(::GetProcAddress(m_hDSMDLL, "DSM_Entry"));
    }
    if (!m_pDSM_Entry) {
        if (m_hDSMDLL)
            ::FreeLibrary(m_hDSMDLL);
        m_hDSMDLL = NULL;
        ExplainError(hWnd, "OpenDSM - ", 15);
        return 0;
    }
    // The manager is given the address of m_hParentWnd. On failure the library is unloaded and the
    // entry point cleared, so the next OpenDSM starts over.
    if (Call(NULL, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &m_hParentWnd) != TWRC_SUCCESS) {
        ExplainError(hWnd, "OpenDSM - ", 0);
        ::FreeLibrary(m_hDSMDLL);
        m_hDSMDLL = NULL;
        m_pDSM_Entry = NULL;
        return 0;
    }
    m_bDSMOpen = TRUE;
    return 1;
}

int CTwainDevice::CloseDSM()
{
    if (!m_bDSMOpen)
        return 1;
    // On failure the manager stays marked open and loaded, so a later CloseDSM can try again.
    if (Call(NULL, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &m_hParentWnd) != TWRC_SUCCESS) {
        ExplainError(m_hParentWnd, "CloseDSM - ", 0);
        return 0;
    }
    m_bDSMOpen = FALSE;
    m_pDSM_Entry = NULL;
    ::FreeLibrary(m_hDSMDLL);
    m_hDSMDLL = NULL;
    m_hParentWnd = NULL;
    return 1;
}

int CTwainDevice::OpenDS()
{
    // Only the Id is cleared before the open request; the rest of m_dsID is whatever SelectDS last
    // stored.
    m_dsID.Id = 0;
    if (Call(NULL, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &m_dsID) != TWRC_SUCCESS) {
        ExplainError(m_hParentWnd, "OpenDS - ", 0);
        return 0;
    }
    m_bDSOpen = TRUE;
    return 1;
}

int CTwainDevice::CloseDS()
{
    if (Call(NULL, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &m_dsID) != TWRC_SUCCESS) {
        ExplainError(m_hParentWnd, "CloseDS - ", 0);
        return 0;
    }
    m_bDSOpen = FALSE;
    return 1;
}

int CTwainDevice::SelectDS()
{
    // Choosing a source while one is open is refused with text 16.
    if (m_bDSOpen) {
        ExplainError(m_hParentWnd, "SelectDS - ", 16);
        return 0;
    }
    TW_IDENTITY choice;
    std::memset(&choice, 0, sizeof choice);
    // The default source is fetched into choice before the user's selection; its return code is
    // not checked.
    Call(NULL, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &choice);
    const TW_UINT16 rc = Call(NULL, DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, &choice);
    if (rc == TWRC_SUCCESS) {
        m_dsID = choice;
        return 1;
    }
    // A cancel in the chooser shows nothing; any other failure is explained.
    if (rc != TWRC_CANCEL)
        ExplainError(m_hParentWnd, "SelectDS - ", 0);
    return 0;
}

int CTwainDevice::SelectSource(HWND hWnd)
{
    if (!OpenDSM(hWnd))
        return 0;
    // The selection's outcome is ignored: the result is 1 whenever the manager opened, so Config
    // returns true even after a cancel.
    SelectDS();
    CloseDSM();
    return 1;
}

int CTwainDevice::EnableDS()
{
    // The source's own interface, shown modal, with the back-drop window as its parent.
    m_UI.ShowUI = TRUE;
    m_UI.ModalUI = TRUE;
    m_UI.hParent = m_hBackDropWnd;
    if (Call(&m_dsID, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &m_UI) != TWRC_SUCCESS) {
        ExplainError(m_hBackDropWnd, "EnableDS - ", 0);
        return 0;
    }
    m_bDSEnabled = TRUE;
    return 1;
}

int CTwainDevice::DisableDS()
{
    // When the source is not enabled, 0 is returned without any call.
    if (!m_bDSEnabled)
        return 0;
    m_UI.ShowUI = FALSE;
    if (Call(&m_dsID, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &m_UI) != TWRC_SUCCESS) {
        ExplainError(m_hBackDropWnd, "DisableDS - ", 0);
        return 0;
    }
    m_bDSEnabled = FALSE;
    return 1;
}

int CTwainDevice::SetImageXferCount(int count)
{
    // Only -1, 0 and 1 are accepted; -1 passed as INT16 reaches Item as 0xFFFF.
    if (count < -1 || count > 1)
        return 0;
    // The source with this product name is left alone, and that counts as success.
    if (strcasecmp(m_dsID.ProductName, "Canon CJ10 Scan") == 0)
        return 1;
    TW_CAPABILITY cap{};
    cap.Cap = CAP_XFERCOUNT;
    if (!m_Container.BuildUpOneValue(&cap, TWTY_INT16, static_cast<TW_UINT16>(static_cast<TW_INT16>(count))))
        return 0;
    const TW_UINT16 rc = Call(&m_dsID, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap);
    ::GlobalFree(cap.hContainer);
    if (rc != TWRC_SUCCESS) {
        ExplainError(m_hBackDropWnd, "SetImageXferCount - ", 0);
        return 0;
    }
    return 1;
}

int CTwainDevice::SetXferMechanism(WORD mechanism)
{
    TW_CAPABILITY cap{};
    cap.Cap = ICAP_XFERMECH;
    if (!m_Container.BuildUpOneValue(&cap, TWTY_UINT16, mechanism))
        return 0;
    const TW_UINT16 rc = Call(&m_dsID, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap);
    ::GlobalFree(cap.hContainer);
    if (rc != TWRC_SUCCESS) {
        ExplainError(m_hBackDropWnd, "SetXferMechanism - ", 0);
        return 0;
    }
    return 1;
}

int CTwainDevice::SetupFileTransfer(char* fileName)
{
    if (!SetXferMechanism(TWSX_FILE))
        return 0;
    TW_SETUPFILEXFER setup{};
    std::string name = fileName ? fileName : "";
    const std::size_t slash = name.find_last_of("/\\");
    const std::size_t dot = name.find_last_of('.');
    // A dot counts as an extension only after the last separator: "scan.bmp" becomes "scan.tif",
    // and "a.b/c" becomes "a.b/c.tif".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        name.erase(dot);
    name += ".tif";
    // The struct was zeroed and one byte is held back, so the name always ends in a terminator.
    std::strncpy(setup.FileName, name.c_str(), sizeof setup.FileName - 1);
    setup.Format = TWFF_TIFF;
    if (Call(&m_dsID, DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup) != TWRC_SUCCESS) {
        ExplainError(m_hBackDropWnd, "SetupFileTransfer - ", 0);
        return 0;
    }
    return 1;
}

int CTwainDevice::SetPixelTypes()
{
    TW_CAPABILITY cap{};
    cap.Cap = ICAP_PIXELTYPE;
    // A don't-care container type lets the source answer in whatever container it uses.
    cap.ConType = TWON_DONTCARE32 & 0xFFFF;
    if (Call(&m_dsID, DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap) != TWRC_SUCCESS) {
        ExplainError(m_hBackDropWnd, "SetPixelTypes - ", 0);
        return 0;
    }
    auto usable = [](TW_UINT16 t) { return t == TWPT_BW || t == TWPT_GRAY || t == TWPT_RGB || t == TWPT_PALETTE; };
    int ok = 0;
    // A single current value is accepted only if it is one of the four usable kinds; nothing is
    // set in that case.
    if (cap.ConType == TWON_ONEVALUE) {
        TW_UINT16 t = 0xFFFF;
        ok = m_Container.ExtractOneValue(&cap, &t) && usable(t);
        ::GlobalFree(cap.hContainer);
        return ok;
    }
    if (cap.ConType != TWON_ENUMERATION) {
        ::GlobalFree(cap.hContainer);
        return 0;
    }
    std::vector<TW_UINT16> types;
    auto* e = static_cast<pTW_ENUMERATION>(::GlobalLock(cap.hContainer));
    // The count is read under a short lock; ExtractEnumerationValue locks again for each item and
    // bounds each index itself.
    const UINT count = e ? e->NumItems : 0;
    if (e)
        ::GlobalUnlock(cap.hContainer);
    for (UINT i = 0; i < count; ++i) {
        TW_UINT16 t;
        if (m_Container.ExtractEnumerationValue(&cap, &t, i) && usable(t))
            types.push_back(t);
    }
    ::GlobalFree(cap.hContainer);
    if (types.empty())
        return 0;
    TW_UINT16 want = TWPT_BW;
    // The order of preference is RGB, palette, grey, then black-and-white: when only BW and GRAY
    // are offered, GRAY is chosen.
    for (TW_UINT16 pref : {TWPT_RGB, TWPT_PALETTE, TWPT_GRAY, TWPT_BW})
        if (std::find(types.begin(), types.end(), pref) != types.end()) {
            want = pref;
            break;
        }
    TW_ENUMERATION head{};
    head.ItemType = TWTY_UINT16;
    head.NumItems = static_cast<TW_UINT32>(types.size());
    // The index is taken in the filtered list: usable types BW, RGB give current index 1.
    head.CurrentIndex =
        static_cast<TW_UINT32>(std::find(types.begin(), types.end(), want) - types.begin());
    TW_CAPABILITY set{};
    set.Cap = ICAP_PIXELTYPE;
    if (!m_Container.BuildUpEnumerationType(&set, &head, types.data()))
        return 0;
    ok = Call(&m_dsID, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &set) == TWRC_SUCCESS;
    ::GlobalFree(set.hContainer);
    if (!ok)
        ExplainError(m_hBackDropWnd, "SetPixelTypes - ", 0);
    return ok;
}

void CTwainDevice::ExplainError(HWND hWnd, const char* prefix, int textNumber)
{
    // Text 0 means the manager is asked why, and its condition code is mapped to a text.
    if (textNumber == 0) {
        if (!m_pDSM_Entry) {
            textNumber = 15;
        } else {
            TW_STATUS status{};
            // The status is asked of the open source when there is one, and of the manager
            // otherwise.
            if (Call(m_bDSOpen ? &m_dsID : NULL, DG_CONTROL, DAT_STATUS, MSG_GET, &status) != TWRC_SUCCESS) {
                textNumber = 14;
            } else {
                switch (status.ConditionCode) {
                case TWCC_OPERATIONERROR: return; // the source told the user itself
                case TWCC_SUCCESS: textNumber = 4; break;
                case TWCC_BUMMER: textNumber = 5; break;
                case TWCC_LOWMEMORY: textNumber = 6; break;
                case TWCC_NODS: textNumber = 7; break;
                case TWCC_MAXCONNECTIONS: textNumber = 8; break;
                case TWCC_BADCAP: textNumber = 9; break;
                case TWCC_BADPROTOCOL: textNumber = 10; break;
                case TWCC_BADVALUE: textNumber = 11; break;
                case TWCC_SEQERROR: textNumber = 12; break;
                case TWCC_BADDEST: textNumber = 13; break;
                default: textNumber = 5; break;
                }
            }
        }
    }
    // Any number outside 4..17 falls back to text 5, so a null entry of kTexts is never used.
    if (textNumber < 4 || textNumber > 17)
        textNumber = 5;
    std::string text = std::string(prefix) + kTexts[textNumber];
    ::MessageBox(::IsWindow(hWnd) ? hWnd : NULL, text.c_str(), "TWAIN Error", MB_OK);
}

int CTwainDevice::ScanImage(IMAGEDESCRIPTOR& descriptor)
{
    m_pDescriptor = &descriptor;
    // Each scan starts with the connection marked closed and no image, and the device registers
    // itself again as the one the window procedure serves.
    m_bDSMOpen = m_bDSOpen = m_bDSEnabled = FALSE;
    m_hParentWnd = NULL;
    FreeImage();
    m_nCompletionCode = 0;
    m_bImageTransferred = FALSE;
    g_pDevice.store(this);

    // WM_CREATE runs inside CreateWindow and opens the connection. Its -1 makes CreateWindow
    // return null, and the scan then returns 0 without a loop.
    m_hBackDropWnd = ::CreateWindow(kBackDropClass, "", WS_POPUP | WS_BORDER, CW_USEDEFAULT, CW_USEDEFAULT,
                                    CW_USEDEFAULT, CW_USEDEFAULT, NULL, NULL, m_hInstance, NULL);
    if (m_hBackDropWnd) {
        ::ShowWindow(m_hBackDropWnd, SW_SHOWMAXIMIZED);
        MSG msg;
        // The loop ends on WM_QUIT, which WM_DESTROY posts once the window goes.
        while (::GetMessage(&msg, NULL, 0, 0)) {
            // While the source is open, every message goes to it first, and those it takes are not
            // dispatched.
            if (m_bDSOpen && ProcessDCMessage(&msg, m_hBackDropWnd))
                continue;
            ::TranslateMessage(&msg);
            ::DispatchMessage(&msg);
        }
    }
    m_hBackDropWnd = NULL;
    // Conversion runs only after the loop, on the raw block GetCompleteImage left in m_hImage; a
    // failed conversion gives 0.
    if (m_bImageTransferred && !ProcessImageData(NULL)) {
        m_pDescriptor = NULL;
        return 0;
    }
    m_pDescriptor = NULL;
    return m_bImageTransferred ? 1 : 0;
}

LRESULT CTwainDevice::BackDropWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CTwainDevice* d = g_pDevice.load();
    // Messages that arrive with no device get default handling.
    if (!d)
        return ::DefWindowProc(hWnd, message, wParam, lParam);
    switch (message) {
    case WM_CREATE:
        d->m_bImageTransferred = FALSE;
        d->m_hBackDropWnd = hWnd;
        // Returning -1 from WM_CREATE stops the window from being made. Each failure closes
        // whatever was opened before it.
        if (!d->OpenDSM(hWnd))
            return -1;
        if (!d->OpenDS()) {
            d->CloseDSM();
            return -1;
        }
        if (strcasecmp(d->m_dsID.ProductName, "Canon CJ10 Scan") != 0 && !d->SetImageXferCount(1)) {
            d->CloseDS();
            d->CloseDSM();
            return -1;
        }
        if (!d->SetXferMechanism(TWSX_MEMORY)) {
            d->CloseDS();
            d->CloseDSM();
            return -1;
        }
        d->m_hFocusTarget = NULL;
        // Enabling waits for the first paint, after the memory note has been drawn.
        d->m_bEnablePending = TRUE;
        return 0;
    case WM_PAINT:
        // Every paint redraws the memory note. When there is too little memory, the connection
        // closes and the window is destroyed, which ends ScanImage's loop.
        if (!d->PaintMemoryMessage(hWnd)) {
            d->CloseDS();
            d->CloseDSM();
            ::DestroyWindow(hWnd);
        } else if (d->m_bEnablePending) {
            d->m_bEnablePending = FALSE;
            if (!d->EnableDS()) {
                d->CloseDS();
                d->CloseDSM();
                ::DestroyWindow(hWnd);
                return 0;
            }
            ::InvalidateRect(hWnd, NULL, TRUE);
        } else if (!d->m_hFocusTarget) {
            // The parent of whatever has focus once the source's dialog is up. WM_SETFOCUS on the
            // back-drop hands focus back to it.
            if (HWND focus = ::GetFocus())
                d->m_hFocusTarget = ::GetParent(focus);
        }
        return 0;
    case WM_SETFOCUS:
        if (d->m_hFocusTarget)
            ::SetFocus(d->m_hFocusTarget);
        return 0;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_MOVE)
            return 0; // the back-drop stays where it is
        return ::DefWindowProc(hWnd, message, wParam, lParam);
    case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
    case WM_TWAIN_TRANSFERRED:
        // Only a successful transfer (wParam 1) sets the flag; a failed one leaves it FALSE.
        if (wParam)
            d->m_bImageTransferred = TRUE;
        return 0;
    default:
        return ::DefWindowProc(hWnd, message, wParam, lParam);
    }
}

void CTwainDevice::CloseConnection(HWND hWnd)
{
    // The order is: disable the source, destroy the window (which posts the quit), close the
    // source, then close the manager.
    if (m_bDSEnabled)
        DisableDS();
    ::DestroyWindow(hWnd);
    if (m_bDSOpen)
        CloseDS();
    if (m_bDSMOpen)
        CloseDSM();
    m_hParentWnd = NULL;
}

int CTwainDevice::ProcessDCMessage(MSG* pMsg, HWND hWnd)
{
    // Nothing is routed until both the manager and the source are open.
    if (!m_bDSMOpen || !m_bDSOpen)
        return FALSE;
    TW_EVENT event{};
    event.pEvent = pMsg;
    event.TWMessage = MSG_NULL;
    // The source fills TWMessage with what it wants done after this message.
    const TW_UINT16 rc = Call(&m_dsID, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
    switch (event.TWMessage) {
    case MSG_XFERREADY:
        m_bImageTransferred = FALSE;
        TransferImage(hWnd);
        // With a modal interface, the connection closes after a single transfer.
        if (m_UI.ModalUI)
            CloseConnection(hWnd);
        break;
    case MSG_CLOSEDSREQ:
        CloseConnection(hWnd);
        break;
    default:
        break;
    }
    // TRUE only when the source consumed the message, so the loop skips dispatching it.
    return rc == TWRC_DSEVENT;
}

int CTwainDevice::TransferImage(HWND hWnd)
{
    TW_PENDINGXFERS pending{};
    if (Call(&m_dsID, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &m_ImageInfo) != TWRC_SUCCESS)
        return 0;
    // Every refusal below ends the pending transfer before returning 0.
    auto endTransfer = [&] {
        Call(&m_dsID, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
        return 0;
    };
    // A side of -1 (size not known in advance) is refused with text 17.
    if (m_ImageInfo.ImageWidth == -1 || m_ImageInfo.ImageLength == -1) {
        ExplainError(hWnd, "TransferImage - ", 17);
        return endTransfer();
    }
    // Row and image sizes in 64 bits from the bits each pixel really has;
    // a scan the descriptor's 16-bit sides and 32-bit size cannot hold is
    // refused rather than wrapped into a buffer the strips would overrun.
    const std::int64_t width = m_ImageInfo.ImageWidth;
    const std::int64_t length = m_ImageInfo.ImageLength;
    const std::int64_t bits = m_ImageInfo.BitsPerPixel;
    // 1000 pixels at 24 bits give 3000 bytes a row, already a multiple of 4; 1001 pixels at 1 bit
    // give 126 bytes, padded to 128.
    const std::uint64_t rowBytes = width > 0 && bits > 0 ? Align4((static_cast<std::uint64_t>(width) *
                                                                       static_cast<std::uint64_t>(bits) + 7) / 8)
                                                         : 0;
    // The output depth is 24 for RGB and 8 for every other pixel type.
    const std::uint64_t outBits = bits > 8 && m_ImageInfo.PixelType != TWPT_RGB ? 8
                                  : m_ImageInfo.PixelType == TWPT_RGB           ? 24
                                                                                : 8;
    const std::uint64_t outSize = width > 0 ? Align4((static_cast<std::uint64_t>(width) * outBits + 7) / 8) *
                                                  static_cast<std::uint64_t>(std::max<std::int64_t>(length, 0))
                                            : 0;
    // Accepted shapes are 1-bit BW, grey or palette at 1, 4, 8 or 16 bits, and RGB at 24 or 48
    // bits. Anything else is refused with a box.
    const bool shape = (m_ImageInfo.PixelType == TWPT_BW && bits == 1) ||
                       ((m_ImageInfo.PixelType == TWPT_GRAY || m_ImageInfo.PixelType == TWPT_PALETTE) &&
                        (bits == 1 || bits == 4 || bits == 8 || bits == 16)) ||
                       (m_ImageInfo.PixelType == TWPT_RGB && (bits == 24 || bits == 48));
    if (!shape) {
        char text[200];
        std::snprintf(text, sizeof text, "TransferImage - Images of pixel type %d with %d bits per pixel are not supported.",
                      m_ImageInfo.PixelType, m_ImageInfo.BitsPerPixel);
        ::MessageBox(hWnd, text, "TWAIN Error", MB_OK);
        return endTransfer();
    }
    // The sides must fit the descriptor's WORD fields and both sizes its DWORD size, so a
    // 70000-pixel side is refused.
    if (width <= 0 || length <= 0 || width > 0xFFFF || length > 0xFFFF ||
        rowBytes * static_cast<std::uint64_t>(length) > 0xFFFFFFFFull || outSize > 0xFFFFFFFFull) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "TransferImage - The image of %lld x %lld pixels is too large. Scan a smaller area or at a "
                      "lower resolution.",
                      static_cast<long long>(width), static_cast<long long>(length));
        ::MessageBox(hWnd, text, "TWAIN Error", MB_OK);
        return endTransfer();
    }
    m_nRowBytes = rowBytes;
    m_nImageSize = rowBytes * static_cast<std::uint64_t>(length);
    FreeImage();
    // The block starts zeroed, so rows the source never sends stay zero.
    m_hImage = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE | GMEM_ZEROINIT, static_cast<SIZE_T>(m_nImageSize));
    if (!m_hImage) {
        ExplainError(hWnd, "TransferImage - ", 6);
        return endTransfer();
    }
    // Each pending transfer is read into the same block. The loop ends when the source reports
    // none left or refuses the end of a transfer.
    do {
        GetCompleteImage(hWnd);
        pending = TW_PENDINGXFERS{};
        if (Call(&m_dsID, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending) != TWRC_SUCCESS)
            break;
    } while (pending.Count != 0);
    return 1;
}

int CTwainDevice::GetCompleteImage(HWND hWnd)
{
    TW_SETUPMEMXFER setup{};
    if (Call(&m_dsID, DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup) != TWRC_SUCCESS)
        return 0;
    TW_UINT32 stripSize = setup.Preferred;
    // The preferred size is used unless it is don't-care, or above 125000 while the source accepts
    // less: Preferred 500000 with MinBufSize 64000 gives 125000.
    if (stripSize == TWON_DONTCARE32 || (stripSize > 125000 && setup.MinBufSize < 125000))
        stripSize = 125000;
    std::vector<unsigned char> strip;
    try {
        // A failed allocation shows text 6 instead of throwing out of the message loop.
        strip.assign(stripSize, 0);
    } catch (const std::bad_alloc&) {
        ExplainError(hWnd, "GetCompleteImage - ", 6);
        return 0;
    }
    auto* image = static_cast<unsigned char*>(::GlobalLock(m_hImage));
    if (!image) {
        ExplainError(hWnd, "GetCompleteImage - ", 6);
        return 0;
    }
    const std::int64_t height = m_ImageInfo.ImageLength;
    m_nRowsReceived = 0;
    int result = 0;
    for (;;) {
        TW_IMAGEMEMXFER xfer{};
        xfer.Compression = TWON_DONTCARE32 & 0xFFFF;
        // The size fields start as don't-care, and the source fills them in for each strip.
        xfer.BytesPerRow = xfer.Columns = xfer.Rows = xfer.XOffset = xfer.YOffset = xfer.BytesWritten =
            TWON_DONTCARE32;
        xfer.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
        xfer.Memory.Length = stripSize;
        xfer.Memory.TheMem = strip.data();
        const TW_UINT16 rc = Call(&m_dsID, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer);
        if (rc == TWRC_SUCCESS || rc == TWRC_XFERDONE) {
            // Only what the strip buffer holds and the image has room for is
            // copied, whatever sizes the source reports.
            const std::uint64_t perRow = xfer.BytesPerRow;
            const std::uint64_t copy = std::min<std::uint64_t>(perRow, m_nRowBytes);
            for (std::uint64_t r = 0; r < xfer.Rows && perRow > 0; ++r) {
                // Rows beyond the strip buffer or beyond the image's height are dropped.
                if ((r + 1) * perRow > stripSize || m_nRowsReceived >= height)
                    break;
                // The image fills from the bottom, as a DIB is laid out: the first row received
                // lands at row height - 1.
                unsigned char* dst = image + static_cast<std::uint64_t>(height - 1 - m_nRowsReceived) * m_nRowBytes;
                std::memcpy(dst, strip.data() + r * perRow, static_cast<std::size_t>(copy));
                ++m_nRowsReceived;
            }
            // TWRC_SUCCESS means more strips follow; TWRC_XFERDONE ends the image.
            if (rc == TWRC_SUCCESS)
                continue;
            if (m_ImageInfo.PixelType == TWPT_GRAY || m_ImageInfo.PixelType == TWPT_PALETTE) {
                // Grey and palette images take the source's current palette, else its default,
                // else a 256-level grey ramp.
                if (Call(&m_dsID, DG_IMAGE, DAT_PALETTE8, MSG_GET, &m_Palette) != TWRC_SUCCESS &&
                    Call(&m_dsID, DG_IMAGE, DAT_PALETTE8, MSG_GETDEFAULT, &m_Palette) != TWRC_SUCCESS) {
                    m_Palette.NumColors = 256;
                    m_Palette.PaletteType = TWPA_GRAY;
                    for (int i = 0; i < 256; ++i)
                        m_Palette.Colors[i] = {static_cast<TW_UINT8>(i), static_cast<TW_UINT8>(i),
                                               static_cast<TW_UINT8>(i), static_cast<TW_UINT8>(i)};
                }
            }
            result = 1;
            break;
        }
        // Only TWRC_FAILURE is explained; a cancel or any other code ends the image with no
        // message.
        if (rc == TWRC_FAILURE)
            ExplainError(hWnd, "GetCompleteImage - ", 0);
        result = 0;
        break;
    }
    ::GlobalUnlock(m_hImage);
    // A failed image is freed, so no block is left for ScanImage to convert.
    if (!result)
        FreeImage();
    // Sent, not posted: the connection closes (and the window goes) before
    // a posted message would be taken.
    ::SendMessage(hWnd, WM_TWAIN_TRANSFERRED, static_cast<WPARAM>(result), 0);
    return result;
}

int CTwainDevice::ProcessImageData(char*)
{
    HCURSOR old = ::SetCursor(::LoadCursor(NULL, IDC_WAIT));
    IMAGEDESCRIPTOR& d = *m_pDescriptor;
    // The palette is zeroed first: RGB leaves it empty, and BW gets white at index 1 with black at
    // index 0.
    std::memset(d.palette, 0, sizeof d.palette);
    const int bits = m_ImageInfo.BitsPerPixel;
    const TW_INT16 type = m_ImageInfo.PixelType;
    if (type == TWPT_BW) {
        d.palette[1][0] = d.palette[1][1] = d.palette[1][2] = 255;
    } else if (type == TWPT_GRAY || type == TWPT_PALETTE) {
        for (int i = 0; i < 256; ++i) {
            d.palette[i][0] = m_Palette.Colors[i].Channel1;
            d.palette[i][1] = m_Palette.Colors[i].Channel2;
            d.palette[i][2] = m_Palette.Colors[i].Channel3;
        }
    }

    // Everything becomes 8-bit grey (or palette) or 24-bit BGR: 1- and
    // 4-bit grey are spread to 0..255, 16-bit samples keep their high byte.
    const std::uint64_t width = static_cast<std::uint64_t>(m_ImageInfo.ImageWidth);
    const std::uint64_t height = static_cast<std::uint64_t>(m_ImageInfo.ImageLength);
    const bool rgb = type == TWPT_RGB;
    const int outBits = rgb ? 24 : 8;
    const std::uint64_t outRow = Align4((width * static_cast<std::uint64_t>(outBits) + 7) / 8);
    HGLOBAL hOut = m_hImage;
    // 8-bit non-RGB data already has the final row size, Align4(width), and is kept as it is.
    // Everything else is converted into a new block of outRow-sized rows.
    if (!(bits == 8 && !rgb)) {
        hOut = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE | GMEM_ZEROINIT, static_cast<SIZE_T>(outRow * height));
        auto* out = static_cast<unsigned char*>(::GlobalLock(hOut));
        const auto* in = static_cast<const unsigned char*>(::GlobalLock(m_hImage));
        if (!out || !in) {
            if (in)
                ::GlobalUnlock(m_hImage);
            if (hOut)
                ::GlobalFree(hOut);
            ::SetCursor(old);
            ExplainError(m_hParentWnd, "ProcessImageData - ", 6);
            return 0;
        }
        for (std::uint64_t y = 0; y < height; ++y) {
            const unsigned char* s = in + y * m_nRowBytes;
            unsigned char* o = out + y * outRow;
            for (std::uint64_t x = 0; x < width; ++x) {
                switch (bits) {
                // Bits are read from the most significant end: x = 9 reads bit 6 of byte 1.
                case 1: o[x] = (s[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0; break;
                // Even x reads the high nibble; multiplying 0..15 by 17 spreads it over 0..255.
                case 4: o[x] = static_cast<unsigned char>(((s[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F) * 17); break;
                case 16: o[x] = s[2 * x + 1]; break; // little-endian: the high byte second
                case 24:
                    // Source bytes R, G, B become B, G, R.
                    o[3 * x] = s[3 * x + 2];
                    o[3 * x + 1] = s[3 * x + 1];
                    o[3 * x + 2] = s[3 * x];
                    break;
                case 48:
                    // The high byte of each 16-bit channel, also reordered into B, G, R.
                    o[3 * x] = s[6 * x + 5];
                    o[3 * x + 1] = s[6 * x + 3];
                    o[3 * x + 2] = s[6 * x + 1];
                    break;
                default: break;
                }
            }
        }
        ::GlobalUnlock(m_hImage);
        ::GlobalUnlock(hOut);
        FreeImage();
        m_hImage = hOut;
        // Expanded grey gets a 256-level ramp; for 16-bit palette data this replaces the source's
        // palette.
        if (!rgb && (bits == 1 || bits == 4 || bits == 16)) {
            for (int i = 0; i < 256; ++i)
                d.palette[i][0] = d.palette[i][1] = d.palette[i][2] = static_cast<BYTE>(i);
        }
    }
    // ScanImage sets the completion code to 0. Only codes 0 and 2 hand the block to the
    // descriptor; any other code leaves it in m_hImage.
    if (m_nCompletionCode == 0 || m_nCompletionCode == 2) {
        d.wWidth = static_cast<WORD>(width);
        d.wHeight = static_cast<WORD>(height);
        d.dwImageSize = static_cast<DWORD>(outRow * height);
        d.wBitsPerPixel = static_cast<WORD>(outBits);
        // The colour count is 0 for 24-bit output and 256 for 8-bit output.
        d.wNumColors = outBits == 24 ? 0 : outBits < 2 ? 2 : static_cast<WORD>(1u << outBits);
        // A block the descriptor already holds is freed before it is replaced.
        if (d.hImage && d.hImage != m_hImage)
            ::GlobalFree(d.hImage);
        d.hImage = m_hImage;
        m_hImage = NULL;
    }
    ::SetCursor(old);
    return 1;
}

int CTwainDevice::PaintMemoryMessage(HWND hWnd)
{
    PAINTSTRUCT ps;
    HDC hdc = ::BeginPaint(hWnd, &ps);
    // An estimate of the memory a scan may use, as the largest block (up to
    // about 16 MB) that can be had now.
    long size = 0;
    // Sizes are tried from 16515072 bytes down in 262144-byte steps, and the first one that can be
    // allocated is kept.
    for (long tryBytes = 16515072; tryBytes > 0; tryBytes -= 262144) {
        if (HGLOBAL h = ::GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(tryBytes))) {
            ::GlobalFree(h);
            size = tryBytes;
            break;
        }
    }
    long estimate = 0;
    if (size > 0) {
        // There are fixed deductions, then a divisor chosen by screen depth. On a screen that is
        // not 8-bit, 16515072 gives (16515072 - 262144 - 882856) / 2 = 7685036 bytes, shown as
        // 7504 kbytes.
        const long free = size - 262144 - 882856;
        estimate = CDC::FromHandle(hdc)->GetDeviceCaps(BITSPIXEL) == 8 ? free * 100 / 233 : free / 2;
    }
    // Below 20000 bytes, or when no block could be had at all, the paint reports failure and the
    // window procedure closes the connection.
    if (estimate < 20000) {
        ::EndPaint(hWnd, &ps);
        ::MessageBox(hWnd,
                     "Not enough free memory for scanning. To free additional memory, close open database records "
                     "and other Windows applications.",
                     "User Advisory", MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    char line[160];
    std::snprintf(line, sizeof line, "Due to database processing requirements, DO NOT scan images larger than %ld kbytes.",
                  estimate / 1024);
    CDC* dc = CDC::FromHandle(hdc);
    RECT rc;
    ::GetClientRect(hWnd, &rc);
    TEXTMETRIC tm{};
    dc->GetTextMetrics(&tm);
    const COLORREF oldColour = dc->SetTextColor(RGB(255, 0, 0));
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    // A single line, ending 12 pixels above the bottom edge and centred across the window.
    RECT textRect{rc.left, rc.bottom - (tm.tmHeight + 12), rc.right, rc.bottom - 12};
    dc->DrawText(line, -1, &textRect, DT_CENTER | DT_SINGLELINE);
    dc->SetBkMode(oldMode);
    dc->SetTextColor(oldColour);
    ::EndPaint(hWnd, &ps);
    return 1;
}

CDib* CTwainDevice::ScanImage()
{
    IMAGEDESCRIPTOR d;
    std::memset(&d, 0, sizeof d);
    const int ok = ScanImage(d);
    CDib* dib = NULL;
    // Only 8-bit and 24-bit results become a CDib. For 8-bit, the palette's R, G, B are reordered
    // into blue-first RGBQUADs.
    if (ok == 1 && d.hImage) {
        std::printf("Scan ok now\n");
        std::fflush(stdout);
        const void* bits = ::GlobalLock(d.hImage);
        dib = new CDib;
        BOOL made = FALSE;
        if (d.wBitsPerPixel == 8) {
            RGBQUAD quads[256];
            for (int i = 0; i < 256; ++i)
                quads[i] = {d.palette[i][2], d.palette[i][1], d.palette[i][0], 0};
            made = dib->Create8Bits(d.wWidth, d.wHeight, quads, bits);
        } else if (d.wBitsPerPixel == 24) {
            made = dib->Create24Bits(d.wWidth, d.wHeight, bits);
        }
        ::GlobalUnlock(d.hImage);
        if (!made) {
            delete dib;
            dib = NULL;
        }
    }
    // The descriptor's block is freed in every case, after the CDib was created from its bits.
    if (d.hImage)
        ::GlobalFree(d.hImage);
    if (!dib)
        std::fprintf(stderr, "bOk == FALSE CTwainDevice::ScanImage()\n");
    return dib;
}
