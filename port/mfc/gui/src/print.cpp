// Printing: a page-sized surface per page, handed to QPrinter as an image.
#include "qnmfcgui/print.h"
#include "qnmfcgui/commdlg.h"
#include "qnmfcgui/docview.h"

#include "gdiobject.h"
#include "surface.h"

#include <QImage>
#include <QPainter>
#include <QPageSize>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>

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
    CPrintDialog dlg(FALSE, PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOSELECTION, this);
    return dlg.DoModal() == IDOK;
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
// to the printer as images; the number of pages.
int RenderPages(CView* pView, CPrintInfo& info, QPrinter& printer)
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
        if (pages == 0 ? !painter.begin(&printer) : !printer.newPage())
            break;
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
    return RenderPages(pView, info, printer);
}
