/*
 * Gives each image node of the Ip plug-in its name and its one library call, and most of them a
 * settings dialog. Where a node has a dialog, Init opens it modeless, and SaveConfig and
 * LoadConfig hand the archive to it. For each frame the shared CQnIplProcessor::ProcessImage calls
 * ProcessIplImage with a source and a destination. The slider nodes keep one integer setting,
 * stored in m_nFrameValue before the base class runs; the other nodes read their dialog inside
 * ProcessIplImage. Every ProcessIplImage returns true, and a library refusal reaches the caller
 * through the error status.
 */
#include "QnIplProcessors.h"

#include <cstdio>
#include <cstring>

// Slider processors ------------------------------------------------------

CQnIplSliderProcessor::CQnIplSliderProcessor(const char* name, int nMin, int nMax, int start, const char* title)
    : m_nMin(nMin), m_nMax(nMax), m_nStart(start), m_strTitle(title)
{
    // Name() gives a reference, so this sets the node's name to its class key.
    Name() = name;
}

bool CQnIplSliderProcessor::Init()
{
    // Range, value and title are set before the dialog opens, so it shows them from the start.
    m_dlg.SetRange(m_nMin, m_nMax);
    m_dlg.SetValue(m_nStart);
    m_dlg.SetTitle(m_strTitle);
    // Unlike the other nodes' Init, this one fails when DoModeless gives anything but 1.
    return m_dlg.DoModeless(NULL) == 1;
}

bool CQnIplSliderProcessor::ProcessImage(CDib* image)
{
    // Whether the frame may be read in place and the operation's size come
    // from one reading: a value moved on the GUI thread between the two
    // must not pair an even box with a frame read upside down.
    m_nFrameValue = m_dlg.Value().load(std::memory_order_relaxed);
    return CQnIplProcessor::ProcessImage(image);
}

bool CQnIplSliderProcessor::SaveConfig(CArchive& ar)
{
    m_dlg.SaveConfig(ar);
    return true;
}

bool CQnIplSliderProcessor::LoadConfig(CArchive& ar)
{
    m_dlg.LoadConfig(ar);
    return true;
}

// Degrees from 0 to 360, starting at 0.
CQnIplRotate::CQnIplRotate() : CQnIplSliderProcessor("IplRotate", 0, 360, 0, "Rotation Angle:") {}

bool CQnIplRotate::ProcessIplImage(IplImage* src, IplImage* dst)
{
    // Every channel is set to 255 first, so the corners the turned picture leaves uncovered come
    // out white.
    iplSet(dst, 255);
    const double angle = Value();
    double xShift = 0, yShift = 0;
    // Turns about the frame's centre: a 640x480 frame turns about (320, 240).
    iplGetRotateShift(CachedWidth() / 2, CachedHeight() / 2, angle, &xShift, &yShift);
    iplRotate(src, dst, angle, xShift, yShift, IPL_INTER_LINEAR);
    return true;
}

CQnIplZoom::CQnIplZoom() : CQnIplSliderProcessor("IplZoom", 1, 10, 1, "Zoom Value:") {}

bool CQnIplZoom::ProcessIplImage(IplImage* src, IplImage* dst)
{
    const int v = Value();
    // Scales by v/1 both ways: v = 3 makes the picture three times larger, and v = 1 keeps its
    // size.
    iplZoom(src, dst, v, 1, v, 1, IPL_INTER_LINEAR);
    return true;
}

CQnIplBlur::CQnIplBlur() : CQnIplSliderProcessor("IplBlur", 1, 10, 1, "Blur Size:") {}

bool CQnIplBlur::ProcessIplImage(IplImage* src, IplImage* dst)
{
    const int v = Value();
    // A v x v box anchored at v/2: v = 5 anchors at 2, the middle of 0 to 4, but an even v has no
    // middle, so v = 4 anchors at 2 of 0 to 3.
    iplBlur(src, dst, v, v, v / 2, v / 2);
    return true;
}

CQnIplMedianFilter::CQnIplMedianFilter() : CQnIplSliderProcessor("IplMedianFilter", 1, 10, 1, "MedianFilter Size:") {}

bool CQnIplMedianFilter::ProcessIplImage(IplImage* src, IplImage* dst)
{
    const int v = Value();
    // Same box and anchor as IplBlur.
    iplMedianFilter(src, dst, v, v, v / 2, v / 2);
    return true;
}

CQnIplMaxFilter::CQnIplMaxFilter() : CQnIplSliderProcessor("IplMaxFilter", 1, 10, 1, "MaxFilter Size:") {}

bool CQnIplMaxFilter::ProcessIplImage(IplImage* src, IplImage* dst)
{
    const int v = Value();
    iplMaxFilter(src, dst, v, v, v / 2, v / 2);
    return true;
}

CQnIplMinFilter::CQnIplMinFilter() : CQnIplSliderProcessor("IplMinFilter", 1, 10, 1, "MinFilter Size:") {}

bool CQnIplMinFilter::ProcessIplImage(IplImage* src, IplImage* dst)
{
    const int v = Value();
    iplMinFilter(src, dst, v, v, v / 2, v / 2);
    return true;
}

// Morphology --------------------------------------------------------------

CQnIplMorphological::CQnIplMorphological() : CQnIplSliderProcessor("IplMorphological", 1, 10, 1, "") {}

// Every morphology node shares the range 1 to 10, starting at 1; only the name and the title
// differ.
CQnIplMorphological::CQnIplMorphological(const char* name, const char* title)
    : CQnIplSliderProcessor(name, 1, 10, 1, title)
{
}

// The base node does nothing and leaves the destination as the caller prepared it.
bool CQnIplMorphological::ProcessIplImage(IplImage*, IplImage*) { return true; }

CQnIplErode::CQnIplErode() : CQnIplMorphological("IplErode", "Erode Iteration Size:") {}

bool CQnIplErode::ProcessIplImage(IplImage* src, IplImage* dst)
{
    // Value() is passed as the number of passes: 3 erodes three times.
    iplErode(src, dst, Value());
    return true;
}

CQnIplDilate::CQnIplDilate() : CQnIplMorphological("IplDilate", "Dilate Iteration Size:") {}

bool CQnIplDilate::ProcessIplImage(IplImage* src, IplImage* dst)
{
    iplDilate(src, dst, Value());
    return true;
}

CQnIplOpen::CQnIplOpen() : CQnIplMorphological("IplOpen", "Open Iteration Size:") {}

bool CQnIplOpen::ProcessIplImage(IplImage* src, IplImage* dst)
{
    iplOpen(src, dst, Value());
    return true;
}

CQnIplClose::CQnIplClose() : CQnIplMorphological("IplClose", "Close Iteration Size:") {}

bool CQnIplClose::ProcessIplImage(IplImage* src, IplImage* dst)
{
    iplClose(src, dst, Value());
    return true;
}

// Shear ---------------------------------------------------------------------

CQnIplShear::CQnIplShear() { Name() = "IplShear"; }

bool CQnIplShear::Init()
{
    // Four numbers, matching the parameter count set next and the four fields ProcessIplImage
    // reads.
    m_dlg.BufferValue() = "0.2 0.1 0.0 0.0";
    m_dlg.SetNumberOfParameter(4);
    m_dlg.SetInfoText("Enter shear parameters\nxShear yShear xShift yShift");
    m_dlg.SetTitle("Shear Control Parameters");
    // The dialog's result is not checked; Init always succeeds.
    m_dlg.DoModeless(NULL);
    return true;
}

bool CQnIplShear::SaveConfig(CArchive& ar)
{
    m_dlg.SaveConfig(ar);
    return true;
}

bool CQnIplShear::LoadConfig(CArchive& ar)
{
    m_dlg.LoadConfig(ar);
    return true;
}

bool CQnIplShear::ProcessIplImage(IplImage* src, IplImage* dst)
{
    // Read on every frame, so an edit applies from the next frame on.
    const CString text = m_dlg.GetBufferValue();
    float value[4] = {0, 0, 0, 0};
    // sscanf stops at the first field it cannot read, and the rest keep their zeros: '0.5 x' gives
    // 0.5, 0, 0, 0.
    std::sscanf((LPCTSTR)text, "%f%f%f%f", &value[0], &value[1], &value[2], &value[3]);
    // The values go in the order the info text names them: xShear, yShear, xShift, yShift.
    iplShear(src, dst, value[0], value[1], value[2], value[3], IPL_INTER_LINEAR);
    return true;
}

// Fixed filters -------------------------------------------------------------

CQnIplFixedFilters::CQnIplFixedFilters() { Name() = "IplFixedFilters"; }

bool CQnIplFixedFilters::Init()
{
    m_dlg.DoModeless(NULL);
    return true;
}

bool CQnIplFixedFilters::SaveConfig(CArchive& ar)
{
    m_dlg.SaveConfig(ar);
    return true;
}

bool CQnIplFixedFilters::LoadConfig(CArchive& ar)
{
    m_dlg.LoadConfig(ar);
    return true;
}

bool CQnIplFixedFilters::ProcessIplImage(IplImage* src, IplImage* dst)
{
    // The selection index is used as the IplFilter value itself.
    iplFixedFilter(src, dst, static_cast<IplFilter>(m_dlg.CurrentSelected()));
    return true;
}

// Convolution ---------------------------------------------------------------

CQnIplConvolution::CQnIplConvolution() { Name() = "IplConvolution"; }

bool CQnIplConvolution::Init()
{
    m_dlg.DoModeless(NULL);
    return true;
}

bool CQnIplConvolution::SaveConfig(CArchive& ar)
{
    m_dlg.SaveConfig(ar);
    return true;
}

bool CQnIplConvolution::LoadConfig(CArchive& ar)
{
    m_dlg.LoadConfig(ar);
    return true;
}

bool CQnIplConvolution::ProcessIplImage(IplImage* src, IplImage* dst)
{
    // The snapshot keeps this frame's kernel alive while Apply swaps in a
    // new one.
    const std::shared_ptr<IplConvKernel> kernel = m_dlg.GetKernel();
    if (!kernel) {
        // No kernel yet: the picture goes on as it came rather than black.
        // By rows: the source may be the frame's, padded otherwise.
        for (int y = 0; y < src->height; ++y)
            std::memcpy(dst->imageData + std::ptrdiff_t(y) * dst->widthStep,
                        src->imageData + std::ptrdiff_t(y) * src->widthStep, std::size_t(3) * std::size_t(src->width));
        return true;
    }
    // iplConvolve2D takes an array of kernels; here it holds just the snapshot.
    IplConvKernel* kernels[1] = {kernel.get()};
    iplConvolve2D(src, dst, kernels, 1, IPL_SUM);
    return true;
}

// Transforms ----------------------------------------------------------------

CQnIplRealForwardFft2D::CQnIplRealForwardFft2D() { Name() = "IplRealForwardFft2D"; }

bool CQnIplRealForwardFft2D::ProcessIplImage(IplImage* src, IplImage* dst)
{
    // The same call serves both FFT nodes; only the direction flag differs.
    iplRealFft2D(src, dst, IPL_FFT_Forw);
    return true;
}

CQnIplRealInverseFft2D::CQnIplRealInverseFft2D() { Name() = "IplRealInverseFft2D"; }

bool CQnIplRealInverseFft2D::ProcessIplImage(IplImage* src, IplImage* dst)
{
    iplRealFft2D(src, dst, IPL_FFT_Inv);
    return true;
}

CQnIplForwardDCT2D::CQnIplForwardDCT2D() { Name() = "IplForwardDCT2D"; }

bool CQnIplForwardDCT2D::ProcessIplImage(IplImage* src, IplImage* dst)
{
    iplDCT2D(src, dst, IPL_DCT_Forward);
    return true;
}

CQnIplInverseDCT2D::CQnIplInverseDCT2D() { Name() = "IplInverseDCT2D"; }

bool CQnIplInverseDCT2D::ProcessIplImage(IplImage* src, IplImage* dst)
{
    iplDCT2D(src, dst, IPL_DCT_Inverse);
    return true;
}

// Grey to colour --------------------------------------------------------------

CQnIplGrayScale2Color::CQnIplGrayScale2Color() : m_pGrayImage(NULL) { Name() = "IplGrayScaleToColor"; }

// Frees the header and the pixels of the grey buffer, which lives across frames.
CQnIplGrayScale2Color::~CQnIplGrayScale2Color()
{
    if (m_pGrayImage != NULL)
        iplDeallocate(m_pGrayImage, IPL_IMAGE_ALL);
}

bool CQnIplGrayScale2Color::Init()
{
    m_dlg.SetTitle("GrayScale2Color");
    m_dlg.DoModeless(NULL);
    return true;
}

bool CQnIplGrayScale2Color::SaveConfig(CArchive& ar)
{
    m_dlg.SaveConfig(ar);
    return true;
}

bool CQnIplGrayScale2Color::LoadConfig(CArchive& ar)
{
    m_dlg.LoadConfig(ar);
    return true;
}

bool CQnIplGrayScale2Color::ProcessIplImage(IplImage* src, IplImage* dst)
{
    // The grey buffer is remade only when the cached frame size changes; otherwise it is kept
    // across frames.
    if (m_pGrayImage == NULL || m_pGrayImage->width != CachedWidth() || m_pGrayImage->height != CachedHeight()) {
        if (m_pGrayImage != NULL)
            iplDeallocate(m_pGrayImage, IPL_IMAGE_ALL);
        m_pGrayImage = iplCreateImageHeader(1, 0, IPL_DEPTH_8U, "Gray", "G", IPL_DATA_ORDER_PIXEL, IPL_ORIGIN_TL,
                                            IPL_ALIGN_QWORD, CachedWidth(), CachedHeight(), NULL, NULL, NULL, NULL);
        // Without a header the frame is skipped: it returns true with the destination untouched.
        if (m_pGrayImage == NULL)
            return true;
        iplAllocateImage(m_pGrayImage, 0, 0);
    }
    // The picture goes through one grey channel and back, taking its colour from the dialog's r, g
    // and b.
    iplColorToGray(src, m_pGrayImage);
    int r = 0, g = 0, b = 0;
    m_dlg.ReadRgb(r, g, b);
    // Each level is scaled by 1/255: 255 gives 1.0 and 51 gives 0.2.
    iplGrayToColor(m_pGrayImage, dst, r / 255.0f, g / 255.0f, b / 255.0f);
    return true;
}

// Colour twist ----------------------------------------------------------------

CQnIplColorTwist::CQnIplColorTwist() { Name() = "IplColorTwist"; }

bool CQnIplColorTwist::Init()
{
    m_dlg.DoModeless(NULL);
    return true;
}

bool CQnIplColorTwist::SaveConfig(CArchive& ar)
{
    m_dlg.SaveConfig(ar);
    return true;
}

bool CQnIplColorTwist::LoadConfig(CArchive& ar)
{
    m_dlg.LoadConfig(ar);
    return true;
}

bool CQnIplColorTwist::ProcessIplImage(IplImage* src, IplImage* dst)
{
    // A copy of the dialog's twist, taken for this frame, goes to the call by address.
    IplColorTwist twist = m_dlg.GetColorTwist();
    iplApplyColorTwist(src, dst, &twist, m_dlg.Offset());
    return true;
}
