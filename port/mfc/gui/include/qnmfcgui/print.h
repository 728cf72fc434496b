// Printing through Qt's print support.
//
// CView::OnFilePrint (ID_FILE_PRINT) runs the framework's job:
// OnPreparePrinting (which calls DoPreparePrinting), OnBeginPrinting, then
// per page OnPrepareDC and OnPrint (default: OnDraw), and OnEndPrinting.
// The printer DC is one of the layer's DCs drawing into a page-sized
// surface at 150 dots per inch (A4), so the same rasteriser draws screen and
// paper; GetDeviceCaps gives HORZRES/VERTRES (the page in dots) and
// LOGPIXELSX/Y (150). Each finished page goes to the printer as an image.
//
// DoPreparePrinting asks the print dialog, then prints to the default
// device, a PDF file named after the document, asking first whether to
// replace a file already under that name; when an output file is set with
// QnSetPrintOutputFile the dialog is skipped and the job becomes a PDF file
// there (tests and "print to file"). GUI thread only.
//
// Print preview (ID_FILE_PRINT_PREVIEW, CView::OnFilePrintPreview) runs the
// same job with m_bPreview set, without the print dialog, into Qt's print
// preview dialog; printing from there prints the previewed pages.
#pragma once

#include "qnmfcgui/dc.h"

#include <functional>

#ifndef DT_RASPRINTER
#define DT_RASPRINTER 2
#endif

struct CPrintInfo {
    CPrintInfo() = default;
    BOOL m_bDirect = FALSE;
    BOOL m_bPreview = FALSE;
    BOOL m_bContinuePrinting = TRUE;
    UINT m_nCurPage = 1;
    UINT m_nNumPreviewPages = 1;
    LPVOID m_lpUserData = nullptr;
    CRect m_rectDraw;
    CString m_strPageDesc;

    void SetMinPage(UINT nMinPage) { m_nMinPage = nMinPage; }
    void SetMaxPage(UINT nMaxPage) { m_nMaxPage = nMaxPage; }
    UINT GetMinPage() const { return m_nMinPage; }
    // 0xFFFF: unknown; the job then stops after the page whose
    // OnPrepareDC clears m_bContinuePrinting (the default stops after one).
    UINT GetMaxPage() const { return m_nMaxPage; }
    UINT GetFromPage() const { return m_nMinPage; }
    UINT GetToPage() const { return m_nMaxPage; }

    // Where the job goes: a PDF file when not empty.
    CString m_strOutputFile;

private:
    UINT m_nMinPage = 1;
    UINT m_nMaxPage = 0xFFFF;
};

// The PDF file the next print jobs write instead of asking for a printer
// (null or empty: ask again).
AFX_EXT_CLASS void QnSetPrintOutputFile(LPCTSTR lpszPath);

// Runs a job for a view as ID_FILE_PRINT does; returns the pages printed
// (0 when cancelled or failed).
class CView;
AFX_EXT_CLASS int QnPrintView(CView* pView);

// Tests: while set, print preview shows no dialog: the pages are rendered
// into Qt's preview as the dialog would, and the hook gets their number.
// An empty function removes it.
typedef std::function<void(int nPages)> QnPrintPreviewHook;
AFX_EXT_CLASS void QnSetPrintPreviewHook(QnPrintPreviewHook hook);
// Runs print preview for a view as ID_FILE_PRINT_PREVIEW does; returns the
// pages previewed (0 when OnPreparePrinting refused).
AFX_EXT_CLASS int QnPrintPreviewView(CView* pView);
