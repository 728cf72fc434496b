// The about box: the install-directory marker, the globe found through it,
// the product table, the version line and the painted mark.
#include "MyAboutDlg.h"
#include "../QnCommonDlgIds.h"
#include "support/gif_tools.h"
#include "support/gui_test.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

using dlgtest::PumpUntil;

namespace {

const testing::Environment* const kGui =
    testing::AddGlobalTestEnvironment(new dlgtest::GuiEnvironment("qncommondlg_about_tests"));

std::string ReadText(const fs::path& file)
{
    const giftest::Bytes b = giftest::ReadFile(file);
    return std::string(b.begin(), b.end());
}

// The globe built beside the test programs.
fs::path BuiltGlobe() { return fs::read_symlink("/proc/self/exe").parent_path() / "earth.gif"; }

// The about box with its controls in reach; optionally closing itself as
// soon as it is up, the way a user's OK would.
class AboutUnderTest : public CMyAboutDlg {
public:
    using CMyAboutDlg::m_animation;
    using CMyAboutDlg::m_gifPlayer;
    using CMyAboutDlg::m_mailLink;
    using CMyAboutDlg::m_product;
    using CMyAboutDlg::m_webLink;
    bool closeAtOnce = false;

protected:
    BOOL OnInitDialog() override
    {
        CMyAboutDlg::OnInitDialog();
        if (closeAtOnce)
            PostMessage(WM_COMMAND, IDOK, 0);
        return TRUE;
    }
};

// The 32-bit pixels of a bitmap, read back through a memory DC.
std::vector<COLORREF> BitmapPixels(HBITMAP handle, int w, int h)
{
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap* old = dc.SelectObject(CBitmap::FromHandle(handle));
    std::vector<COLORREF> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.push_back(dc.GetPixel(x, y) & 0xFFFFFF);
    dc.SelectObject(old);
    return out;
}

std::vector<COLORREF> ResourcePixels(UINT id, int* w, int* h)
{
    std::vector<DWORD> px(210 * 140);
    EXPECT_TRUE(QnLoadImagePixels(QnResourceModule("qncommondlg"), QN_RT_BITMAP, id, w, h, px.data(), px.size()));
    std::vector<COLORREF> out;
    for (int i = 0; i < *w * *h; ++i)
        out.push_back(RGB((px[i] >> 16) & 0xFF, (px[i] >> 8) & 0xFF, px[i] & 0xFF));
    return out;
}

class AboutTest : public testing::Test {
protected:
    void SetUp() override
    {
        char buffer[1024];
        ASSERT_NE(::getcwd(buffer, sizeof buffer), nullptr);
        previousDir = buffer;
        fs::create_directories(dir / "work");
        ASSERT_EQ(::chdir((dir / "work").c_str()), 0);
        marker = CMyAboutDlg::MarkerPath().GetString();
        fs::remove(marker);
    }
    void TearDown() override
    {
        fs::remove(marker);
        ASSERT_EQ(::chdir(previousDir.c_str()), 0);
    }

    giftest::TempDir dir;
    fs::path previousDir;
    fs::path marker;
};

TEST_F(AboutTest, MarkerPathIsInTheWindowsDirectory)
{
    char windows[1024];
    ASSERT_GT(::GetWindowsDirectory(windows, sizeof windows), 0u);
    EXPECT_EQ(marker, fs::path(windows) / "QnIsHere.ini");
}

// The first opening records the current directory without a line end; the
// next opening reads a marker back, also one written with a trailing
// separator (as the viewer writes its current-directory expansion), and
// plays the globe found there.
TEST_F(AboutTest, MarkerIsCreatedWithTheCurrentDirectoryThenReadBackForTheGlobe)
{
    {
        AboutUnderTest dlg;
        dlg.closeAtOnce = true;
        testing::internal::CaptureStderr();
        EXPECT_EQ(dlg.DoModal(), IDOK);
        testing::internal::GetCapturedStderr();
    }
    ASSERT_TRUE(fs::exists(marker));
    EXPECT_EQ(ReadText(marker), (dir / "work").string());

    fs::create_directories(dir / "install");
    fs::copy_file(BuiltGlobe(), dir / "install" / "earth.gif");
    {
        const std::string text = (dir / "install").string() + "/";
        giftest::WriteFile(marker, giftest::Bytes(text.begin(), text.end()));
    }
    EXPECT_EQ(CMyAboutDlg::InstallDirectory(), CString((dir / "install").string().c_str()) + "/");

    AboutUnderTest dlg;
    ASSERT_TRUE(dlg.Create(IDD_ABOUT));
    dlg.ShowWindow(SW_SHOW);
    CRect globe;
    dlg.m_animation.GetClientRect(&globe);
    ASSERT_GT(globe.Width(), 40);
    // Grey round the globe (its transparent index shows the player's
    // background) and the globe's own colours in the middle.
    auto pixel = [&](int x, int y) { return CClientDC(&dlg.m_animation).GetPixel(x, y) & 0xFFFFFF; };
    EXPECT_TRUE(PumpUntil([&] {
        const COLORREF middle = pixel(globe.Width() / 2, globe.Height() / 2);
        return dlg.m_gifPlayer.IsRunning() && pixel(0, 0) == 0x808080 && middle != 0x808080;
    }));
    dlg.DestroyWindow();
    EXPECT_FALSE(dlg.m_gifPlayer.IsRunning());
    EXPECT_EQ(ReadText(marker), (dir / "install").string() + "/");
}

TEST_F(AboutTest, MissingGlobeWritesThePlayersLineAndTheBoxStillWorks)
{
    const std::string text = (dir / "empty").string();
    giftest::WriteFile(marker, giftest::Bytes(text.begin(), text.end()));
    AboutUnderTest dlg;
    dlg.SetApp(3);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(dlg.Create(IDD_ABOUT));
    CString version, caption;
    dlg.GetDlgItemText(IDC_ABOUT_VERSION, version);
    dlg.GetWindowText(caption);
    dlg.DestroyWindow();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "CAnimatedGifPlayer::ThreadHandlerProc() fail to open file " + text + "/earth.gif\n");
    EXPECT_EQ(version, CString("version 594.566.692"));
    EXPECT_EQ(caption, CString("About QnPipeline"));
}

TEST_F(AboutTest, ProductTableGivesCaptionAndPicture)
{
    const struct {
        int index;
        const char* caption;
        UINT bitmap;
    } rows[] = {
        {0, "About Vantor", 5010},       {1, "About Quillon2(MT)", 5014}, {2, "About Quillon2(ST)", 5015},
        {3, "About QnPipeline", 5011},   {4, "About Oriel", 5016},        {5, "About Kivora2", 5019},
        {6, "About QuillonCAD", 5024},   {9, "About NoApp", 5013},        {-1, "About NoApp", 5013},
    };
    AboutUnderTest dlg;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(dlg.Create(IDD_ABOUT));
    for (const auto& r : rows) {
        dlg.SetApp(r.index);
        CString caption;
        dlg.GetWindowText(caption);
        EXPECT_EQ(caption, CString(r.caption)) << r.index;
        int w = 0, h = 0;
        const std::vector<COLORREF> expected = ResourcePixels(r.bitmap, &w, &h);
        const HBITMAP shown = dlg.m_product.SetBitmap(nullptr);
        ASSERT_NE(shown, nullptr) << r.index;
        EXPECT_EQ(BitmapPixels(shown, w, h), expected) << r.index;
        dlg.m_product.SetBitmap(shown);
    }
    dlg.DestroyWindow();
    testing::internal::GetCapturedStderr();
}

TEST_F(AboutTest, LinksOpenTheirTargetsThroughTheShell)
{
    std::vector<std::string> opened;
    QnSetShellExecuteHook([&](LPCTSTR, LPCTSTR file, LPCTSTR, LPCTSTR, INT) {
        opened.push_back(file);
        return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(42));
    });
    AboutUnderTest dlg;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(dlg.Create(IDD_ABOUT));
    // The box is centred before its OnInitDialog sizes the links to their
    // texts: each link stays inside the box, where it was placed.
    CRect client;
    dlg.GetClientRect(&client);
    for (CHyperLink* link : {&dlg.m_webLink, &dlg.m_mailLink}) {
        CRect r;
        link->GetWindowRect(&r);
        dlg.ScreenToClient(&r);
        EXPECT_FALSE(r.IsRectEmpty());
        EXPECT_GE(r.left, client.left);
        EXPECT_GE(r.top, client.top);
        EXPECT_LE(r.right, client.right);
        EXPECT_LE(r.bottom, client.bottom);
    }
    for (CHyperLink* link : {&dlg.m_webLink, &dlg.m_mailLink}) {
        link->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
        link->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    }
    dlg.DestroyWindow();
    testing::internal::GetCapturedStderr();
    QnSetShellExecuteHook({});
    EXPECT_EQ(opened, (std::vector<std::string>{"https://quillon.example.org/", "mailto:support@quillon.example.org"}));
}

// The mark is painted at (7, 10) with its grey left transparent: where the
// picture is grey the dialog's face shows, elsewhere the picture.
TEST_F(AboutTest, MarkIsPaintedWithItsGreyTransparent)
{
    int w = 0, h = 0;
    const std::vector<COLORREF> mark = ResourcePixels(IDB_ABOUT_MARK, &w, &h);
    ASSERT_EQ(w, 100);
    ASSERT_EQ(h, 140);
    AboutUnderTest dlg;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(dlg.Create(IDD_ABOUT));
    dlg.ShowWindow(SW_SHOW);
    dlg.Invalidate();
    dlg.UpdateWindow();
    CClientDC dc(&dlg);
    const COLORREF face = dc.GetPixel(3, 3) & 0xFFFFFF;
    ASSERT_NE(face, 0x808080u);
    int opaque = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const COLORREF want = mark[y * w + x] == 0x808080 ? face : mark[y * w + x];
            ASSERT_EQ(dc.GetPixel(7 + x, 10 + y) & 0xFFFFFF, want) << x << "," << y;
            opaque += want != face;
        }
    EXPECT_GT(opaque, 1000);
    dlg.DestroyWindow();
    testing::internal::GetCapturedStderr();
}

} // namespace
