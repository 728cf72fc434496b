// Printing: a page-sized surface per page, handed to QPrinter as an image.
#include "qnmfcgui/print.h"
#include "qnmfcgui/commdlg.h"
#include "qnmfcgui/docview.h"
#include "qnmfcgui/msgbox.h"

#include "gdiobject.h"
#include "guibridge.h"
#include "surface.h"

#include <QImage>
#include <QPainter>
#include <QPageSize>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>

#include <cerrno>
#include <sys/stat.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace {

const int kDpi = 150;

std::mutex g_lock;
std::string g_outputFile;
QnPrintPreviewHook g_previewHook;

} // namespace

namespace qn::gdi {

int PrinterDeviceCaps(const DcImpl& dc, int nIndex)
{
    std::lock_guard g(dc.surface->lock);
    switch (nIndex) {
    case TECHNOLOGY: return DT_RASPRINTER;
    case HORZRES: return dc.surface->width;
    case VERTRES: return dc.surface->height;
    case HORZSIZE: return dc.surface->width * 254 / (dc.printerDpi * 10);
    case VERTSIZE: return dc.surface->height * 254 / (dc.printerDpi * 10);
    case LOGPIXELSX:
    case LOGPIXELSY: return dc.printerDpi;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case RASTERCAPS: return RC_BITBLT | RC_STRETCHBLT | RC_DI_BITMAP | RC_STRETCHDIB;
    default: return 0;
    }
}

} // namespace qn::gdi

void QnSetPrintOutputFile(LPCTSTR lpszPath)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_outputFile = lpszPath ? lpszPath : "";
}

BOOL CView::OnPreparePrinting(CPrintInfo* pInfo)
{
    return DoPreparePrinting(pInfo);
}

BOOL CView::DoPreparePrinting(CPrintInfo* pInfo)
{
    // A preview goes to the screen: no printer is asked for.
    if (pInfo->m_bPreview)
        return TRUE;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        if (!g_outputFile.empty()) {
            pInfo->m_strOutputFile = g_outputFile.c_str();
            return TRUE;
        }
    }
    // There is no printer of our own: the default device is a PDF file named
    // after the document, beside it once it was saved, else in the user's
    // documents folder.
    std::string folder = qn::gui::DocumentsFolder();
    std::string name = "Untitled";
    if (CDocument* doc = GetDocument()) {
        const std::string path(static_cast<LPCTSTR>(doc->GetPathName()));
        const std::string title(static_cast<LPCTSTR>(doc->GetTitle()));
        if (const std::size_t slash = path.rfind('/'); slash != std::string::npos) {
            folder = path.substr(0, slash);
            name = path.substr(slash + 1);
        } else if (!title.empty()) {
            name = title;
        }
    }
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0)
        name.erase(dot);
    const std::string file = folder + "/" + name + ".pdf";
    qn::gui::SetPrintFileAsked(file);
    CPrintDialog dlg(FALSE, PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOSELECTION, this);
    const bool ok = dlg.DoModal() == IDOK;
    qn::gui::SetPrintFileAsked({});
    if (!ok)
        return FALSE;
    // A PDF printed earlier, or any file of that name, is the user's: it is
    // replaced only when they say so, as a save over a file is.
    struct stat st;
    if (::lstat(file.c_str(), &st) == 0) {
        const CString text = CString(file.c_str()) + " already exists.\nDo you want to replace it?";
        if (AfxMessageBox(text, MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
            return FALSE;
    }
    pInfo->m_strOutputFile = file.c_str();
    return TRUE;
}

void CView::OnBeginPrinting(CDC*, CPrintInfo*) {}
void CView::OnEndPrinting(CDC*, CPrintInfo*) {}

void CView::OnPrint(CDC* pDC, CPrintInfo*)
{
    OnDraw(pDC);
}

void CView::OnFilePrint()
{
    QnPrintView(this);
}

void CView::OnFilePrintPreview()
{
    QnPrintPreviewView(this);
}

void QnSetPrintPreviewHook(QnPrintPreviewHook hook)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_previewHook = std::move(hook);
}

namespace {

void SetUpPrinter(QPrinter& printer)
{
    printer.setResolution(kDpi);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setFullPage(true);
}

// The job's pages, drawn by the view on a page-sized printer DC and handed
// to the printer as images; the number of pages. refused is set when the
// printer would not take the job (its file could not be written).
int RenderPages(CView* pView, CPrintInfo& info, QPrinter& printer, bool* refused = nullptr)
{
    const QSize pageSize = QPageSize(QPageSize::A4).sizePixels(kDpi);
    const QRect page(QPoint(0, 0), pageSize);
    // A memory DC with a page-sized bitmap, as a printer DC is drawn on.
    CDC dc;
    CClientDC screen(nullptr);
    CBitmap bitmap;
    if (!dc.CreateCompatibleDC(&screen) || !bitmap.CreateCompatibleBitmap(&screen, page.width(), page.height()))
        return 0;
    CBitmap* oldBitmap = dc.SelectObject(&bitmap);
    qn::gdi::DcImpl* impl = qn::gdi::DcFromHandle(dc.GetSafeHdc());
    impl->printerDpi = kDpi;
    const std::shared_ptr<qn::gdi::Surface> surface = impl->surface;

    QPainter painter;
    int pages = 0;
    info.m_bContinuePrinting = TRUE;
    pView->OnBeginPrinting(&dc, &info);
    for (info.m_nCurPage = info.GetFromPage(); info.m_nCurPage <= info.GetToPage(); ++info.m_nCurPage) {
        const int saved = dc.SaveDC();
        info.m_rectDraw.SetRect(0, 0, page.width(), page.height());
        dc.FillSolidRect(&info.m_rectDraw, RGB(255, 255, 255));
        pView->OnPrepareDC(&dc, &info);
        if (!info.m_bContinuePrinting) {
            dc.RestoreDC(saved);
            break;
        }
        pView->OnPrint(&dc, &info);
        dc.RestoreDC(saved);
        if (pages == 0 ? !painter.begin(&printer) : !printer.newPage()) {
            if (refused)
                *refused = true;
            break;
        }
        QImage image;
        {
            std::lock_guard g(surface->lock);
            image = QImage(reinterpret_cast<const uchar*>(surface->px.data()), surface->width, surface->height,
                           surface->width * 4, QImage::Format_RGB32)
                        .copy();
        }
        painter.drawImage(0, 0, image);
        ++pages;
    }
    pView->OnEndPrinting(&dc, &info);
    if (painter.isActive())
        painter.end();
    dc.SelectObject(oldBitmap);
    return pages;
}

} // namespace

int QnPrintPreviewView(CView* pView)
{
    if (!pView)
        return 0;
    CPrintInfo info;
    info.m_bPreview = TRUE;
    if (!pView->OnPreparePrinting(&info))
        return 0;
    QPrinter printer(QPrinter::HighResolution);
    SetUpPrinter(printer);
    int pages = 0;
    // Each repaint of the preview runs the job again, as the original's
    // preview asks the view for its pages again.
    auto render = [&](QPrinter* target) {
        CPrintInfo job = info;
        pages = RenderPages(pView, job, *target);
    };
    QnPrintPreviewHook hook;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        hook = g_previewHook;
    }
    if (hook) {
        QPrintPreviewWidget preview(&printer);
        QObject::connect(&preview, &QPrintPreviewWidget::paintRequested, render);
        preview.updatePreview();
        hook(preview.pageCount());
        return pages;
    }
    QPrintPreviewDialog dialog(&printer);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, render);
    dialog.exec();
    return pages;
}

int QnPrintView(CView* pView)
{
    if (!pView)
        return 0;
    CPrintInfo info;
    if (!pView->OnPreparePrinting(&info))
        return 0;
    QPrinter printer(QPrinter::HighResolution);
    SetUpPrinter(printer);
    if (!info.m_strOutputFile.IsEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromLocal8Bit(static_cast<LPCTSTR>(info.m_strOutputFile)));
    }
    // A file that cannot be written is found before the job starts, so the
    // user hears why instead of getting nothing.
    if (!info.m_strOutputFile.IsEmpty()) {
        std::FILE* f = std::fopen(info.m_strOutputFile, "ab");
        if (!f) {
            const CString text = "Cannot print to " + info.m_strOutputFile + ":\n" + std::strerror(errno) + ".";
            AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
            return 0;
        }
        std::fclose(f);
    }
    bool refused = false;
    const int pages = RenderPages(pView, info, printer, &refused);
    if (refused)
        AfxMessageBox(info.m_strOutputFile.IsEmpty() ? CString("Cannot print: the printer refused the job.")
                                                     : "Cannot print to " + info.m_strOutputFile + ".",
                      MB_OK | MB_ICONEXCLAMATION);
    return pages;
}
