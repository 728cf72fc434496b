/*
 * Node with two image inputs and one output that builds a keyed image: where the pin-1 pixel
 * equals the key colour that pixel is used, elsewhere the pin-0 pixel is. The result is drawn into
 * the node's picture area, kept for repaints and sent on the output pin, while both inputs are
 * freed. The key colour is an atomic read once per frame, so the config dialog can change it
 * between frames. It is saved after the base class's data, and resizing moves the pins and the
 * handle with the view.
 */
#include "QnCadDisplayOverProcessor.h"

#include "ColorChooserDlg.h"
#include "QnCadBuildInRegistry.h"
#include "QnCadDisplayFrame.h"
#include "ShareClientDC.h"
#include "qnbase.h"

#include <algorithm>
#include <cstdio>

QN_CAD_BUILDIN_CLASS("DisplayOver", CQnCadDisplayOverProcessor);

CQnCadDisplayOverProcessor::CQnCadDisplayOverProcessor()
    : m_keyColor(0) {
    Name() = "DisplayOver";
    m_description = "Display the input Image from pin 0 over the Image from pin 1. The processor "
                    "selects just a "
                    "particular color from image 0, the color can be setted by the config button";
    m_hasConfigDialog = true;
    SetNumberOfInputOutputPin(2, 1);
    m_viewRect = QnCadDisplayViewRect();
    ResizeViewRect(m_viewRect);
}

CQnCadDisplayOverProcessor::~CQnCadDisplayOverProcessor() {}

COLORREF CQnCadDisplayOverProcessor::KeyColor() const {
    return m_keyColor.load(std::memory_order_relaxed);
}

void CQnCadDisplayOverProcessor::SetKeyColor(COLORREF color) {
    // Only the red, green and blue bytes are stored; a high byte in color is dropped, so
    // 0x01FF0000 is stored as 0x00FF0000.
    m_keyColor.store(RGB(GetRValue(color), GetGValue(color), GetBValue(color)),
                     std::memory_order_relaxed);
}

bool CQnCadDisplayOverProcessor::ProcessCode() {
    CDib* a = GetDibFromInputSlot(0);
    CDib* b = GetDibFromInputSlot(1);
    CDib* result = new CDib;
    // The result covers only the overlap of the inputs: 160x120 and 320x100 give 160x100, so reads
    // from both stay inside their images.
    if (result->Create24Bits(std::min(a->Width(), b->Width()),
                             std::min(a->Height(), b->Height()))) {
        CDibImage over(result);
        CDibImage imageA(a);
        CDibImage imageB(b);
        // Read once: a colour chosen meanwhile applies from the next frame.
        const DWORD key = KeyColor();
        const int width = over.Width();
        const int height = over.Height();
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const DWORD pixelB = imageB.GetPixel(x, y);
                over.SetPixel(x, y, pixelB == key ? pixelB : imageA.GetPixel(x, y));
            }
        }
        // When Create24Bits fails, this whole block is skipped and result is still passed on as
        // created.
        if (m_pWndView == NULL) {
            fprintf(stderr, "CQnCadDisplayOverProcessor::ProcessCode() m_pWndView is NULL\n");
        } else {
            {
                // The 11-pixel inset keeps the picture inside the outline drawn by
                // QnCadDrawDisplayFrame.
                CRect picture = QnCadDisplayPictureRect(m_viewRect, 11);
                RecalcDrawingRect(picture);
                // The inner braces end the client DC right after drawing, before the frame is
                // kept.
                CShareClientDC dc(m_pWndView);
                result->Draw(&dc, picture);
            }
            // Kept so that DrawSelf can repaint the last frame between runs.
            m_shown.Keep(*result);
        }
    }
    SetDibToOutputSlot(0, result);
    // Only result goes downstream, so the two inputs end here once their pixels are read.
    delete a;
    delete b;
    return true;
}

void CQnCadDisplayOverProcessor::DrawSelf(CDC* pDC) {
    QnCadDrawDisplayFrame(pDC, m_viewRect, m_resizeHandleRect, "DisplayOver");
    m_shown.Draw(pDC, QnCadDisplayPictureRect(m_viewRect, 11));
    DrawIoPin(pDC, InputPinRect(0), 0x000000C8);
    DrawIoPin(pDC, InputPinRect(1), 0x000000C8);
    DrawIoPin(pDC, OutputPinRect(0), 0x00C80000);
}

bool CQnCadDisplayOverProcessor::SaveSelf(CArchive& ar) {
    CQnCadProcessor::SaveSelf(ar);
    // Written after the base class's data; LoadSelf reads it back in the same order.
    ar << static_cast<int>(KeyColor());
    return true;
}

bool CQnCadDisplayOverProcessor::LoadSelf(CArchive& ar) {
    CQnCadProcessor::LoadSelf(ar);
    int color = 0;
    ar >> color;
    // Passing through SetKeyColor drops any high byte on load too.
    SetKeyColor(static_cast<COLORREF>(color));
    return true;
}

bool CQnCadDisplayOverProcessor::ConfigSelf() {
    const COLORREF key = KeyColor();
    CColorChooserDlg dlg;
    dlg.m_nRed = GetRValue(key);
    dlg.m_nGreen = GetGValue(key);
    dlg.m_nBlue = GetBValue(key);
    // Cancel leaves the key as it was.
    if (dlg.DoModal() == IDOK)
        SetKeyColor(RGB(dlg.m_nRed, dlg.m_nGreen, dlg.m_nBlue));
    return true;
}

bool CQnCadDisplayOverProcessor::CanMouseResizeViewRect() {
    return true;
}

// Each pin rectangle is derived from rect, so moving or resizing keeps the pins at the view's
// corners.
void CQnCadDisplayOverProcessor::ResizeViewRect(CRect& rect) {
    m_viewRect = rect;
    CRect in0 = QnCadDisplayInputRect(rect, 0);
    CRect in1 = QnCadDisplayInputRect(rect, 1);
    CRect out = QnCadDisplayOutputRect(rect);
    SetInputPinRect(0, in0);
    SetInputPinRect(1, in1);
    SetOutputPinRect(0, out);
    m_resizeHandleRect = QnCadDisplayHandleRect(rect);
}
