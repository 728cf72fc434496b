#include "MyAboutDlg.h"

#include "QnCommonDlgIds.h"
#include "QnVersion.h"
#include "res/about_art.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Configuration values of the product.
const char kWebUrl[] = "https://quillon.example.org/";
const char kMailUrl[] = "mailto:support@quillon.example.org";

constexpr int kMarkX = 7, kMarkY = 10, kMarkWidth = 100, kMarkHeight = 140;

struct Product {
    UINT bitmap;
    const char* name;
};
const Product kProducts[] = {
    {IDB_ABOUT_VANTOR, "Vantor"},     {IDB_ABOUT_QUILLON_MT, "Quillon2(MT)"}, {IDB_ABOUT_QUILLON_ST, "Quillon2(ST)"},
    {IDB_ABOUT_PIPELINE, "QnPipeline"}, {IDB_ABOUT_ORIEL, "Oriel"},           {IDB_ABOUT_KIVORA, "Kivora2"},
    {IDB_ABOUT_CAD, "QuillonCAD"},
};
const Product kNoApp = {IDB_ABOUT_NOAPP, "NoApp"};

const Product& ProductOf(int index)
{
    return index >= 0 && index < static_cast<int>(sizeof kProducts / sizeof kProducts[0]) ? kProducts[index]
                                                                                           : kNoApp;
}

// This library's own pictures, looked up in its own table so that a
// program's bitmap of the same id never stands in for them.
BOOL LoadOwnBitmap(CBitmap& bitmap, UINT id)
{
    bitmap.DeleteObject();
    HINSTANCE module = QnResourceModule("qncommondlg");
    int w = 0, h = 0;
    if (!QnLoadImagePixels(module, QN_RT_BITMAP, id, &w, &h, nullptr, 0) || w <= 0 || h <= 0)
        return FALSE;
    std::vector<DWORD> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    if (!QnLoadImagePixels(module, QN_RT_BITMAP, id, &w, &h, pixels.data(), pixels.size()))
        return FALSE;
    return bitmap.CreateBitmap(w, h, 1, 32, pixels.data());
}

bool EndsWithSeparator(const CString& path)
{
    const int n = path.GetLength();
    return n > 0 && (path[n - 1] == '/' || path[n - 1] == '\\');
}

CString WithSeparator(CString path)
{
    if (!EndsWithSeparator(path))
        path += "/";
    return path;
}

} // namespace

BEGIN_MESSAGE_MAP(CMyAboutDlg, CQnCommonDlg)
    ON_WM_PAINT()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CMyAboutDlg::CMyAboutDlg() : CQnCommonDlg(IDD, nullptr) {}

const char* CMyAboutDlg::AppName(int index) { return ProductOf(index).name; }

UINT CMyAboutDlg::AppBitmap(int index) { return ProductOf(index).bitmap; }

CString CMyAboutDlg::MarkerPath()
{
    char dir[1024] = "";
    const UINT n = ::GetWindowsDirectory(dir, sizeof dir);
    if (n == 0 || n >= sizeof dir)
        dir[0] = '\0';
    return WithSeparator(dir) + "QnIsHere.ini";
}

CString CMyAboutDlg::InstallDirectory()
{
    const CString marker = MarkerPath();
    // Only a regular file: a named pipe would hold the dialog until some
    // program wrote to it, for reading as for writing.
    FILE* found = QnOpenDataStream(marker);
    const bool missing = !found && errno == ENOENT;
    if (FILE* f = found) {
        char line[1024] = "";
        if (!std::fgets(line, sizeof line, f))
            line[0] = '\0';
        std::fclose(f);
        // Both writers leave the line end out; one written by hand must not
        // end up inside the globe's path.
        line[std::strcspn(line, "\r\n")] = '\0';
        return line;
    }
    char current[1024] = "";
    const DWORD n = ::GetCurrentDirectory(sizeof current, current);
    if (n == 0 || n >= sizeof current)
        current[0] = '\0';
    if (FILE* f = missing ? std::fopen(marker, "w") : NULL) {
        std::fputs(current, f);
        std::fclose(f);
    }
    return current;
}

void CMyAboutDlg::SetApp(int index)
{
    m_nApp = index;
    if (!m_hWnd)
        return;
    if (LoadOwnBitmap(m_bitmap, AppBitmap(index)))
        m_product.SetBitmap(static_cast<HBITMAP>(m_bitmap.GetSafeHandle()));
    SetWindowText(CString("About ") + AppName(index));
}

BOOL CMyAboutDlg::OnInitDialog()
{
    CQnCommonDlg::OnInitDialog();
    m_product.SubclassDlgItem(IDC_ABOUT_PRODUCT, this);
    m_animation.SubclassDlgItem(IDC_ABOUT_GLOBE, this);
    m_emblem.SubclassDlgItem(IDC_ABOUT_EMBLEM, this);
    if (LoadOwnBitmap(m_bitmap, IDB_ABOUT_NOAPP))
        m_product.SetBitmap(static_cast<HBITMAP>(m_bitmap.GetSafeHandle()));
    if (LoadOwnBitmap(m_emblemBitmap, IDB_ABOUT_EMBLEM))
        m_emblem.SetBitmap(static_cast<HBITMAP>(m_emblemBitmap.GetSafeHandle()));

    const CString globe = WithSeparator(InstallDirectory()) + "earth.gif";
    m_gifPlayer.SetViewWnd(&m_animation);
    m_gifPlayer.SetFileName(globe);
    m_gifPlayer.Start();

    m_webLink.SubclassDlgItem(IDC_ABOUT_WEB, this, kWebUrl);
    m_mailLink.SubclassDlgItem(IDC_ABOUT_MAIL, this, kMailUrl);

    CString version;
    version.Format("version %d.%d.%d", GQnGetVersion(0), GQnGetVersion(1), GQnGetVersion(2));
    SetDlgItemText(IDC_ABOUT_VERSION, version);

    SetApp(m_nApp);
    return TRUE;
}

void CMyAboutDlg::OnPaint()
{
    CPaintDC dc(this);
    CBitmap image;
    if (!LoadOwnBitmap(image, IDB_ABOUT_MARK))
        return;
    // The mark over the face with its grey left transparent: a mask where
    // the grey is white, the image's grey blackened, the destination's
    // opaque area blackened through the mask, then the image ORed over it.
    CDC imageDC, maskDC;
    CBitmap mask;
    if (!imageDC.CreateCompatibleDC(&dc) || !maskDC.CreateCompatibleDC(&dc) ||
        !mask.CreateBitmap(kMarkWidth, kMarkHeight, 1, 1, nullptr))
        return;
    CBitmap* oldImage = imageDC.SelectObject(&image);
    CBitmap* oldMask = maskDC.SelectObject(&mask);
    imageDC.SetBkColor(RGB(0x80, 0x80, 0x80));
    maskDC.BitBlt(0, 0, kMarkWidth, kMarkHeight, &imageDC, 0, 0, SRCCOPY);
    imageDC.SetBkColor(RGB(0, 0, 0));
    imageDC.SetTextColor(RGB(255, 255, 255));
    imageDC.BitBlt(0, 0, kMarkWidth, kMarkHeight, &maskDC, 0, 0, SRCAND);
    const COLORREF oldBk = dc.SetBkColor(RGB(255, 255, 255));
    const COLORREF oldText = dc.SetTextColor(RGB(0, 0, 0));
    dc.BitBlt(kMarkX, kMarkY, kMarkWidth, kMarkHeight, &maskDC, 0, 0, SRCAND);
    dc.BitBlt(kMarkX, kMarkY, kMarkWidth, kMarkHeight, &imageDC, 0, 0, SRCPAINT);
    dc.SetBkColor(oldBk);
    dc.SetTextColor(oldText);
    imageDC.SelectObject(oldImage);
    maskDC.SelectObject(oldMask);
}

void CMyAboutDlg::OnDestroy()
{
    // The worker draws into the animation control: it ends before the
    // controls go.
    m_gifPlayer.Stop();
    CQnCommonDlg::OnDestroy();
}
