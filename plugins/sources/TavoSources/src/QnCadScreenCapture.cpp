/*
 * Grabs a fixed rectangle of the screen every cycle and sends it to output slot 0 as a 24-bit DIB.
 * An image of fewer bits is redrawn into a new 24-bit image of the same size first. When nothing
 * can be grabbed, the cycle pauses and gives false. The rectangle is stored in the record and set
 * through a rectangle dialog.
 */
#include "QnCadScreenCapture.h"

#include "QnCadMovieFileReader.h"
#include "RectSettingDlg.h"
#include "qnbase.h"

CQnCadScreenCapture::CQnCadScreenCapture() : m_captureRect(0, 0, 200, 200)
{
    Name() = "ScreenCapture";
    m_description = "capture images from computer screen";
    m_hasConfigDialog = true;
    SetNumberOfInputOutputPin(0, 1);
    m_viewRect.SetRect(0, 0, 37, 28);
    CRect out(27, 5, 37, 15);
    SetOutputPinRect(0, out);
}

CQnCadScreenCapture::~CQnCadScreenCapture() {}

bool CQnCadScreenCapture::ProcessCode()
{
    CRect area = m_captureRect;
    CDib* image = new CDib;
    HDIB handle = CopyScreenToDIB(&area);
    // A handle that Create refuses is freed here, so neither it nor the empty image is left
    // behind.
    if (handle == 0 || !image->Create(handle)) {
        if (handle != 0)
            GlobalFree(handle);
        delete image;
        // Nothing to grab (no screen): do not spin while waiting for a stop.
        QnPauseUnlessStopped(this);
        // This cycle, unlike a good one, returns false.
        return false;
    }
    // Palette images are drawn into a new 24-bit DIB of the same width and height, so the output
    // always has 24 bits or more.
    if (image->m_lpbi != NULL && image->m_lpbi->biBitCount < 24) {
        CDib* full = new CDib;
        full->Create24Bits(image->Width(), image->Height());
        {
            // The inner block ends the drawing context on the new image before the old one is
            // deleted.
            CDibDC dc(NULL, full);
            image->Draw(&dc);
        }
        // Only converted images get this file name.
        full->m_fileName = "ScrCap.jpg";
        delete image;
        image = full;
    }
    SetDibToOutputSlot(0, image);
    return true;
}

void CQnCadScreenCapture::DrawSelf(CDC* pDC)
{
    const CPoint at = m_viewRect.TopLeft();
    // The glyph is four rectangles, each moved to the node's place before it is drawn.
    const CRect parts[] = {CRect(0, 0, 26, 20), CRect(2, 2, 14, 18), CRect(5, 21, 21, 24), CRect(0, 25, 26, 28)};
    for (CRect r : parts) {
        r.OffsetRect(at);
        pDC->Rectangle(&r);
    }
    DrawIoPin(pDC, OutputPinRect(0), 0x00FF0000);
}

bool CQnCadScreenCapture::SaveSelf(CArchive& ar)
{
    CQnCadProcessor::SaveSelf(ar);
    // Written in the order LoadSelf reads it.
    ar << static_cast<int>(m_captureRect.left) << static_cast<int>(m_captureRect.top)
       << static_cast<int>(m_captureRect.right) << static_cast<int>(m_captureRect.bottom);
    return true;
}

bool CQnCadScreenCapture::LoadSelf(CArchive& ar)
{
    CQnCadProcessor::LoadSelf(ar);
    int l, t, r, b;
    ar >> l >> t >> r >> b;
    m_captureRect.SetRect(l, t, r, b);
    return true;
}

bool CQnCadScreenCapture::ConfigSelf()
{
    CRectSettingDlg dlg(NULL);
    dlg.SetRect(m_captureRect);
    // Only OK changes the rectangle.
    if (dlg.DoModal() == IDOK)
        dlg.GetRect(m_captureRect);
    return true;
}
