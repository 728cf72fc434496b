/*
 * Builds the filter nodes and their drawing. Each wrapper constructor hands CQnCadFilterNode its
 * key, description, configurable flag, glyph and, for median and mean, the narrow frame.
 * DrawFilterGlyph paints the frame, then the glyph, then the pins, for the wrappers and the grey
 * node alike. The grey node converts its input frame in place and passes the same pointer on. The
 * colour node keeps an atomic colour: the dialog sets it, it is saved after the base record, and
 * each frame is blackened through the row kernel or, failing that, pixel by pixel.
 */
#include "FilterNodes.h"

#include "ColorChooserDlg.h"
#include "FilterRows.h"

namespace {

// Both ends are offsets from the view's top-left corner, so glyph coordinates do not depend on
// where the node sits.
void Line(CDC* pDC, const CRect& view, int x0, int y0, int x1, int y1)
{
    pDC->MoveTo(view.left + x0, view.top + y0);
    pDC->LineTo(view.left + x1, view.top + y1);
}

// A column 3 pixels wide whose height is bottom - top, measured from the view's top-left corner;
// for example, top 12 and bottom 21 give 9 pixels.
void Bar(CDC* pDC, const CRect& view, int x, int top, int bottom, COLORREF colour)
{
    pDC->FillSolidRect(view.left + x, view.top + top, 3, bottom - top, colour);
}

} // namespace

// Pins are drawn last, after the frame and glyph.
void DrawFilterGlyph(CQnCadShapedProcessor& node, CDC* pDC, const CRect& view, EFilterMark mark, bool narrow)
{
    // The shape's drawing steps are protected. Pointers to them, taken in a
    // class derived for that alone, are pointers to the base's members and
    // are called on the node as it is (casting the node to that class would
    // name an object that is not one).
    struct Steps : CQnCadShapedProcessor {
        static auto Frame() { return &Steps::DrawRectFrame; }
        static auto Pins() { return &Steps::DrawPins; }
    };
    // The narrow frame is drawn with 21 rather than 33, and two segments from (21,0) through
    // (33,12) to (21,24) close it with a point on the right.
    if (narrow) {
        (node.*Steps::Frame())(pDC, 21);
        Line(pDC, view, 21, 0, 33, 12);
        Line(pDC, view, 33, 12, 21, 24);
    } else {
        (node.*Steps::Frame())(pDC, 33);
    }
    switch (mark) {
    case EFilterMark::Window:
        // A 3 x 3 window of small squares with a cross-hair through the middle.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                pDC->Rectangle(view.left + 11 + c * 3, view.top + 7 + r * 3, view.left + 13 + c * 3,
                               view.top + 9 + r * 3);
        Line(pDC, view, 14, 5, 14, 19);
        Line(pDC, view, 10, 12, 20, 12);
        break;
    // A rising step from (11,18) up to (20,6), then out to x 31.
    case EFilterMark::Step:
        Line(pDC, view, 11, 18, 20, 18);
        Line(pDC, view, 20, 18, 20, 6);
        Line(pDC, view, 20, 6, 31, 6);
        break;
    case EFilterMark::Red:
    case EFilterMark::Green:
    case EFilterMark::Blue:
    // Three equal red, green and blue bars 9 pixels tall at x 11, 15 and 19, then an 18-pixel bar
    // at x 25 in the mark's channel colour, or grey for Plain.
    case EFilterMark::Plain: {
        Bar(pDC, view, 11, 12, 21, RGB(255, 0, 0));
        Bar(pDC, view, 15, 12, 21, RGB(0, 255, 0));
        Bar(pDC, view, 19, 12, 21, RGB(0, 0, 255));
        const COLORREF tall = mark == EFilterMark::Red     ? RGB(255, 0, 0)
                              : mark == EFilterMark::Green ? RGB(0, 255, 0)
                              : mark == EFilterMark::Blue  ? RGB(0, 0, 255)
                                                           : RGB(0x64, 0x64, 0x64);
        Bar(pDC, view, 25, 3, 21, tall);
        break;
    }
    // Bars of unequal height: red 7, green 15 and blue 11 pixels, all ending at y 21.
    case EFilterMark::Levels:
        Bar(pDC, view, 12, 14, 21, RGB(255, 0, 0));
        Bar(pDC, view, 18, 6, 21, RGB(0, 255, 0));
        Bar(pDC, view, 24, 10, 21, RGB(0, 0, 255));
        break;
    case EFilterMark::Histogram:
        // For i = 0 to 3, the upper ticks at x 11, 13, 15, 17 rise 2, 4, 6, 2 pixels from y 11,
        // and the lower ticks at x 21 to 27 rise 2, 4, 6, 8 pixels from y 21.
        for (int i = 0; i < 4; ++i) {
            Line(pDC, view, 11 + i * 2, 11, 11 + i * 2, 11 - (i % 3 + 1) * 2);
            Line(pDC, view, 21 + i * 2, 21, 21 + i * 2, 21 - (i + 1) * 2);
        }
        break;
    }
    (node.*Steps::Pins())(pDC);
}

// The arguments are key, description, configurable and mark; min and max are not configurable, so
// no processor dialog opens and only the base record is stored.
CQnCadMinFilter::CQnCadMinFilter() : CQnCadFilterNode("MinFilter", "3x3 min filter", false, EFilterMark::Window) {}
CQnCadMaxFilter::CQnCadMaxFilter() : CQnCadFilterNode("MaxFilter", "3x3 max filter", false, EFilterMark::Window) {}
// The trailing true selects the narrow, pointed frame.
CQnCadMedianFilter::CQnCadMedianFilter()
    : CQnCadFilterNode("MedianFilter", "3x3 median filter", false, EFilterMark::Window, true)
{
}
CQnCadMeanFilter::CQnCadMeanFilter()
    : CQnCadFilterNode("MeanFilter", "3x3 mean filter", false, EFilterMark::Window, true)
{
}
// Configurable, so the base constructor calls the processor's Init at creation.
CQnCadMaskFilter::CQnCadMaskFilter() : CQnCadFilterNode("MaskFilter", "3x3 mask filter", true, EFilterMark::Window) {}
CQnCadThresholdFilter::CQnCadThresholdFilter()
    : CQnCadFilterNode("ThresholdFilter", "Threshold", true, EFilterMark::Step)
{
}
CQnCadRedFilter::CQnCadRedFilter()
    : CQnCadFilterNode("RedFilter", "try to remove other colors except Red tone", true, EFilterMark::Red)
{
}
CQnCadGreenFilter::CQnCadGreenFilter()
    : CQnCadFilterNode("GreenFilter", "try to remove other colors except Green tone", true, EFilterMark::Green)
{
}
CQnCadBlueFilter::CQnCadBlueFilter()
    : CQnCadFilterNode("BlueFilter", "try to remove other colors except Blue tone", true, EFilterMark::Blue)
{
}
CQnCadHistogramEqualizeFilter::CQnCadHistogramEqualizeFilter()
    : CQnCadFilterNode("HistogramEqualize", "Perform Histogram Equalization on the Input image", true,
                       EFilterMark::Histogram)
{
}
CQnCadGammaCorrectionFilter::CQnCadGammaCorrectionFilter()
    : CQnCadFilterNode("GammaCorrection", "Perform Gamma Correction on the Input image", true, EFilterMark::Plain)
{
}
CQnCadRgbLevelFilter::CQnCadRgbLevelFilter()
    : CQnCadFilterNode("RGBLevel", "Adjusting RGB level on the input Image", true, EFilterMark::Levels)
{
}
CQnCadRgbThresholdFilter::CQnCadRgbThresholdFilter()
    : CQnCadFilterNode("RGBThreshold", "Separate RGB channel Threshold", true, EFilterMark::Levels)
{
}

// Grayscale -----------------------------------------------------------------

CQnCadGrayscaleFilter::CQnCadGrayscaleFilter()
{
    m_description = "Convert Input Image to GrayScale Image";
    LayoutFixed("GrayscaleFilter", 1);
}

// Not a CQnCadFilterNode, so it calls the shared glyph routine itself with the Plain mark and the
// wide frame.
void CQnCadGrayscaleFilter::DrawSelf(CDC* pDC) { DrawFilterGlyph(*this, pDC, m_viewRect, EFilterMark::Plain, false); }

bool CQnCadGrayscaleFilter::ProcessCode()
{
    // A null or invalid frame is left untouched but is still passed on, and the node reports
    // success.
    CDib* frame = GetDibFromInputSlot(0);
    if (frame != NULL && frame->IsValid())
        CDibImage(frame).ConvertToGrayScale();
    PassOn(frame);
    return true;
}

// Colour --------------------------------------------------------------------

CQnRgbColorFilter::CQnRgbColorFilter()
{
    // Configurable, so ConfigSelf below is reached from the properties dialog.
    Setup("ColorFilter", "Replace specify color pixel with black pixel", 1, 1);
    m_hasConfigDialog = true;
}

bool CQnRgbColorFilter::SaveSelf(CArchive& ar)
{
    CQnCadProcessor::SaveSelf(ar);
    // Written after the base record as one int; LoadSelf reads it back in the same order.
    ar << static_cast<int>(Colour());
    return true;
}

bool CQnRgbColorFilter::LoadSelf(CArchive& ar)
{
    CQnCadProcessor::LoadSelf(ar);
    int colour = 0;
    ar >> colour;
    // The int round-trips the 0x00BBGGRR value unchanged.
    SetColour(static_cast<DWORD>(colour));
    return true;
}

bool CQnRgbColorFilter::ConfigSelf()
{
    CColorChooserDlg dlg;
    if (dlg.DoModal() == IDOK)
        SetColour(static_cast<DWORD>(dlg.m_nBlue) << 16 | static_cast<DWORD>(dlg.m_nGreen) << 8 | dlg.m_nRed);
    return true;
}

bool CQnRgbColorFilter::ProcessCode()
{
    CDib* frame = GetDibFromInputSlot(0);
    if (frame != NULL && frame->IsValid()) {
        // Read once, so the whole frame uses one colour even if the GUI thread changes it
        // meanwhile.
        const DWORD colour = Colour();
        CDibImage pixels(frame);
        CDibImage::SRows rows;
        // When the frame exposes its rows, the row kernel does the work; otherwise every pixel is
        // compared exactly through GetPixel, and matches are set to 0.
        if (pixels.GetRows(rows)) {
            BlackenColourRows(rows, colour);
        } else {
            const int n = pixels.GetPixelCount();
            for (int i = 0; i < n; ++i)
                if (pixels.GetPixel(i) == colour)
                    pixels.SetPixel(i, 0);
        }
    }
    // The same frame pointer goes out on slot 0 whether or not it was valid.
    m_outputSlot.SetAt(0, frame, false);
    return true;
}
