/*
 * Turns a static control into an owner-drawn link. It paints its text in a state colour, can size
 * itself to that text, shows its URL as a tooltip and opens it on click or space. Link colours and
 * the link cursor are shared by every link through atomics. Opening tries ShellExecute first; if
 * that fails, GetRegKey answers the browser lookups from the desktop's mimeapps.list files and
 * desktop entries, and StartBrowser runs the found command. Results follow the ShellExecute
 * convention, where above 32 means started.
 */
#include "HyperLink.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

IMPLEMENT_DYNAMIC(CHyperLink, CStatic)

namespace {

// Colours are COLORREF values in 0x00BBGGRR order.
std::atomic<COLORREF> g_link{0xFF0000};
std::atomic<COLORREF> g_active{0x808000};
std::atomic<COLORREF> g_visited{0x800080};
std::atomic<COLORREF> g_hover{0x0000FF};
std::atomic<HCURSOR> g_cursor{nullptr};

constexpr UINT_PTR kToolId = 1;
// Size of the value buffer GetRegKey fills, terminator included; callers must pass at least this
// much.
constexpr std::size_t kValueSize = 260;

// Wraps a WinExec-style number in the HINSTANCE that GotoURL returns.
HINSTANCE Code(INT_PTR v) { return reinterpret_cast<HINSTANCE>(v); }

// An empty variable counts as unset.
std::string Env(const char* name, const std::string& fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : fallback;
}

// Splits a colon list and drops empty entries: a::b gives a and b.
std::vector<std::string> SplitDirs(const std::string& list)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = list.find(':', start);
        const std::string dir = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty())
            out.push_back(dir);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return out;
}

// Without HOME these fall back to paths under the root, such as /.config.
std::string ConfigHome() { return Env("XDG_CONFIG_HOME", Env("HOME", "") + "/.config"); }
std::string DataHome() { return Env("XDG_DATA_HOME", Env("HOME", "") + "/.local/share"); }
std::vector<std::string> DataDirs() { return SplitDirs(Env("XDG_DATA_DIRS", "/usr/local/share:/usr/share")); }

bool EndsWithNoCase(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && strcasecmp(s.c_str() + s.size() - tail.size(), tail.c_str()) == 0;
}

// The desktop's class for web pages: the first application named for
// text/html in the association lists, user's first.
std::string HtmlApplication()
{
    // Search order: the user's config list, the config dirs, the user's data list, then the data
    // dirs.
    std::vector<std::string> lists{ConfigHome() + "/mimeapps.list"};
    for (const std::string& d : SplitDirs(Env("XDG_CONFIG_DIRS", "/etc/xdg")))
        lists.push_back(d + "/mimeapps.list");
    lists.push_back(DataHome() + "/applications/mimeapps.list");
    for (const std::string& d : DataDirs())
        lists.push_back(d + "/applications/mimeapps.list");
    for (const std::string& list : lists) {
        BOOL found = FALSE;
        const std::string apps =
            static_cast<LPCTSTR>(QnIniRead(CString(list.c_str()), "Default Applications", "text/html", "", &found));
        // Only the first entry of a semicolon list counts: a.desktop;b.desktop gives a.desktop.
        const std::string first = apps.substr(0, apps.find(';'));
        if (found && !first.empty())
            return first;
    }
    return {};
}

// The open command of an application class: its desktop entry's command
// with the URL placeholders written as the registry's "%1".
std::string OpenCommand(const std::string& application)
{
    // A class is a plain file name; anything else names no entry.
    if (application.empty() || application.find('/') != std::string::npos || application == "." ||
        application == "..")
        return {};
    std::vector<std::string> dirs{DataHome()};
    for (const std::string& d : DataDirs())
        dirs.push_back(d);
    // The first desktop entry found with an Exec key wins, starting with the user's data folder.
    for (const std::string& dir : dirs) {
        BOOL found = FALSE;
        const std::string exec = static_cast<LPCTSTR>(
            QnIniRead(CString((dir + "/applications/" + application).c_str()), "Desktop Entry", "Exec", "", &found));
        if (!found)
            continue;
        std::string out;
        // %% becomes %, and %u, %U, %f and %F become %1. Any other field code is dropped, and a
        // trailing lone % is kept. For example, app --new %U gives app --new %1.
        for (std::size_t i = 0; i < exec.size(); ++i) {
            if (exec[i] != '%' || i + 1 == exec.size()) {
                out += exec[i];
                continue;
            }
            const char code = exec[++i];
            if (code == '%')
                out += '%';
            else if (code == 'u' || code == 'U' || code == 'f' || code == 'F')
                out += "%1";
        }
        return out;
    }
    return {};
}

// The words of a command line; double quotes group, and are dropped.
std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    std::string cur;
    bool quoted = false, inWord = false;
    // Example: "my app" -x gives the words my app and -x; a pair of empty quotes still makes an
    // empty word.
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inWord)
                words.push_back(cur);
            cur.clear();
            inWord = false;
        } else {
            cur += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(cur);
    return words;
}

// Starts the browser's command with the URL as one more argument, never
// through a command interpreter, detached so that it leaves no child to
// reap. WinExec's codes: above 31 when started, else why not.
int StartBrowser(const std::string& command, const char* url)
{
    // A command of only blanks has no program to run.
    std::vector<std::string> words = Words(command);
    if (words.empty())
        return ERROR_FILE_NOT_FOUND;
    words.push_back(url ? url : "");
    // argv is built before forking, so the children need no allocation.
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    int fds[2];
    // Close-on-exec makes a successful exec close the browser's copy of the write end, so the read
    // below sees end of file and no error number.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return 0;
    // The middle child exits right after its fork, so the wait below is short; the browser is
    // reparented and needs no wait here.
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return 0;
    }
    if (child == 0) {
        // Only async-signal-safe calls from here: the browser runs in a
        // grandchild, and its start failure comes back through the pipe,
        // which closes by itself when it starts.
        const pid_t browser = fork();
        if (browser == 0) {
            // A new session detaches the browser from this process's terminal and process group.
            setsid();
            execvp(argv[0], argv.data());
            const int e = errno;
            (void)!write(fds[1], &e, sizeof e);
            _exit(127);
        }
        if (browser < 0) {
            const int e = errno;
            (void)!write(fds[1], &e, sizeof e);
        }
        _exit(0);
    }
    // The parent's copy of the write end must close, or the read would wait forever on it.
    close(fds[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int err = 0;
    ssize_t n;
    do {
        n = read(fds[0], &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    close(fds[0]);
    // No error number came back, so the browser started; 33 is the first code that means success.
    if (n != static_cast<ssize_t>(sizeof err))
        return 33;
    // errno values become the WinExec codes ErrorText knows; any other gives 0.
    switch (err) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return 3;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case ENOEXEC: return 11;
    default: return 0;
    }
}

} // namespace

BEGIN_MESSAGE_MAP(CHyperLink, CStatic)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_WM_SETCURSOR()
    ON_WM_KEYDOWN()
    ON_WM_SETFOCUS()
    ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

CHyperLink::~CHyperLink()
{
    // The shared cursor goes with any link; the next subclassed link loads it again.
    g_cursor.store(nullptr, std::memory_order_relaxed);
}

// The URL is stored before subclassing, so SetUpLink can fall back between it and the control's
// text.
BOOL CHyperLink::SubclassDlgItem(UINT nID, CWnd* pParent, const char* lpszURL)
{
    m_strURL = lpszURL ? lpszURL : "";
    if (!CStatic::SubclassDlgItem(nID, pParent))
        return FALSE;
    SetUpLink();
    return TRUE;
}

void CHyperLink::SetUpLink()
{
    CString text;
    GetWindowText(text);
    // An empty URL takes the text, and empty text shows the URL.
    if (m_strURL.IsEmpty())
        m_strURL = text;
    else if (text.IsEmpty())
        CStatic::SetWindowText(m_strURL);

    // The link paints itself from now on; the static's alignment is kept
    // for painting and sizing.
    const DWORD style = GetStyle();
    const DWORD type = style & SS_TYPEMASK;
    // Alignments other than centre and right are treated as left.
    m_dwAlign = type == SS_CENTER || type == SS_RIGHT ? type : SS_LEFT;
    m_bCentreVertically = (style & SS_CENTERIMAGE) != 0;
    // Owner-draw replaces the type bits, so the alignment lives on only in m_dwAlign and
    // m_bCentreVertically.
    ModifyStyle(SS_TYPEMASK, SS_OWNERDRAW);

    // Controls here always have a font: the GUI font.
    LOGFONT lf{};
    CFont::FromHandle(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)))->GetLogFont(&lf);
    MakeLinkFont(lf, (m_dwStyle & StyleUnderline) != 0);
    PositionWindow();

    // The hand cursor is loaded once and shared; StyleNoHandCursor leaves whatever cursor is
    // already set.
    if (!(m_dwStyle & StyleNoHandCursor) && !g_cursor.load(std::memory_order_relaxed))
        g_cursor.store(::LoadCursor(nullptr, IDC_HAND), std::memory_order_relaxed);

    CRect client;
    GetClientRect(&client);
    // The tooltip is created once; a later subclass only adds the tool again.
    if (!m_ToolTip.GetSafeHwnd())
        m_ToolTip.Create(this);
    // The tool covers the client rectangle as sized by PositionWindow above.
    m_ToolTip.AddTool(this, m_strURL, &client, kToolId);
    Invalidate();
}

void CHyperLink::MakeLinkFont(const LOGFONT& from, bool underline)
{
    LOGFONT lf = from;
    lf.lfUnderline = underline ? 1 : 0;
    // The old font is released before the new one is built from the same description with only the
    // underline flag set anew.
    m_Font.DeleteObject();
    m_Font.CreateFontIndirect(&lf);
}

void CHyperLink::SetURL(const CString& strURL)
{
    m_strURL = strURL;
    if (!GetSafeHwnd())
        return;
    ShowWindow(SW_HIDE);
    PositionWindow();
    m_ToolTip.UpdateTipText(m_strURL, this, kToolId);
    ShowWindow(SW_SHOW);
}

void CHyperLink::SetWindowText(const char* lpszText)
{
    if (!GetSafeHwnd())
        return;
    ShowWindow(SW_HIDE);
    CStatic::SetWindowText(lpszText ? lpszText : "");
    PositionWindow();
    ShowWindow(SW_SHOW);
}

void CHyperLink::SetFont(CFont* pFont)
{
    if (!pFont)
        return;
    LOGFONT lf{};
    pFont->GetLogFont(&lf);
    m_Font.DeleteObject();
    m_Font.CreateFontIndirect(&lf);
    if (!GetSafeHwnd())
        return;
    ShowWindow(SW_HIDE);
    PositionWindow();
    Invalidate();
    ShowWindow(SW_SHOW);
}

BOOL CHyperLink::ModifyLinkStyle(DWORD dwRemove, DWORD dwAdd, BOOL bApply)
{
    // A bit that is both removed and added is rejected, and nothing changes.
    if (dwRemove & dwAdd)
        return FALSE;
    const DWORD old = m_dwStyle;
    m_dwStyle = (m_dwStyle & ~dwRemove) | dwAdd;
    if (!bApply || !GetSafeHwnd())
        return TRUE;
    // Only a change of the underline bit rebuilds the font, keeping the rest of the current font.
    if ((old ^ m_dwStyle) & StyleUnderline) {
        LOGFONT lf{};
        m_Font.GetLogFont(&lf);
        ShowWindow(SW_HIDE);
        MakeLinkFont(lf, (m_dwStyle & StyleUnderline) != 0);
        Invalidate();
        ShowWindow(SW_SHOW);
    }
    // Turning auto-size on fits the window now; turning it off leaves the size as it is.
    if (dwAdd & StyleAutoSize)
        PositionWindow();
    if (dwRemove & StyleUseHover)
        Invalidate();
    return TRUE;
}

void CHyperLink::SetVisited(BOOL bVisited)
{
    m_bVisited = bVisited;
    if (GetSafeHwnd())
        Invalidate();
}

// Priority: hover (with StyleUseHover), then active (unless StyleNoActiveColor), then visited or
// plain.
COLORREF CHyperLink::CurrentColor() const
{
    if (m_bHover && (m_dwStyle & StyleUseHover))
        return g_hover.load(std::memory_order_relaxed);
    if (m_bActive && !(m_dwStyle & StyleNoActiveColor))
        return g_active.load(std::memory_order_relaxed);
    return m_bVisited ? g_visited.load(std::memory_order_relaxed) : g_link.load(std::memory_order_relaxed);
}

void CHyperLink::PositionWindow()
{
    // Only auto-size links that have a font are resized.
    if (!GetSafeHwnd() || !(m_dwStyle & StyleAutoSize) || !m_Font.GetSafeHandle())
        return;
    CString text;
    GetWindowText(text);
    CSize extent;
    {
        CClientDC dc(this);
        CFont* old = dc.SelectObject(&m_Font);
        extent = dc.GetTextExtent(text);
        dc.SelectObject(old);
    }
    CRect window, client;
    GetWindowRect(&window);
    GetClientRect(&client);
    if (CWnd* parent = GetParent())
        parent->ScreenToClient(&window);
    // Whatever border the control has stays round the text.
    const int width = extent.cx + (window.Width() - client.Width());
    const int height = extent.cy + (window.Height() - client.Height());
    int left = window.left;
    if (m_dwAlign == SS_CENTER)
        left = window.left + (window.Width() - width) / 2;
    else if (m_dwAlign == SS_RIGHT)
        left = window.right - width;
    const int top = m_bCentreVertically ? window.top + (window.Height() - height) / 2 : window.top;
    MoveWindow(left, top, width, height, TRUE);
}

void CHyperLink::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    // Children are opaque here: the dialog's face stands in for the
    // transparent background.
    dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
    CString text;
    GetWindowText(text);
    // Without a link font, the DC's current font is used.
    CFont* old = m_Font.GetSafeHandle() ? dc.SelectObject(&m_Font) : nullptr;
    dc.SetTextColor(CurrentColor());
    dc.SetBkMode(TRANSPARENT);
    UINT format = DT_SINGLELINE | DT_NOPREFIX | (m_bCentreVertically ? DT_VCENTER : DT_TOP);
    if (m_dwAlign == SS_CENTER)
        format |= DT_CENTER;
    else if (m_dwAlign == SS_RIGHT)
        format |= DT_RIGHT;
    dc.DrawText(text, &client, format);
    if (old)
        dc.SelectObject(old);
}

BOOL CHyperLink::OnEraseBkgnd(CDC*)
{
    // OnPaint fills the whole client area, so nothing is erased first.
    return TRUE;
}

BOOL CHyperLink::PreTranslateMessage(MSG* pMsg)
{
    // The tooltip sees mouse messages only when they are relayed before dispatch.
    if (m_ToolTip.GetSafeHwnd())
        m_ToolTip.RelayEvent(pMsg);
    return CStatic::PreTranslateMessage(pMsg);
}

void CHyperLink::SetColors(COLORREF crLink, COLORREF crActive, COLORREF crVisited, COLORREF crHover)
{
    g_link.store(crLink, std::memory_order_relaxed);
    g_active.store(crActive, std::memory_order_relaxed);
    g_visited.store(crVisited, std::memory_order_relaxed);
    // 0xFFFFFFFF for hover means the system highlight colour.
    g_hover.store(crHover == 0xFFFFFFFF ? GetSysColor(COLOR_HIGHLIGHT) : crHover, std::memory_order_relaxed);
}

void CHyperLink::SetColors(tagHYPERLINKCOLORS& colors)
{
    SetColors(colors.crLink, colors.crActive, colors.crVisited, colors.crHover);
}

void CHyperLink::GetColors(tagHYPERLINKCOLORS& colors)
{
    colors.crLink = g_link.load(std::memory_order_relaxed);
    colors.crActive = g_active.load(std::memory_order_relaxed);
    colors.crVisited = g_visited.load(std::memory_order_relaxed);
    colors.crHover = g_hover.load(std::memory_order_relaxed);
}

void CHyperLink::SetLinkCursor(HCURSOR hCursor)
{
    // Null restores the hand cursor.
    if (!hCursor)
        hCursor = ::LoadCursor(nullptr, IDC_HAND);
    g_cursor.store(hCursor, std::memory_order_relaxed);
}

HCURSOR CHyperLink::GetLinkCursor()
{
    return g_cursor.load(std::memory_order_relaxed);
}

// Answers two registry reads under HKEY_CLASSES_ROOT only: .htm or .html give the HTML application
// class, and a class followed by \shell\open\command gives its open command. Other keys, null
// arguments or empty results give ERROR_FILE_NOT_FOUND. Values longer than 259 characters are cut
// to fit kValueSize with the terminator.
LONG CHyperLink::GetRegKey(HKEY key, const char* subkey, char* value)
{
    if (key != HKEY_CLASSES_ROOT || !subkey || !value)
        return ERROR_FILE_NOT_FOUND;
    const std::string name = subkey;
    const std::string commandKey = "\\shell\\open\\command";
    std::string found;
    if (strcasecmp(subkey, ".htm") == 0 || strcasecmp(subkey, ".html") == 0)
        found = HtmlApplication();
    else if (EndsWithNoCase(name, commandKey))
        found = OpenCommand(name.substr(0, name.size() - commandKey.size()));
    if (found.empty())
        return ERROR_FILE_NOT_FOUND;
    const std::size_t n = std::min(found.size(), kValueSize - 1);
    std::memcpy(value, found.data(), n);
    value[n] = '\0';
    return ERROR_SUCCESS;
}

// Returns ShellExecute's result when it is above 32. Otherwise, when an HTML handler and its
// command are found, returns the result of starting that command; if not, returns ShellExecute's
// failure code.
HINSTANCE CHyperLink::GotoURL(const char* lpszURL, int nShowCmd)
{
    const HINSTANCE result = ShellExecute(nullptr, "open", lpszURL, nullptr, "", nShowCmd);
    if (reinterpret_cast<INT_PTR>(result) > 32)
        return result;
    char key[kValueSize];
    if (GetRegKey(HKEY_CLASSES_ROOT, ".htm", key) != ERROR_SUCCESS)
        return result;
    const CString commandKey = CString(key) + "\\shell\\open\\command";
    if (GetRegKey(HKEY_CLASSES_ROOT, commandKey, key) != ERROR_SUCCESS)
        return result;
    std::string command = key;
    // The command is cut at its URL placeholder, quoted or not: app --new "%1" becomes app --new,
    // with the URL added as a separate word.
    std::size_t placeholder = command.find("\"%1");
    if (placeholder == std::string::npos)
        placeholder = command.find("%1");
    if (placeholder != std::string::npos)
        command.resize(placeholder);
    // The URL goes as an argument of its own: pasted into the command line
    // it could end the browser's arguments and start a command of its own.
    return Code(StartBrowser(command, lpszURL));
}

// Message for a WinExec or ShellExecute code; unknown codes show their number.
CString CHyperLink::ErrorText(int nError)
{
    switch (nError) {
    case 0: return "The operating system is out\nof memory or resources.";
    case 2: return "The specified file was not found.";
    case 3: return "The specified path was not found.";
    case 5: return "The operating system denied\naccess to the specified file.";
    case 8: return "There was not enough memory to complete the operation.";
    case 11: return "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).";
    case 26: return "A sharing violation occurred. ";
    case 27: return "The filename association is\nincomplete or invalid.";
    case 28: return "The DDE transaction could not\nbe completed because the request timed out.";
    case 29: return "The DDE transaction failed.";
    case 30: return "The DDE transaction could not\nbe completed because other DDE transactions\nwere being processed.";
    case 31: return "There is no application associated\nwith the given filename extension.";
    case 32: return "The specified dynamic-link library was not found.";
    default: {
        CString text;
        text.Format("Unknown Error (%d) occurred.", nError);
        return text;
    }
    }
}

void CHyperLink::ReportError(int nError)
{
    AfxMessageBox(CString("Can't open link:\n\n") + ErrorText(nError), MB_ICONEXCLAMATION | MB_OK);
}

// Success marks the link visited; failure beeps and shows the error.
void CHyperLink::FollowLink()
{
    HINSTANCE result = GotoURL(m_strURL, SW_SHOW);
    auto code = static_cast<int>(reinterpret_cast<INT_PTR>(result));
    if (code > 32) {
        SetVisited(TRUE);
        return;
    }
    MessageBeep(MB_ICONEXCLAMATION);
    ReportError(code);
}

void CHyperLink::OnLButtonDown(UINT, CPoint)
{
    if (m_dwStyle & StyleGetFocusOnClick)
        SetFocus();
    // With StyleDownClick the press follows the link; otherwise the release does, while the link
    // is active.
    if (m_dwStyle & StyleDownClick)
        FollowLink();
    m_bActive = 1;
}

void CHyperLink::OnLButtonUp(UINT, CPoint)
{
    if (m_bActive && !(m_dwStyle & StyleDownClick))
        FollowLink();
}

void CHyperLink::OnMouseMove(UINT, CPoint point)
{
    CRect client;
    GetClientRect(&client);
    // The first move inside sets hover and captures the mouse, so moves outside still arrive; the
    // first move outside clears hover and releases the mouse.
    if (!m_bHover) {
        m_bHover = 1;
        Invalidate();
        SetCapture();
    } else if (!client.PtInRect(point)) {
        m_bHover = 0;
        ReleaseCapture();
        Invalidate();
    }
}

BOOL CHyperLink::OnSetCursor(CWnd*, UINT, UINT)
{
    HCURSOR cursor = g_cursor.load(std::memory_order_relaxed);
    // FALSE leaves the cursor to default handling.
    if (!cursor)
        return FALSE;
    ::SetCursor(cursor);
    return TRUE;
}

void CHyperLink::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    // Space follows the link; other keys get default processing.
    if (nChar == VK_SPACE)
        FollowLink();
    else
        Default();
    (void)nRepCnt;
    (void)nFlags;
}

void CHyperLink::OnSetFocus(CWnd*)
{
    m_bActive = 1;
    Invalidate();
}

void CHyperLink::OnKillFocus(CWnd*)
{
    // Losing focus ends both the active and the hover look.
    m_bActive = 0;
    m_bHover = 0;
    Invalidate();
}
