// Icons and bitmaps by id, drawn through the layer's rasteriser, and the
// pictures that controls show.
#include "pump.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr UINT kIconId = 301;   // the same id in both picture modules
constexpr UINT kBitmapId = 142;
constexpr COLORREF kBack = RGB(0x12, 0x34, 0x56);
constexpr DWORD T = QN_TRANSPARENT;

// 4 x 3, red diagonal on white, the right column transparent, one more hole.
void DrawArrow(DWORD* px, int w, int h)
{
    const DWORD rows[3][4] = {
        {0xff0000u, 0xffffffu, 0xffffffu, T},
        {0xffffffu, 0xff0000u, T, T},
        {0xffffffu, 0xffffffu, 0xff0000u, T},
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[y * w + x] = rows[y][x];
}

// 2 x 2, all green: the other module's icon with the same id.
void DrawGreen(DWORD* px, int w, int h)
{
    for (int i = 0; i < w * h; ++i)
        px[i] = 0x00ff00u;
}

// Two 2 x 2 images side by side: blue with a white corner, then yellow.
// The transparency mark means nothing in a bitmap.
void DrawStrip(DWORD* px, int w, int h)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[y * w + x] = x < 2 ? ((x == 1 && y == 1) ? 0xffffffu : 0x0000ffu) : 0xffff00u | T;
}

const QN_IMAGE kImages[] = {
    {QN_RT_ICON, kIconId, nullptr, 0, 4, 3, DrawArrow, 0, 0},
    {QN_RT_BITMAP, kBitmapId, nullptr, 0, 4, 2, DrawStrip, 0, 0},
};
const QN_IMAGE kOtherImages[] = {{QN_RT_ICON, kIconId, nullptr, 0, 2, 2, DrawGreen, 0, 0}};

const QN_RESOURCES kPictures = {"picturetests", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                kImages, QN_COUNTOF(kImages)};
const QN_RESOURCES kOtherPictures = {"otherpictures", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                     kOtherImages, QN_COUNTOF(kOtherImages)};
QN_REGISTER_RESOURCES(kPictures);

// A memory DC over a w x h bitmap filled with kBack.
struct Canvas {
    Canvas(int w, int h)
    {
        dc.CreateCompatibleDC(nullptr);
        CClientDC screen(nullptr);
        bmp.CreateCompatibleBitmap(&screen, w, h);
        old = dc.SelectObject(&bmp);
        dc.FillSolidRect(0, 0, w, h, kBack);
    }
    ~Canvas() { dc.SelectObject(old); }
    CDC dc;
    CBitmap bmp;
    CBitmap* old;
};

constexpr COLORREF R = RGB(255, 0, 0), W = RGB(255, 255, 255), B = kBack, K = RGB(0, 0, 0);

} // namespace

TEST(IconTest, LoadedByIdPerModuleAndShared)
{
    QnResourceRegistration other(kOtherPictures);
    const HICON any = ::LoadIcon(nullptr, MAKEINTRESOURCE(kIconId));
    const HICON mine = ::LoadIcon(QnResourceModule("picturetests"), MAKEINTRESOURCE(kIconId));
    const HICON theirs = ::LoadIcon(QnResourceModule("otherpictures"), MAKEINTRESOURCE(kIconId));
    ASSERT_TRUE(any && mine && theirs);
    // Shared: the same handle for the same icon, another for the other module's.
    EXPECT_EQ(any, mine);
    EXPECT_NE(mine, theirs);
    EXPECT_EQ(::LoadIcon(nullptr, MAKEINTRESOURCE(kIconId)), any);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(theirs, &info));
    BITMAP bm{};
    CBitmap::FromHandle(info.hbmColor)->GetBitmap(&bm);
    EXPECT_EQ(bm.bmWidth, 2);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    // An instance handle that is no resource table searches every module.
    CWinApp* app = AfxGetApp();
    if (app)
        EXPECT_EQ(app->LoadIcon(kIconId), any);
    EXPECT_EQ(::LoadIcon(nullptr, MAKEINTRESOURCE(999)), nullptr);
    EXPECT_EQ(::LoadIcon(nullptr, "NAMED"), nullptr);
    // Shared icons survive DestroyIcon; a made-up handle is refused.
    EXPECT_TRUE(DestroyIcon(any));
    EXPECT_TRUE(GetIconInfo(any, &info));
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    EXPECT_FALSE(DestroyIcon(reinterpret_cast<HICON>(&info)));
}

TEST(IconTest, ModuleLoadedAgainAnswersWithItsNewIcons)
{
    // A library unloaded and loaded again may put its table at the same
    // address with other contents: icons asked for then are the new ones.
    static QN_RESOURCES table = {"reloaded", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                 kOtherImages, 1};
    auto widthOf = [](HICON h) {
        ICONINFO info{};
        if (!GetIconInfo(h, &info))
            return -1;
        BITMAP bm{};
        CBitmap::FromHandle(info.hbmColor)->GetBitmap(&bm);
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        return static_cast<int>(bm.bmWidth);
    };
    HICON before;
    {
        QnResourceRegistration reg(table);
        before = ::LoadIcon(QnResourceModule("reloaded"), MAKEINTRESOURCE(kIconId));
        EXPECT_EQ(widthOf(before), 2);
    }
    table.images = kImages;
    QnResourceRegistration reg(table);
    EXPECT_EQ(widthOf(::LoadIcon(QnResourceModule("reloaded"), MAKEINTRESOURCE(kIconId))), 4);
    EXPECT_EQ(widthOf(before), 2) << "a handle given out earlier stays valid";
}

TEST(IconTest, DrawIconExModesThroughTheMask)
{
    const HICON icon = ::LoadIcon(nullptr, MAKEINTRESOURCE(kIconId));
    ASSERT_NE(icon, nullptr);
    struct Case {
        const char* name;
        UINT flags;
        COLORREF expect[3][4];
    };
    const Case cases[] = {
        {"normal", DI_NORMAL, {{R, W, W, B}, {W, R, B, B}, {W, W, R, B}}},
        {"mask", DI_MASK, {{K, K, K, B}, {K, K, B, B}, {K, K, K, B}}},
        {"image", DI_IMAGE, {{R, W, W, K}, {W, R, K, K}, {W, W, R, K}}},
    };
    for (const Case& c : cases) {
        Canvas cv(8, 6);
        // The window origin moves the icon: logical (11, 12) is device (1, 2).
        cv.dc.SetWindowOrg(10, 10);
        ASSERT_TRUE(DrawIconEx(cv.dc, 11, 12, icon, 0, 0, 0, nullptr, c.flags)) << c.name;
        cv.dc.SetWindowOrg(0, 0);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) {
                const bool in = x >= 1 && x < 5 && y >= 2 && y < 5;
                EXPECT_EQ(cv.dc.GetPixel(x, y), in ? c.expect[y - 2][x - 1] : B) << c.name << " " << x << "," << y;
            }
    }
}

TEST(IconTest, DrawIconStretchesToTheIconSizeAndBrushFillsFirst)
{
    const HICON icon = ::LoadIcon(nullptr, MAKEINTRESOURCE(kIconId));
    {
        // 4 x 3 stretched to 32 x 32: columns of 8, rows of 32/3.
        Canvas cv(34, 34);
        ASSERT_TRUE(cv.dc.DrawIcon(1, 1, icon));
        EXPECT_EQ(cv.dc.GetPixel(1, 1), R);
        EXPECT_EQ(cv.dc.GetPixel(8, 11), R);    // (7, 10) of the icon area: source (0, 0)
        EXPECT_EQ(cv.dc.GetPixel(9, 11), W);    // source (1, 0)
        EXPECT_EQ(cv.dc.GetPixel(9, 12), R);    // source (1, 1)
        EXPECT_EQ(cv.dc.GetPixel(25, 1), B);    // source (3, 0), transparent
        EXPECT_EQ(cv.dc.GetPixel(33, 33), B);   // outside
        EXPECT_EQ(cv.dc.GetPixel(32, 32), B);   // source (3, 2), transparent
        EXPECT_EQ(cv.dc.GetPixel(24, 32), R);   // source (2, 2)
    }
    {
        Canvas cv(6, 6);
        CBrush green;
        green.CreateSolidBrush(RGB(0, 255, 0));
        ASSERT_TRUE(DrawIconEx(cv.dc, 0, 0, icon, 5, 3, 0, green, DI_NORMAL));
        EXPECT_EQ(cv.dc.GetPixel(4, 0), RGB(0, 255, 0)); // the transparent column over the brush
        EXPECT_EQ(cv.dc.GetPixel(0, 0), R);
        EXPECT_EQ(cv.dc.GetPixel(5, 0), B);
        EXPECT_EQ(cv.dc.GetPixel(0, 3), B);
    }
    EXPECT_FALSE(DrawIconEx(nullptr, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
}

TEST(IconTest, StandardIconsAreDistinctMaskedPictures)
{
    const LPCTSTR ids[] = {IDI_APPLICATION, IDI_ERROR, IDI_QUESTION, IDI_WARNING, IDI_INFORMATION};
    std::vector<HICON> seen;
    for (LPCTSTR id : ids) {
        const HICON h = ::LoadIcon(nullptr, id);
        ASSERT_NE(h, nullptr);
        for (HICON s : seen)
            EXPECT_NE(h, s);
        seen.push_back(h);
        Canvas cv(32, 32);
        ASSERT_TRUE(cv.dc.DrawIcon(0, 0, h));
        EXPECT_EQ(cv.dc.GetPixel(0, 0), B) << "corners are transparent";
        EXPECT_NE(cv.dc.GetPixel(16, 20), B) << "the middle is painted";
    }
    EXPECT_EQ(::LoadIcon(nullptr, IDI_HAND), ::LoadIcon(nullptr, IDI_ERROR));
    EXPECT_EQ(::LoadIcon(nullptr, IDI_ASTERISK), ::LoadIcon(nullptr, IDI_INFORMATION));
    EXPECT_EQ(::LoadIcon(nullptr, IDI_EXCLAMATION), ::LoadIcon(nullptr, IDI_WARNING));
    if (CWinApp* app = AfxGetApp())
        EXPECT_EQ(app->LoadStandardIcon(IDI_QUESTION), ::LoadIcon(nullptr, IDI_QUESTION));
}

TEST(IconTest, PngAlphaIsTheIconMaskButNotTheBitmaps)
{
    QImage src(2, 1, QImage::Format_ARGB32);
    src.setPixel(0, 0, qRgba(0, 0, 255, 0));
    src.setPixel(1, 0, qRgba(255, 0, 0, 255));
    static QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    ASSERT_TRUE(src.save(&buf, "PNG"));
    static QN_IMAGE images[2];
    images[0] = {QN_RT_ICON, 77, reinterpret_cast<const unsigned char*>(png.constData()),
                 static_cast<std::size_t>(png.size()), 0, 0, nullptr, 0, 0};
    images[1] = images[0];
    images[1].type = QN_RT_BITMAP;
    static const QN_RESOURCES table = {"pngpictures", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                       images, 2};
    QnResourceRegistration reg(table);
    const HINSTANCE module = QnResourceModule("pngpictures");
    Canvas cv(2, 1);
    ASSERT_TRUE(DrawIconEx(cv.dc, 0, 0, ::LoadIcon(module, MAKEINTRESOURCE(77)), 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(cv.dc.GetPixel(0, 0), B);
    EXPECT_EQ(cv.dc.GetPixel(1, 0), R);
    CBitmap bmp;
    bmp.Attach(::LoadBitmap(module, MAKEINTRESOURCE(77)));
    CDC mem;
    mem.CreateCompatibleDC(nullptr);
    CBitmap* old = mem.SelectObject(&bmp);
    EXPECT_EQ(mem.GetPixel(0, 0), RGB(0, 0, 255));
    EXPECT_EQ(mem.GetPixel(1, 0), R);
    mem.SelectObject(old);
}

TEST(BitmapTest, LoadBitmapFromTheRegistryIsOpaque)
{
    CBitmap bmp;
    ASSERT_TRUE(bmp.LoadBitmap(kBitmapId));
    EXPECT_FALSE(bmp.LoadBitmap(kBitmapId)) << "a loaded CBitmap refuses a second load";
    BITMAP bm{};
    bmp.GetBitmap(&bm);
    EXPECT_EQ(bm.bmWidth, 4);
    EXPECT_EQ(bm.bmHeight, 2);
    CDC mem;
    mem.CreateCompatibleDC(nullptr);
    CBitmap* old = mem.SelectObject(&bmp);
    const COLORREF expect[2][4] = {{RGB(0, 0, 255), RGB(0, 0, 255), RGB(255, 255, 0), RGB(255, 255, 0)},
                                   {RGB(0, 0, 255), W, RGB(255, 255, 0), RGB(255, 255, 0)}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(mem.GetPixel(x, y), expect[y][x]) << x << "," << y;
    mem.SelectObject(old);
    CBitmap missing;
    EXPECT_FALSE(missing.LoadBitmap(4242));
    EXPECT_EQ(::LoadBitmap(QnResourceModule("picturetests"), MAKEINTRESOURCE(4242)), nullptr);
}

TEST(IconTest, WindowKeepsItsSmallAndBigIcon)
{
    CWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "icons", WS_POPUP, CRect(0, 0, 50, 50), nullptr, 0));
    const HICON small = ::LoadIcon(nullptr, IDI_INFORMATION), big = ::LoadIcon(nullptr, IDI_WARNING);
    EXPECT_EQ(wnd.SetIcon(small, FALSE), nullptr);
    EXPECT_EQ(wnd.SetIcon(big, TRUE), nullptr);
    EXPECT_EQ(wnd.SetIcon(small, TRUE), big);
    EXPECT_EQ(wnd.GetIcon(FALSE), small);
    EXPECT_EQ(wnd.GetIcon(TRUE), small);
    wnd.DestroyWindow();
}
