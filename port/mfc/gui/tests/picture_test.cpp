// Icons and bitmaps by id, drawn through the layer's rasteriser, and the
// pictures that controls show.
#include "pump.h"
#include "qt_widgets.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QTreeWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr UINT kIconId = 301;   // the same id in both picture modules
constexpr UINT kBitmapId = 142;
constexpr UINT kTreeImagesId = 143;
constexpr UINT kPictureDialog = 600;
constexpr int kIdIcon = 1001, kIdBitmap = 1002, kIdRun = 1003, kIdTree = 1004;
// Every Canvas is filled with kBack, so a pixel that still reads B after drawing was left alone by
// the draw; the tests use this to check transparency.
constexpr COLORREF kBack = RGB(0x12, 0x34, 0x56);
// In DrawArrow T is a whole pixel value, and the icon tests find those pixels left transparent. In
// DrawStrip it is ORed into a colour, and BitmapTest finds the colour unchanged.
constexpr DWORD T = QN_TRANSPARENT;

// 4 x 3, red diagonal on blue, the right column transparent, one more hole.
void DrawArrow(DWORD* px, int w, int h)
{
    // Indexed [y][x]. The callback reads only what w and h ask for, and kImages gives this icon
    // exactly 4 x 3.
    const DWORD rows[3][4] = {
        {0xff0000u, 0x0000ffu, 0x0000ffu, T},
        {0x0000ffu, 0xff0000u, T, T},
        {0x0000ffu, 0x0000ffu, 0xff0000u, T},
    };
    // Row-major: pixel (x, y) is px[y * w + x]. The expected tables in
    // DrawIconExModesThroughTheMask follow the same row order.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[y * w + x] = rows[y][x];
}

// 2 x 2, all green: the other module's icon with the same id.
void DrawGreen(DWORD* px, int w, int h)
{
    // The width of 2 set in kOtherImages is what LoadedByIdPerModuleAndShared reads back to tell
    // this module's icon from the 4 x 3 one.
    for (int i = 0; i < w * h; ++i)
        px[i] = 0x00ff00u;
}

// Two 2 x 2 images side by side: blue with a white corner, then yellow.
// The transparency mark means nothing in a bitmap.
void DrawStrip(DWORD* px, int w, int h)
{
    // Traced with w = 4, h = 2: columns 0 and 1 are blue except white at (1, 1), and columns 2 and
    // 3 are yellow with T ORed in. BitmapTest still reads plain yellow there.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[y * w + x] = x < 2 ? ((x == 1 && y == 1) ? 0xffffffu : 0x0000ffu) : 0xffff00u | T;
}

// Two 4 x 4 tree images: red with a magenta (masked) top-left pixel, and
// green.
void DrawTreeImages(DWORD* px, int w, int h)
{
    // kImages gives this strip as 8 x 4, so x >= 4 is the second image. The magenta at (0, 0)
    // matches the mask colour that the tree tests pass to CImageList::Create.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[y * w + x] = x >= 4 ? 0x00ff00u : (x == 0 && y == 0) ? 0xff00ffu : 0xff0000u;
}

// Each entry gives either encoded bytes with their size or, as here, a null pointer and zero size
// with a width, a height and a callback that writes the pixels.
// PngAlphaIsTheIconMaskButNotTheBitmaps uses the other form.
const QN_IMAGE kImages[] = {
    {QN_RT_ICON, kIconId, nullptr, 0, 4, 3, DrawArrow, 0, 0},
    {QN_RT_BITMAP, kBitmapId, nullptr, 0, 4, 2, DrawStrip, 0, 0},
    {QN_RT_BITMAP, kTreeImagesId, nullptr, 0, 8, 4, DrawTreeImages, 0, 0},
};

// The picture statics' texts name kIconId and kBitmapId.
// TemplatePicturesShowAtTheirSizeThroughTheMask confirms the icon static holds the handle LoadIcon
// returns for kIconId.
const QN_DLGITEM kPictureItems[] = {
    {"Static", "#301", kIdIcon, 7, 7, 40, 40, SS_ICON, nullptr},
    {"Static", "142", kIdBitmap, 60, 7, 40, 40, SS_BITMAP, nullptr},
    {"Button", "Run", kIdRun, 7, 60, 40, 20, BS_PUSHBUTTON | BS_BITMAP, nullptr},
    {"SysTreeView32", "", kIdTree, 60, 60, 100, 60, TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, nullptr},
};
// The caption "Pictures" is what TopLevelTitled matches to find the shown dialog among Qt's
// top-level widgets.
const QN_DLGTEMPLATE kDialogs[] = {
    {kPictureDialog, "Pictures", WS_POPUP | WS_CAPTION, 0, 0, 180, 130, "MS Shell Dlg", 8, 0, kPictureItems,
     QN_COUNTOF(kPictureItems)},
};
// Same id as the first icon but 2 x 2 and green, so the width of a loaded icon shows which module
// answered.
const QN_IMAGE kOtherImages[] = {{QN_RT_ICON, kIconId, nullptr, 0, 2, 2, DrawGreen, 0, 0}};

// QnResourceModule looks tables up by the names given here.
const QN_RESOURCES kPictures = {"picturetests", kDialogs, QN_COUNTOF(kDialogs), nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                kImages, QN_COUNTOF(kImages)};
// Never registered globally; only the scoped registrations in LoadedByIdPerModuleAndShared and
// PngAlphaIsTheIconMaskButNotTheBitmaps make such tables reachable.
const QN_RESOURCES kOtherPictures = {"otherpictures", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                     kOtherImages, QN_COUNTOF(kOtherImages)};
// Registered at static scope, so every test, including module-less LoadIcon and LoadBitmap calls,
// can reach these pictures and the dialog.
QN_REGISTER_RESOURCES(kPictures);

// A memory DC over a w x h bitmap filled with kBack.
struct Canvas {
    // The bitmap is made against a screen client DC, then selected into the memory DC and filled.
    // The DC is then a w x h drawing target whose untouched pixels read kBack.
    Canvas(int w, int h)
    {
        dc.CreateCompatibleDC(nullptr);
        CClientDC screen(nullptr);
        bmp.CreateCompatibleBitmap(&screen, w, h);
        old = dc.SelectObject(&bmp);
        dc.FillSolidRect(0, 0, w, h, kBack);
    }
    // Putting back the old bitmap in the body deselects bmp before the members are destroyed in
    // reverse order (bmp before dc).
    ~Canvas() { dc.SelectObject(old); }
    CDC dc;
    CBitmap bmp;
    CBitmap* old;
};

// Short names for the expected-pixel tables. K is what the mask and image cases of DrawIconEx
// expect where nothing is painted from the icon.
constexpr COLORREF R = RGB(255, 0, 0), U = RGB(0, 0, 255), W = RGB(255, 255, 255), B = kBack, K = RGB(0, 0, 0);

} // namespace

TEST(IconTest, LoadedByIdPerModuleAndShared)
{
    // Lives until the end of the test, so "otherpictures" can be resolved only inside this test.
    QnResourceRegistration other(kOtherPictures);
    // A null module searches every registered table. The next checks expect the result to be
    // picturetests' icon.
    const HICON any = ::LoadIcon(nullptr, MAKEINTRESOURCE(kIconId));
    const HICON mine = ::LoadIcon(QnResourceModule("picturetests"), MAKEINTRESOURCE(kIconId));
    const HICON theirs = ::LoadIcon(QnResourceModule("otherpictures"), MAKEINTRESOURCE(kIconId));
    ASSERT_TRUE(any && mine && theirs);
    // Shared: the same handle for the same icon, another for the other module's.
    EXPECT_EQ(any, mine);
    EXPECT_NE(mine, theirs);
    // Asking again gives back the same handle, so shared icons are not created per call.
    EXPECT_EQ(::LoadIcon(nullptr, MAKEINTRESOURCE(kIconId)), any);
    // GetIconInfo hands out a colour and a mask bitmap that the caller must delete; the width of 2
    // proves theirs is the green icon.
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(theirs, &info));
    BITMAP bm{};
    CBitmap::FromHandle(info.hbmColor)->GetBitmap(&bm);
    EXPECT_EQ(bm.bmWidth, 2);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    // The application's instance handle is no resource table: every module
    // is searched.
    CWinApp app("PictureTest");
    EXPECT_EQ(app.LoadIcon(kIconId), any);
    EXPECT_EQ(app.LoadStandardIcon(IDI_QUESTION), ::LoadIcon(nullptr, IDI_QUESTION));
    // Both a number with no table entry and a string name come back null.
    EXPECT_EQ(::LoadIcon(nullptr, MAKEINTRESOURCE(999)), nullptr);
    EXPECT_EQ(::LoadIcon(nullptr, "NAMED"), nullptr);
    // Shared icons survive DestroyIcon; a made-up handle is refused.
    EXPECT_TRUE(DestroyIcon(any));
    // The icon still answers GetIconInfo after DestroyIcon succeeded, so shared handles are not
    // freed by it.
    EXPECT_TRUE(GetIconInfo(any, &info));
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    // The address of a local struct is no handle the layer gave out, so DestroyIcon returns FALSE.
    EXPECT_FALSE(DestroyIcon(reinterpret_cast<HICON>(&info)));
}

TEST(IconTest, ModuleLoadedAgainAnswersWithItsNewIcons)
{
    // A library unloaded and loaded again may put its table at the same
    // address with other contents: icons asked for then are the new ones.
    static QN_RESOURCES table = {"reloaded", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                 kOtherImages, 1};
    table.images = kOtherImages; // a repeated run finds the table as the last one left it
    // Returns -1 when the handle is refused, and frees the two bitmaps GetIconInfo hands out.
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
        // Scoped: the registration ends at the closing brace, before the table's contents change.
        QnResourceRegistration reg(table);
        before = ::LoadIcon(QnResourceModule("reloaded"), MAKEINTRESOURCE(kIconId));
        EXPECT_EQ(widthOf(before), 2);
    }
    // Same table address, new contents: the icon under kIconId is now the 4 x 3 arrow.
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
    // Over the 4 x 3 icon area. Normal leaves the transparent column and the hole on the canvas.
    // Mask paints the opaque pixels black and leaves the rest. Image paints every pixel, with the
    // transparent ones coming out black.
    const Case cases[] = {
        {"normal", DI_NORMAL, {{R, U, U, B}, {U, R, B, B}, {U, U, R, B}}},
        {"mask", DI_MASK, {{K, K, K, B}, {K, K, B, B}, {K, K, K, B}}},
        {"image", DI_IMAGE, {{R, U, U, K}, {U, R, K, K}, {U, U, R, K}}},
    };
    for (const Case& c : cases) {
        // A fresh canvas per case, so one mode's output never shows in the next case's checks.
        Canvas cv(8, 6);
        // The window origin moves the icon: logical (11, 12) is device (1, 2).
        cv.dc.SetWindowOrg(10, 10);
        // Width and height of 0 draw the icon at its own 4 x 3 size, which is why only that device
        // area changes.
        ASSERT_TRUE(DrawIconEx(cv.dc, 11, 12, icon, 0, 0, 0, nullptr, c.flags)) << c.name;
        // Reset so that GetPixel below reads device coordinates.
        cv.dc.SetWindowOrg(0, 0);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) {
                // Traced: device (2, 3) is icon (1, 1), expect[1][1], which is R on the diagonal
                // for the normal case.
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
        // Worked example for the checks below: offset 10 down gives row 10*3/32 = 0 after
        // flooring, while offset 11 gives 33/32 = 1. So (9, 11) is still row 0 and (9, 12) is row
        // 1.
        ASSERT_TRUE(cv.dc.DrawIcon(1, 1, icon));
        EXPECT_EQ(cv.dc.GetPixel(1, 1), R);
        EXPECT_EQ(cv.dc.GetPixel(8, 11), R);    // (7, 10) of the icon area: source (0, 0)
        EXPECT_EQ(cv.dc.GetPixel(9, 11), U);    // source (1, 0)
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
        // The brush fills the 5 x 3 area first, then the icon is stretched over it. Device column
        // 4 maps to source 4*4/5 = 3, the transparent column, so the green shows through.
        ASSERT_TRUE(DrawIconEx(cv.dc, 0, 0, icon, 5, 3, 0, green, DI_NORMAL));
        EXPECT_EQ(cv.dc.GetPixel(4, 0), RGB(0, 255, 0)); // the transparent column over the brush
        EXPECT_EQ(cv.dc.GetPixel(0, 0), R);
        // Column 5 and row 3 lie just past the 5 x 3 area, so the brush does not reach them.
        EXPECT_EQ(cv.dc.GetPixel(5, 0), B);
        EXPECT_EQ(cv.dc.GetPixel(0, 3), B);
    }
    EXPECT_FALSE(DrawIconEx(nullptr, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
}

TEST(IconTest, WorkersLoadAndDrawIconsTogether)
{
    // Icons are loaded and drawn from any thread: each worker draws its own
    // copy while the others load the same shared icons.
    std::atomic<int> good{0};
    std::vector<std::thread> workers;
    // Four workers of 20 rounds each; a round counts only if every load, draw, pixel check and
    // destroy succeeds, hence 80.
    for (int i = 0; i < 4; ++i)
        workers.emplace_back([&good] {
            for (int round = 0; round < 20; ++round) {
                const HICON mine = ::LoadIcon(nullptr, MAKEINTRESOURCE(kIconId));
                // DestroyIcon on this shared standard icon must succeed each round without
                // spoiling it for the other workers.
                const HICON info = ::LoadIcon(nullptr, IDI_INFORMATION);
                // Each worker owns its canvas, so no DC is shared between threads.
                Canvas cv(4, 3);
                // (3, 0) is in the arrow's transparent column, so it must still read B.
                if (mine && info && DrawIconEx(cv.dc, 0, 0, mine, 0, 0, 0, nullptr, DI_NORMAL) &&
                    cv.dc.GetPixel(0, 0) == R && cv.dc.GetPixel(3, 0) == B && DestroyIcon(info))
                    ++good;
            }
        });
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(good.load(), 80);
}

TEST(IconTest, StandardIconsAreDistinctMaskedPictures)
{
    const LPCTSTR ids[] = {IDI_APPLICATION, IDI_ERROR, IDI_QUESTION, IDI_WARNING, IDI_INFORMATION};
    std::vector<HICON> seen;
    for (LPCTSTR id : ids) {
        const HICON h = ::LoadIcon(nullptr, id);
        ASSERT_NE(h, nullptr);
        // Each new handle is compared with all earlier ones, so the five standard icons are
        // pairwise distinct.
        for (HICON s : seen)
            EXPECT_NE(h, s);
        seen.push_back(h);
        Canvas cv(32, 32);
        ASSERT_TRUE(cv.dc.DrawIcon(0, 0, h));
        EXPECT_EQ(cv.dc.GetPixel(0, 0), B) << "corners are transparent";
        EXPECT_NE(cv.dc.GetPixel(16, 20), B) << "the middle is painted";
    }
    // The older alias ids resolve to the very same handles as their newer names.
    EXPECT_EQ(::LoadIcon(nullptr, IDI_HAND), ::LoadIcon(nullptr, IDI_ERROR));
    EXPECT_EQ(::LoadIcon(nullptr, IDI_ASTERISK), ::LoadIcon(nullptr, IDI_INFORMATION));
    EXPECT_EQ(::LoadIcon(nullptr, IDI_EXCLAMATION), ::LoadIcon(nullptr, IDI_WARNING));
}

TEST(IconTest, PngAlphaIsTheIconMaskButNotTheBitmaps)
{
    // Two pixels: blue with alpha 0, then opaque red.
    QImage src(2, 1, QImage::Format_ARGB32);
    src.setPixel(0, 0, qRgba(0, 0, 255, 0));
    src.setPixel(1, 0, qRgba(255, 0, 0, 255));
    static QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    ASSERT_TRUE(src.save(&buf, "PNG"));
    // One set of PNG bytes under id 77 twice; only the type tells the icon from the bitmap. Zero
    // sizes and no callback mean the picture comes from the bytes.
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
    // The alpha-0 pixel lets the canvas through in the icon.
    EXPECT_EQ(cv.dc.GetPixel(0, 0), B);
    EXPECT_EQ(cv.dc.GetPixel(1, 0), R);
    CBitmap bmp;
    // Attached, so the CBitmap deletes the handle at the end of the test.
    bmp.Attach(::LoadBitmap(module, MAKEINTRESOURCE(77)));
    CDC mem;
    mem.CreateCompatibleDC(nullptr);
    CBitmap* old = mem.SelectObject(&bmp);
    // The bitmap keeps the blue that the icon hid: alpha is ignored for bitmaps.
    EXPECT_EQ(mem.GetPixel(0, 0), RGB(0, 0, 255));
    EXPECT_EQ(mem.GetPixel(1, 0), R);
    mem.SelectObject(old);
}

TEST(BitmapTest, LoadBitmapFromTheRegistryIsOpaque)
{
    CBitmap bmp;
    // No module is given: the id is found in the registered tables.
    ASSERT_TRUE(bmp.LoadBitmap(kBitmapId));
    EXPECT_FALSE(bmp.LoadBitmap(kBitmapId)) << "a loaded CBitmap refuses a second load";
    BITMAP bm{};
    bmp.GetBitmap(&bm);
    EXPECT_EQ(bm.bmWidth, 4);
    EXPECT_EQ(bm.bmHeight, 2);
    CDC mem;
    mem.CreateCompatibleDC(nullptr);
    CBitmap* old = mem.SelectObject(&bmp);
    // Yellow where DrawStrip ORed in T: a bitmap draws every pixel opaque.
    const COLORREF expect[2][4] = {{RGB(0, 0, 255), RGB(0, 0, 255), RGB(255, 255, 0), RGB(255, 255, 0)},
                                   {RGB(0, 0, 255), W, RGB(255, 255, 0), RGB(255, 255, 0)}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(mem.GetPixel(x, y), expect[y][x]) << x << "," << y;
    mem.SelectObject(old);
    CBitmap missing;
    // A missing id fails both through CBitmap and through the module-specific LoadBitmap.
    EXPECT_FALSE(missing.LoadBitmap(4242));
    EXPECT_EQ(::LoadBitmap(QnResourceModule("picturetests"), MAKEINTRESOURCE(4242)), nullptr);
}

TEST(IconTest, WindowKeepsItsSmallAndBigIcon)
{
    CWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "icons", WS_POPUP, CRect(0, 0, 50, 50), nullptr, 0));
    const HICON small = ::LoadIcon(nullptr, IDI_INFORMATION), big = ::LoadIcon(nullptr, IDI_WARNING);
    // Small and big are separate slots, each empty at first, so both first calls return null.
    EXPECT_EQ(wnd.SetIcon(small, FALSE), nullptr);
    EXPECT_EQ(wnd.SetIcon(big, TRUE), nullptr);
    // Setting the big slot again returns its previous icon; afterwards both slots hold the same
    // handle.
    EXPECT_EQ(wnd.SetIcon(small, TRUE), big);
    EXPECT_EQ(wnd.GetIcon(FALSE), small);
    EXPECT_EQ(wnd.GetIcon(TRUE), small);
    wnd.DestroyWindow();
}

namespace {

using qntest::QtOf;

QWidget* TopLevelTitled(const char* title)
{
    // The first visible top-level widget with that title. It returns null until Qt shows the
    // window, which is what SetUp's pump waits on.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle() == QLatin1String(title) && w->isVisible())
            return w;
    return nullptr;
}

// Drops the COLORREF into qRgb, which makes the colour opaque.
QRgb Rgb(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }

// Where the pattern (rows of colours, 0 = any) first occurs in the image;
// (-1, -1) when nowhere.
QPoint Find(const QImage& img, const std::vector<std::vector<COLORREF>>& pattern, COLORREF any = 0x01000000)
{
    // Converted to RGB32 and compared on the low 24 bits only, so alpha never affects a match.
    const QImage im = img.convertToFormat(QImage::Format_RGB32);
    // The pattern must have at least one row, and every row is taken to be as wide as the first.
    const int ph = static_cast<int>(pattern.size()), pw = static_cast<int>(pattern[0].size());
    // Scans top to bottom, then left to right, so the topmost then leftmost match wins. An entry
    // equal to any matches every pixel; RGB() values never reach 0x01000000.
    for (int y = 0; y + ph <= im.height(); ++y)
        for (int x = 0; x + pw <= im.width(); ++x) {
            bool ok = true;
            for (int j = 0; j < ph && ok; ++j)
                for (int i = 0; i < pw && ok; ++i)
                    ok = pattern[j][i] == any || (im.pixel(x + i, y + j) & 0xffffffu) == (Rgb(pattern[j][i]) & 0xffffffu);
            if (ok)
                return {x, y};
        }
    return {-1, -1};
}

// Any is the same value as Find's default wildcard.
constexpr COLORREF Any = 0x01000000, Y = RGB(255, 255, 0), Bl = RGB(0, 0, 255), G = RGB(0, 255, 0);

class PictureDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A modeless dialog made from the registered template.
        ASSERT_TRUE(dlg.Create(kPictureDialog));
        dlg.ShowWindow(SW_SHOW);
        // ShowWindow alone does not make the Qt window visible yet.
        PumpUntil([this] { return TopLevelTitled("Pictures") != nullptr; });
    }
    void TearDown() override
    {
        // A test may already have destroyed the dialog.
        if (dlg.GetSafeHwnd())
            dlg.DestroyWindow();
        PumpUntil([] { return true; }, 0);
    }
    // The dialog as shown, and a control's rectangle in it.
    QImage Shot() { return TopLevelTitled("Pictures")->grab().toImage(); }
    // A control's rectangle in the dialog's client area, where the shot
    // shows it (its size as the layer reports it).
    CRect RectOf(int id)
    {
        // The size comes from the layer's window rectangle and the position from Qt's mapping into
        // the shown top-level, so the result indexes the grabbed image.
        CWnd* ctl = dlg.GetDlgItem(id);
        CRect r;
        ctl->GetWindowRect(&r);
        const QPoint at = QtOf(ctl)->mapTo(TopLevelTitled("Pictures"), QPoint(0, 0));
        return CRect(CPoint(at.x(), at.y()), r.Size());
    }
    CDialog dlg;
};

} // namespace

TEST_F(PictureDialogTest, TemplatePicturesShowAtTheirSizeThroughTheMask)
{
    const CRect icon = RectOf(kIdIcon), bitmap = RectOf(kIdBitmap);
    // Picture statics take the picture's size.
    EXPECT_EQ(icon.Size(), CSize(4, 3));
    EXPECT_EQ(bitmap.Size(), CSize(4, 2));
    const QImage shot = Shot();
    // Sampled two pixels right of the icon, where the dialog's own background shows; the icon's
    // transparent pixels must match it.
    const QRgb ground = shot.pixel(icon.right + 2, icon.top);
    const QRgb expectIcon[3][4] = {
        {Rgb(R), Rgb(U), Rgb(U), ground}, {Rgb(U), Rgb(R), ground, ground}, {Rgb(U), Rgb(U), Rgb(R), ground}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(shot.pixel(icon.left + x, icon.top + y) & 0xffffffu, expectIcon[y][x] & 0xffffffu) << x << "," << y;
    EXPECT_EQ(Find(shot.copy(bitmap.left, bitmap.top, 4, 2), {{Bl, Bl, Y, Y}, {Bl, W, Y, Y}}), QPoint(0, 0));
    auto* st = static_cast<CStatic*>(dlg.GetDlgItem(kIdIcon));
    // The static holds the same shared handle as a direct LoadIcon.
    EXPECT_EQ(st->GetIcon(), ::LoadIcon(nullptr, MAKEINTRESOURCE(kIconId)));
}

TEST_F(PictureDialogTest, StaticShowsACopyOfTheNewPicture)
{
    auto* st = static_cast<CStatic*>(dlg.GetDlgItem(kIdBitmap));
    const HBITMAP loaded = st->GetBitmap();
    ASSERT_NE(loaded, nullptr);
    {
        CBitmap strip;
        ASSERT_TRUE(strip.LoadBitmap(kTreeImagesId));
        // Returns the bitmap the template loaded.
        EXPECT_EQ(st->SetBitmap(strip), loaded);
        // Reports the caller's handle, even though strip is deleted at the closing brace while the
        // picture stays.
        EXPECT_EQ(st->GetBitmap(), static_cast<HBITMAP>(strip));
    } // the caller's bitmap goes; the control keeps showing the picture
    PumpUntil([] { return true; }, 0);
    const CRect r = RectOf(kIdBitmap);
    // The static resizes to the new 8 x 4 picture.
    EXPECT_EQ(r.Size(), CSize(8, 4));
    const QImage shot = Shot();
    // The magenta pixel is drawn as it is: only the image list masks that colour.
    EXPECT_EQ(Find(shot.copy(r.left, r.top, 8, 4), {{RGB(255, 0, 255), R, R, R, G, G, G, G}, {R, R, R, R, G, G, G, G}}),
              QPoint(0, 0));

    // A text static given a picture keeps showing its text.
    CStatic label;
    ASSERT_TRUE(label.Create("Channel ::", SS_LEFT | WS_VISIBLE, CRect(100, 40, 160, 52), &dlg, 1011));
    // The text static is given a bitmap but keeps its text.
    label.SetBitmap(loaded);
    EXPECT_EQ(qobject_cast<QLabel*>(QtOf(&label))->text(), QString("Channel ::"));

    // A centred picture keeps the control's size.
    CStatic centred;
    ASSERT_TRUE(centred.Create("", SS_BITMAP | SS_CENTERIMAGE | WS_VISIBLE, CRect(100, 10, 120, 30), &dlg, 1010));
    CBitmap bmp;
    ASSERT_TRUE(bmp.LoadBitmap(kBitmapId));
    centred.SetBitmap(bmp);
    PumpUntil([] { return true; }, 0);
    const CRect c = RectOf(1010);
    // Worked example for the next check: with SS_CENTERIMAGE the 4 x 2 picture sits centred in 20
    // x 20, at ((20-4)/2, (20-2)/2) = (8, 9).
    EXPECT_EQ(c.Size(), CSize(20, 20));
    EXPECT_EQ(Find(Shot().copy(c.left, c.top, c.Width(), c.Height()), {{Bl, Bl, Y, Y}, {Bl, W, Y, Y}}), QPoint(8, 9));
}

TEST_F(PictureDialogTest, BitmapButtonShowsThePictureInsteadOfItsText)
{
    auto* run = static_cast<CButton*>(dlg.GetDlgItem(kIdRun));
    CBitmap bmp;
    ASSERT_TRUE(bmp.LoadBitmap(kBitmapId));
    // Null: the template gave the button no picture despite BS_BITMAP.
    EXPECT_EQ(run->SetBitmap(bmp), nullptr);
    EXPECT_EQ(run->GetBitmap(), static_cast<HBITMAP>(bmp));
    EXPECT_EQ(run->GetIcon(), nullptr);
    CString text;
    run->GetWindowText(text);
    // The window text is kept while the Qt button's text is cleared.
    EXPECT_STREQ(text, "Run");
    auto* q = qobject_cast<QAbstractButton*>(QtOf(run));
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(q->text().isEmpty());
    EXPECT_NE(Find(q->grab().toImage(), {{Bl, Bl, Y, Y}, {Bl, W, Y, Y}}), QPoint(-1, -1));
    // An icon replaces the bitmap; the icon's transparent pixels show the face.
    run->SetIcon(::LoadIcon(nullptr, MAKEINTRESOURCE(kIconId)));
    EXPECT_EQ(run->GetBitmap(), nullptr);
    // Any in the transparent positions, since they show the button face, whose colour is not
    // fixed.
    EXPECT_NE(Find(q->grab().toImage(), {{R, U, U, Any}, {U, R, Any, Any}, {U, U, R, Any}}), QPoint(-1, -1));
    EXPECT_EQ(Find(q->grab().toImage(), {{Bl, Bl, Y, Y}, {Bl, W, Y, Y}}), QPoint(-1, -1));
}

TEST_F(PictureDialogTest, TreeItemsShowTheirImageAndTheSelectedImageWhenSelected)
{
    CTreeCtrl tree;
    ASSERT_TRUE(tree.SubclassDlgItem(kIdTree, &dlg));
    CImageList images;
    // Slices the 8 x 4 strip into 4-wide images, red (0) and green (1), with magenta as the mask
    // colour.
    ASSERT_TRUE(images.Create(kTreeImagesId, 4, 1, RGB(255, 0, 255)));
    HTREEITEM dll = tree.InsertItem("QnBuiltIn", 0, 0);
    // Image 0 normally, image 1 when selected. It is inserted before the list is set, so a list
    // set later must still apply to it.
    HTREEITEM cls = tree.InsertItem("CQnThreshold", 0, 1, dll); // inserted before the list is set
    // Null because the tree had no normal list yet.
    EXPECT_EQ(tree.SetImageList(&images, TVSIL_NORMAL), nullptr);
    EXPECT_EQ(tree.GetImageList(TVSIL_NORMAL), &images);
    tree.Expand(dll, TVE_EXPAND);
    auto* q = qobject_cast<QTreeWidget*>(QtOf(&tree));
    ASSERT_NE(q, nullptr);
    // The item's rectangle corner is taken as a point in the tree's parent and mapped into the
    // tree widget. Each call grabs anew, so it reflects the current selection.
    auto iconArea = [&](HTREEITEM item) {
        CRect r;
        tree.GetItemRect(item, &r, FALSE);
        const QImage shot = q->grab().toImage();
        const QPoint tl = q->mapFrom(q->parentWidget(), QPoint(r.left, r.top));
        return shot.copy(tl.x(), tl.y(), r.Width(), r.Height());
    };
    // The wildcard top-left corner is the masked pixel, whose colour depends on what lies behind
    // it.
    const std::vector<std::vector<COLORREF>> red = {{Any, R, R, R}, {R, R, R, R}, {R, R, R, R}, {R, R, R, R}};
    const std::vector<std::vector<COLORREF>> green(4, std::vector<COLORREF>(4, G));
    EXPECT_NE(Find(iconArea(cls), red), QPoint(-1, -1));
    EXPECT_EQ(Find(iconArea(cls), green), QPoint(-1, -1));
    // The masked pixel is not drawn white.
    const QPoint at = Find(iconArea(cls), red);
    // At the match origin is the masked pixel, which must not show its mask colour.
    EXPECT_NE(iconArea(cls).pixel(at) & 0xffffffu, 0xffffffu & Rgb(RGB(255, 0, 255))) << "the mask colour is transparent";
    // Selecting cls must switch it to its selected image, green.
    tree.SelectItem(cls);
    PumpUntil([] { return true; }, 0);
    EXPECT_NE(Find(iconArea(cls), green), QPoint(-1, -1));
    EXPECT_EQ(Find(iconArea(cls), red), QPoint(-1, -1));
    int n = -1, sel = -1;
    ASSERT_TRUE(tree.SetItemImage(dll, 1, 1));
    ASSERT_TRUE(tree.GetItemImage(dll, n, sel));
    EXPECT_EQ(n, 1);
    EXPECT_EQ(sel, 1);
    EXPECT_NE(Find(iconArea(dll), green), QPoint(-1, -1));
    tree.UnsubclassWindow();
}

TEST_F(PictureDialogTest, DragImageIsTheItemPictureAndTextThroughItsMask)
{
    CTreeCtrl tree;
    ASSERT_TRUE(tree.SubclassDlgItem(kIdTree, &dlg));
    CImageList images;
    ASSERT_TRUE(images.Create(kTreeImagesId, 4, 1, RGB(255, 0, 255)));
    tree.SetImageList(&images, TVSIL_NORMAL);
    HTREEITEM cls = tree.InsertItem("Ab", 0, 1);
    // CreateDragImage returns a new list that the test deletes at the end.
    CImageList* drag = tree.CreateDragImage(cls);
    ASSERT_NE(drag, nullptr);
    int cx = 0, cy = 0;
    ASSERT_TRUE(drag->GetIconSize(&cx, &cy));
    CDC measure;
    measure.CreateCompatibleDC(nullptr);
    measure.SelectStockObject(DEFAULT_GUI_FONT);
    const CSize text = measure.GetTextExtent("Ab", 2);
    // The item image, a 2-pixel gap, then the text, all in one picture as tall as the taller of
    // image and text.
    EXPECT_EQ(cx, 4 + 2 + text.cx);
    EXPECT_EQ(cy, std::max<int>(4, text.cy));
    // The image is centred vertically; for example, a text height of 13 gives cy = 13 and top = 4.
    const int top = (cy - 4) / 2;
    Canvas cv(cx, cy);
    // ILD_TRANSPARENT leaves masked pixels at B.
    ASSERT_TRUE(drag->Draw(&cv.dc, 0, CPoint(0, 0), ILD_TRANSPARENT));
    EXPECT_EQ(cv.dc.GetPixel(0, top), B) << "the item image's mask";
    EXPECT_EQ(cv.dc.GetPixel(1, top), R);
    EXPECT_EQ(cv.dc.GetPixel(3, top + 3), R);
    EXPECT_EQ(cv.dc.GetPixel(4, top), B) << "the gap";
    int ink = 0;
    // Counts pixels from x = 6, past the image and the gap, that have the window-text colour.
    for (int y = 0; y < cy; ++y)
        for (int x = 6; x < cx; ++x)
            ink += cv.dc.GetPixel(x, y) == ::GetSysColor(COLOR_WINDOWTEXT);
    EXPECT_GT(ink, 10) << "the text is drawn";

    // The drag window shows exactly those pixels, opaque: the rest is the
    // window colour (see-through comes out black without a compositor).
    ASSERT_TRUE(drag->BeginDrag(0, CPoint(8, 8)));
    // DragEnter at (100, 50) with hotspot (8, 8) puts the window's corner at (92, 42).
    CImageList::DragEnter(nullptr, CPoint(100, 50));
    QLabel* window = nullptr;
    // Finds the drag window by its object name; the last match wins.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "qnDragImage")
            window = qobject_cast<QLabel*>(w);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->size(), QSize(cx, cy));
    EXPECT_EQ(window->pos(), QPoint(92, 42));
    const QImage shown = window->grab().toImage();
    for (int y = 0; y < cy; ++y)
        for (int x = 0; x < cx; ++x) {
            const COLORREF drawn = cv.dc.GetPixel(x, y);
            // Pixels the list left as B appear as the opaque window colour, and every other pixel
            // appears in its drawn colour with full alpha.
            if (drawn == B)
                EXPECT_EQ(shown.pixel(x, y), Rgb(::GetSysColor(COLOR_WINDOW)) | 0xff000000u) << x << "," << y;
            else
                EXPECT_EQ(shown.pixel(x, y), Rgb(drawn) | 0xff000000u) << x << "," << y;
        }
    // Leave, end the drag, then free the list that CreateDragImage handed out.
    CImageList::DragLeave(nullptr);
    CImageList::EndDrag();
    delete drag;
    tree.UnsubclassWindow();
}
