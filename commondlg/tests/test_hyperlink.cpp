// CHyperLink: a click opens the link through the shell, or through the
// desktop's browser when the shell refuses; a refusal shows the error box
// and leaves the link unvisited. The link paints itself in the colour of its
// state with an underlined font, sizes itself to its text and shows its URL
// as a tool tip.
#include "HyperLink.h"
#include "support/gui_test.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

using dlgtest::PumpUntil;

namespace {

// Sets the desktop's lookup folders before the base environment's SetUp runs, so the browser
// fallback reads associations only from files under HOME/xdg, which BrowserFallbackTest writes and
// removes.
class GuiEnvironment : public dlgtest::GuiEnvironment {
public:
    GuiEnvironment() : dlgtest::GuiEnvironment("qncommondlg_hyperlink_tests") {}
    void SetUp() override
    {
        // The desktop's associations come from this test's own folders only.
        const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "/tmp";
        setenv("XDG_CONFIG_HOME", (home + "/xdg/config").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (home + "/xdg/config-dirs").c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/xdg/data").c_str(), 1);
        setenv("XDG_DATA_DIRS", (home + "/xdg/data-dirs").c_str(), 1);
        dlgtest::GuiEnvironment::SetUp();
    }
};
// Registered during static initialisation; gtest takes ownership of the environment and runs its
// SetUp before any test.
const testing::Environment* const kGui = testing::AddGlobalTestEnvironment(new GuiEnvironment);

// Creates missing parent folders and then truncates the file; binary mode writes the text byte for
// byte.
void WriteText(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Reads the whole file; a file that cannot be opened gives an empty string.
std::string ReadText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The link with its tool tip in reach.
class TestLink : public CHyperLink {
public:
    using CHyperLink::m_ToolTip;
};

// One call seen by the shell hook; null strings are stored as empty ones, so an empty dir means no
// directory was passed.
struct ShellCall {
    std::string op, file, dir;
    int show;
};

class HyperLinkTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The hook records each call and returns shellResult as the shell's result; values above
        // 32, such as the default 42, count as success, while 31 means no associated application.
        QnSetShellExecuteHook([this](LPCTSTR op, LPCTSTR file, LPCTSTR, LPCTSTR dir, INT show) {
            calls.push_back({op ? op : "", file ? file : "", dir ? dir : "", show});
            return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(shellResult));
        });
        ASSERT_TRUE(parent.CreateEx(0, nullptr, "Links", WS_OVERLAPPEDWINDOW, CRect(0, 0, 200, 80), nullptr, 0));
        ASSERT_TRUE(text.Create("Our web page", WS_CHILD | WS_VISIBLE | SS_LEFT, CRect(5, 5, 150, 25), &parent, 1001));
        // The link takes over the window of the static with id 1001; the URL holds ';' and quotes
        // to show that it reaches the shell unchanged.
        ASSERT_TRUE(link.SubclassDlgItem(1001, &parent, "https://example.org/qn?a=1;b='x'"));
    }
    void TearDown() override
    {
        link.DestroyWindow();
        parent.DestroyWindow();
        // The hook captures this, so it is cleared before the fixture goes away.
        QnSetShellExecuteHook({});
    }
    void Click()
    {
        // A full press and release at (3, 3), inside the link's client area.
        link.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
        link.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    }

    std::vector<ShellCall> calls;
    int shellResult = 42;
    CWnd parent;
    CStatic text; // created as a plain static; its window becomes the link's
    TestLink link;
};

TEST_F(HyperLinkTest, ClickOpensTheUrlThroughTheShellAndMarksItVisited)
{
    EXPECT_EQ(link.GetURL(), CString("https://example.org/qn?a=1;b='x'"));
    // COLORREF is 0x00BBGGRR: 0xFF0000 is blue, the unvisited colour.
    EXPECT_EQ(link.CurrentColor(), static_cast<COLORREF>(0xFF0000));
    Click();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].op, "open");
    EXPECT_EQ(calls[0].file, "https://example.org/qn?a=1;b='x'");
    EXPECT_EQ(calls[0].dir, "");
    EXPECT_EQ(calls[0].show, SW_SHOW);
    EXPECT_TRUE(link.IsVisited());
    // The click can leave the link focused, and focus has a colour of its own; losing focus brings
    // out the visited purple.
    link.SendMessage(WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(link.CurrentColor(), static_cast<COLORREF>(0x800080));
}

TEST_F(HyperLinkTest, DownClickStyleOpensOnPressOnly)
{
    // Arguments are the bits to remove, then the bits to add.
    ASSERT_TRUE(link.ModifyLinkStyle(0, CHyperLink::StyleDownClick));
    link.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    EXPECT_EQ(calls.size(), 1u);
    link.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(HyperLinkTest, RefusedLinkShowsTheErrorAndStaysUnvisited)
{
    // 31 is the shell's no-association error, so the error box appears.
    shellResult = 31;
    // The script answers the one expected box with OK and records its text and type.
    CQnMessageBoxScript script({IDOK});
    Click();
    ASSERT_EQ(script.Count(), 1u);
    EXPECT_EQ(script.Records()[0].text,
              "Can't open link:\n\nThere is no application associated\nwith the given filename extension.");
    EXPECT_TRUE(script.Records()[0].type & MB_ICONEXCLAMATION);
    EXPECT_FALSE(link.IsVisited());
}

TEST_F(HyperLinkTest, StyleChangesNamingABitTwiceAreRefused)
{
    const DWORD before = link.GetLinkStyle();
    // 21 is 10101 in binary; removing StyleUnderline and adding StyleUseHover gives 22 (10110), so
    // bit 0 leaves and bit 1 arrives.
    EXPECT_EQ(before, 21u);
    // Removing and adding bit 1 in the same call is refused and leaves the style as it was.
    EXPECT_FALSE(link.ModifyLinkStyle(1, 1, TRUE));
    EXPECT_EQ(link.GetLinkStyle(), before);
    EXPECT_TRUE(link.ModifyLinkStyle(CHyperLink::StyleUnderline, CHyperLink::StyleUseHover, TRUE));
    EXPECT_EQ(link.GetLinkStyle(), 22u);
}

TEST(HyperLinkErrors, Texts)
{
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {0, "The operating system is out\nof memory or resources."},
        {26, "A sharing violation occurred. "},
        {30, "The DDE transaction could not\nbe completed because other DDE transactions\nwere being processed."},
        {32, "The specified dynamic-link library was not found."},
        {7, "Unknown Error (7) occurred."},
        {-1, "Unknown Error (-1) occurred."},
    };
    // Unlisted codes, negative ones included, are reported with their number.
    for (const auto& c : cases)
        EXPECT_EQ(CHyperLink::ErrorText(c.code), CString(c.text)) << c.code;
}

// Every colour the link's window shows other than the face, after a paint.
std::set<COLORREF> InkColours(CWnd& w)
{
    // Forces a paint right now, so the pixels read below are those of the current state.
    w.Invalidate();
    w.UpdateWindow();
    CRect r;
    w.GetClientRect(&r);
    CClientDC dc(&w);
    std::set<COLORREF> out;
    for (int y = 0; y < r.Height(); ++y)
        for (int x = 0; x < r.Width(); ++x) {
            const COLORREF c = dc.GetPixel(x, y) & 0xFFFFFF;
            // The button face is the background; only ink from the text and underline is kept.
            if (c != (GetSysColor(COLOR_BTNFACE) & 0xFFFFFF))
                out.insert(c);
        }
    return out;
}

// The longest horizontal run of one colour in the window.
int LongestRun(CWnd& w, COLORREF colour)
{
    CRect r;
    w.GetClientRect(&r);
    CClientDC dc(&w);
    int best = 0;
    // run starts again at 0 on each row; e.g. a row of blue, blue, face, blue gives 2.
    for (int y = 0; y < r.Height(); ++y)
        for (int x = 0, run = 0; x < r.Width(); ++x) {
            run = (dc.GetPixel(x, y) & 0xFFFFFF) == colour ? run + 1 : 0;
            best = std::max(best, run);
        }
    return best;
}

TEST_F(HyperLinkTest, TextIsPaintedInTheColourOfTheLinksState)
{
    const struct {
        const char* state;
        DWORD addStyle;
        std::function<void(CHyperLink&)> make;
        COLORREF colour;
    } rows[] = {
        {"unvisited", 0, [](CHyperLink&) {}, 0xFF0000},
        {"focused", 0, [](CHyperLink& l) { l.SendMessage(WM_SETFOCUS, 0, 0); }, 0x808000},
        {"focused, no active colour", CHyperLink::StyleNoActiveColor,
         [](CHyperLink& l) { l.SendMessage(WM_SETFOCUS, 0, 0); }, 0xFF0000},
        {"visited", 0, [](CHyperLink& l) { l.SetVisited(TRUE); }, 0x800080},
        {"hovering without the hover style", 0,
         [](CHyperLink& l) { l.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(2, 2)); }, 0xFF0000},
        {"hovering", CHyperLink::StyleUseHover,
         [](CHyperLink& l) { l.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(2, 2)); }, 0x0000FF},
    };
    // Each row first undoes every earlier row's state: focus, the mouse capture that hovering
    // takes, the visited flag and both optional styles.
    for (const auto& r : rows) {
        link.SendMessage(WM_KILLFOCUS, 0, 0);
        ReleaseCapture();
        link.SetVisited(FALSE);
        link.ModifyLinkStyle(CHyperLink::StyleNoActiveColor | CHyperLink::StyleUseHover, 0);
        link.ModifyLinkStyle(0, r.addStyle);
        r.make(link);
        EXPECT_EQ(link.CurrentColor(), r.colour) << r.state;
        // The painted ink must be exactly the state's colour, with no second colour.
        EXPECT_EQ(InkColours(link), std::set<COLORREF>{r.colour}) << r.state;
    }
}

TEST_F(HyperLinkTest, UnderlineSpansTheTextAndFollowsItsStyleBit)
{
    CRect client;
    link.GetClientRect(&client);
    InkColours(link);
    // With the underline, one row of blue runs across the whole client width.
    EXPECT_EQ(LongestRun(link, 0xFF0000), client.Width());
    parent.ShowWindow(SW_SHOW);
    ASSERT_TRUE(link.ModifyLinkStyle(CHyperLink::StyleUnderline, 0));
    InkColours(link);
    // Without the underline, only glyph strokes remain, and none is half as wide as the control.
    EXPECT_LT(LongestRun(link, 0xFF0000), client.Width() / 2);
    EXPECT_TRUE(link.IsWindowVisible()); // hidden only while the font changed
}

// The control shrinks to its text measured with the link font: a centred
// static keeps its centre, a right-aligned one its right edge, others their
// left edge; a vertically centred one its middle, others their top.
TEST_F(HyperLinkTest, SizesItselfToItsText)
{
    const struct {
        DWORD style;
        const char* name;
    } rows[] = {
        {SS_LEFT, "left"}, {SS_CENTER, "centre"}, {SS_RIGHT, "right"}, {SS_CENTER | SS_CENTERIMAGE, "centre image"},
    };
    LOGFONT lf{};
    // The measuring font is the default GUI font with underline, matching the link's own font.
    CFont::FromHandle(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)))->GetLogFont(&lf);
    lf.lfUnderline = 1;
    CFont font;
    ASSERT_TRUE(font.CreateFontIndirect(&lf));
    // A DC for the screen, used only to measure text.
    CClientDC measure(nullptr);
    measure.SelectObject(&font);
    for (const auto& r : rows) {
        CWnd owner;
        ASSERT_TRUE(owner.CreateEx(0, nullptr, "Sizes", WS_OVERLAPPEDWINDOW, CRect(0, 0, 240, 60), nullptr, 0));
        CStatic plain;
        ASSERT_TRUE(plain.Create("Mail us", WS_CHILD | WS_VISIBLE | r.style, CRect(10, 10, 210, 40), &owner, 1002));
        CHyperLink sized;
        ASSERT_TRUE(sized.SubclassDlgItem(1002, &owner, "mailto:someone@example.org"));
        const CSize text = measure.GetTextExtent(CString("Mail us"));
        CRect got;
        sized.GetWindowRect(&got);
        owner.ScreenToClient(&got);
        // The static spans x 10..210 and y 10..40; for a text 40 wide and 14 high, centred gives
        // left 10 + 80 = 90, right-aligned 210 - 40 = 170, and a vertically centred one gets top
        // 10 + 8 = 18.
        const int left = (r.style & SS_TYPEMASK) == SS_CENTER ? 10 + (200 - text.cx) / 2
                         : (r.style & SS_TYPEMASK) == SS_RIGHT ? 210 - text.cx
                                                                 : 10;
        const int top = (r.style & SS_CENTERIMAGE) ? 10 + (30 - text.cy) / 2 : 10;
        EXPECT_EQ(got.left, left) << r.name;
        EXPECT_EQ(got.top, top) << r.name;
        EXPECT_EQ(got.Width(), text.cx) << r.name;
        EXPECT_EQ(got.Height(), text.cy) << r.name;

        // The parent is shown only now: the layer's screen positions of a
        // shown window's children are not reliable yet.
        owner.ShowWindow(SW_SHOW);
        // Changing the text resizes the link to the new text.
        sized.SetWindowText("Write to us at once");
        sized.GetWindowRect(&got);
        EXPECT_EQ(got.Width(), measure.GetTextExtent(CString("Write to us at once")).cx) << r.name;
        EXPECT_TRUE(sized.IsWindowVisible()) << r.name;
        sized.DestroyWindow();
        owner.DestroyWindow();
    }
}

// SetFont takes a copy of the font as it is (no underline added) and sizes
// the link to its text in it.
TEST_F(HyperLinkTest, SetFontCopiesTheFontAndResizes)
{
    {
        // The font goes out of scope before the link is measured or painted, so the link must keep
        // a copy of its own.
        CFont big;
        ASSERT_TRUE(big.CreatePointFont(160, "Times New Roman"));
        link.SetFont(&big);
    }
    // The same point font, built again only to measure the expected size.
    CFont same;
    ASSERT_TRUE(same.CreatePointFont(160, "Times New Roman"));
    CClientDC measure(nullptr);
    measure.SelectObject(&same);
    const CSize text = measure.GetTextExtent(CString("Our web page"));
    CRect r;
    link.GetWindowRect(&r);
    EXPECT_EQ(r.Width(), text.cx);
    EXPECT_EQ(r.Height(), text.cy);
    EXPECT_EQ(InkColours(link), std::set<COLORREF>{0xFF0000});
    // No run as long as half the width: no underline was added.
    EXPECT_LT(LongestRun(link, 0xFF0000), r.Width() / 2);
}

TEST_F(HyperLinkTest, ToolTipShowsTheUrlAndFollowsIt)
{
    // The tool tip is registered for the link's own window.
    EXPECT_EQ(link.m_ToolTip.GetText(&link), CString("https://example.org/qn?a=1;b='x'"));
    link.SetURL("https://example.org/other");
    EXPECT_EQ(link.GetURL(), CString("https://example.org/other"));
    EXPECT_EQ(link.m_ToolTip.GetText(&link), CString("https://example.org/other"));
}

TEST_F(HyperLinkTest, HandCursorAndHoverCapture)
{
    ASSERT_NE(CHyperLink::GetLinkCursor(), nullptr);
    // The link cursor is the system hand.
    EXPECT_EQ(CHyperLink::GetLinkCursor(), ::LoadCursor(nullptr, IDC_HAND));
    // Hit-test 1 is the client area; a non-zero reply means the link set the cursor itself.
    EXPECT_TRUE(link.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(link.GetSafeHwnd()),
                                 MAKELPARAM(1, WM_MOUSEMOVE)));
    EXPECT_EQ(::GetCursor(), CHyperLink::GetLinkCursor());

    link.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
    EXPECT_EQ(CWnd::GetCapture(), &link);
    // A move outside the client area ends the hover and releases the capture.
    link.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(-3, 2));
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

// The shell refuses: the browser the desktop names for web pages is started
// with the URL as one argument of its own, whatever the URL holds.
class BrowserFallbackTest : public HyperLinkTest {
protected:
    void SetUp() override
    {
        HyperLinkTest::SetUp();
        // 31 makes every shell call fail, so each click goes on to the browser fallback.
        shellResult = 31;
        const fs::path home = std::getenv("HOME");
        xdg = home / "xdg";
        out = home / "browser-args.txt";
        browser = home / "bin" / "qn browser.sh";
        // The script writes each argument on its own line to a temporary file and renames it, so
        // the file appears only when complete; the space in the script's name tests quoting of the
        // program path.
        WriteText(browser, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out.string() +
                               ".tmp' && mv '" + out.string() + ".tmp' '" + out.string() + "'\n");
        // Makes the script executable for its owner.
        fs::permissions(browser, fs::perms::owner_all);
        // The default list names qnbrowser.desktop first, ahead of the entry that was only added.
        WriteText(xdg / "config" / "mimeapps.list",
                  "[Added Associations]\ntext/html=other.desktop;\n"
                  "[Default Applications]\ntext/html=qnbrowser.desktop;other.desktop;\n");
        link.SetURL(kUrl);
    }
    void TearDown() override
    {
        fs::remove_all(xdg);
        HyperLinkTest::TearDown();
    }
    void SetExec(const std::string& exec)
    {
        // The entry is written into the data-dirs applications folder, where the fallback looks
        // for qnbrowser.desktop.
        WriteText(xdg / "data-dirs" / "applications" / "qnbrowser.desktop",
                  "[Desktop Entry]\nName=Browser\nExec=" + exec + "\nType=Application\n");
    }
    std::vector<std::string> Arguments()
    {
        std::vector<std::string> lines;
        std::istringstream in(ReadText(out));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        // Removing the file makes the next row wait for a fresh one.
        fs::remove(out);
        return lines;
    }

    // Holds a space, double and single quotes, ';', '&' and $( ); a shell reading it would create
    // the file pwned.
    static constexpr const char* kUrl = "https://example.org/a b?c=\"d\";e='f'&g=$(touch pwned)";
    fs::path xdg, out, browser;
};

TEST_F(BrowserFallbackTest, RegistryViewOfTheDesktopAssociations)
{
    // In Exec, %u is the URL, %% a literal percent sign and %i is dropped.
    SetExec("'" + browser.string() + "' --new %u %% %i");
    char value[260];
    // The .htm key names the default desktop entry; 0 is success.
    ASSERT_EQ(CHyperLink::GetRegKey(HKEY_CLASSES_ROOT, ".htm", value), 0);
    EXPECT_STREQ(value, "qnbrowser.desktop");
    ASSERT_EQ(CHyperLink::GetRegKey(HKEY_CLASSES_ROOT, "qnbrowser.desktop\\shell\\open\\command", value), 0);
    // %u becomes %1, %% becomes %, and %i disappears, leaving a trailing space.
    EXPECT_EQ(std::string(value), "'" + browser.string() + "' --new %1 % ");
    // 2, file not found, for a type with no entry, a name that climbs out of the folder, and any
    // root other than HKEY_CLASSES_ROOT.
    EXPECT_EQ(CHyperLink::GetRegKey(HKEY_CLASSES_ROOT, ".txt", value), 2);
    EXPECT_EQ(CHyperLink::GetRegKey(HKEY_CLASSES_ROOT, "../qnbrowser.desktop\\shell\\open\\command", value), 2);
    EXPECT_EQ(CHyperLink::GetRegKey(reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001)), ".htm", value), 2);
}

// The command is cut where the placeholder begins (a quoted one first);
// the URL follows as an argument of its own.
TEST_F(BrowserFallbackTest, BrowserGetsTheUrlAsOneArgument)
{
    const struct {
        std::string exec;
        std::vector<std::string> args;
    } rows[] = {
        {"\"" + browser.string() + "\" --new-window \"%u\"", {"--new-window", kUrl}},
        {"\"" + browser.string() + "\" %U --dropped", {kUrl}},
        {"\"" + browser.string() + "\"", {kUrl}},
    };
    for (const auto& r : rows) {
        SetExec(r.exec);
        link.SetVisited(FALSE);
        // No answers: any error box would count and fail the row.
        CQnMessageBoxScript script;
        Click();
        EXPECT_EQ(script.Count(), 0u) << r.exec;
        EXPECT_TRUE(link.IsVisited()) << r.exec;
        ASSERT_TRUE(PumpUntil([&] { return fs::exists(out); })) << r.exec;
        EXPECT_EQ(Arguments(), r.args) << r.exec;
    }
    // None of the URL's characters ran as a command.
    EXPECT_FALSE(fs::exists("pwned"));
    // The shell is still tried once per click before the fallback.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].file, kUrl);
}

TEST_F(BrowserFallbackTest, MissingBrowserShowsItsError)
{
    // The entry names a program that does not exist.
    SetExec((fs::path(std::getenv("HOME")) / "no-such-browser").string() + " %u");
    CQnMessageBoxScript script({IDOK});
    Click();
    ASSERT_EQ(script.Count(), 1u);
    EXPECT_EQ(script.Records()[0].text, "Can't open link:\n\nThe specified file was not found.");
    EXPECT_FALSE(link.IsVisited());
}

} // namespace
