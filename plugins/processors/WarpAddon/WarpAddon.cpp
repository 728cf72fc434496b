// WarpAddon: the SIp function "Rotate" (group "Geometry") with its angle
// slider, the rotation QnCore's built-in rotate processor links to, and a
// histogram equalisation. Image work is done by the image-library layer on
// library images made from the qnbase image.
#include "SIpFunction.h"
#include "SliderController.h"
#include "qnmfcgui/exiting.h"
#include "qnbase.h"
#include "qnipl.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#define WARP_EXPORT extern "C" __attribute__((visibility("default")))

WARP_EXPORT int InitRotate();
WARP_EXPORT int Rotate(CDibImage* image, CStdioEdit* console);

namespace {

// Library-wide state, made at load and freed at unload.
SIpFunction g_rotateRecord;
bool g_firstInit = true;

// The angle slider. Its window goes with the library when the library is
// unloaded during the run, on the GUI thread that made it. At process exit
// (the GUI layer's own statics may already be gone) it is left to the
// process's end rather than destroyed blind.
class CSliderHolder {
public:
    CSliderController* slider = new CSliderController;
    ~CSliderHolder()
    {
        if (slider->GetSafeHwnd() == NULL) {
            delete slider;
            return;
        }
        if (QnGuiExiting() || !QnIsGuiThread())
            return;
        slider->DestroyWindow();
        delete slider;
    }
};
CSliderHolder g_holder;
CSliderController& g_slider = *g_holder.slider;

IplImage* NewHeader(int width, int height)
{
    return iplCreateImageHeader(3, 0, IPL_DEPTH_8U, "RGB", "BGR", IPL_DATA_ORDER_PIXEL, IPL_ORIGIN_TL,
                                IPL_ALIGN_QWORD, width, height, NULL, NULL, NULL, NULL);
}

// Every pixel of the image from the destination, then both images freed.
// Row 0 (the top row, as CDibImage counts rows) of an uncompressed 24- or
// 32-bit DIB whose rows all lie inside its block, with the step to the next
// row; null for any other image.
BYTE* TopRow(CDib* dib, std::ptrdiff_t& step, int& bytesPerPixel)
{
    if (dib == NULL || dib->m_lpbi == NULL)
        return NULL;
    const BITMAPINFOHEADER* h = dib->m_lpbi;
    if (h->biSize < sizeof(BITMAPINFOHEADER) || h->biCompression != BI_RGB || (h->biBitCount != 24 && h->biBitCount != 32) ||
        h->biWidth <= 0 || h->biHeight == 0 || h->biHeight == INT_MIN)
        return NULL;
    const std::int64_t bytes = static_cast<std::int64_t>(GlobalSize(dib->m_hDib));
    const std::int64_t rowBytes = (static_cast<std::int64_t>(h->biWidth) * h->biBitCount + 31) / 32 * 4;
    const std::int64_t height = h->biHeight < 0 ? -static_cast<std::int64_t>(h->biHeight) : h->biHeight;
    const std::int64_t start = static_cast<std::int64_t>(h->biSize) + PaletteSize(h);
    if (start > bytes || rowBytes * height > bytes - start)
        return NULL;
    BYTE* bits = reinterpret_cast<BYTE*>(dib->m_lpbi) + start;
    bytesPerPixel = h->biBitCount / 8;
    if (h->biHeight < 0) {
        step = static_cast<std::ptrdiff_t>(rowBytes);
        return bits;
    }
    step = -static_cast<std::ptrdiff_t>(rowBytes);
    return bits + (height - 1) * rowBytes;
}

void CopyBack(CDibImage* image, IplImage* dst)
{
    const int width = image->Width(), height = std::abs(image->Height());
    // Library row y into image row y, channel bytes only (a 32-bit pixel's
    // fourth byte stays), as the pixel by pixel copy below does.
    std::ptrdiff_t step = 0;
    int bpp = 0;
    BYTE* top = TopRow(image->GetDib(), step, bpp);
    if (top != NULL && dst->nChannels == 3 && dst->depth == IPL_DEPTH_8U && dst->imageData != NULL &&
        dst->width == width && dst->height == height && dst->widthStep >= width * 3) {
        for (int y = 0; y < height; ++y) {
            const BYTE* from = reinterpret_cast<const BYTE*>(dst->imageData) + static_cast<std::ptrdiff_t>(y) * dst->widthStep;
            BYTE* to = top + y * step;
            if (bpp == 3) {
                std::memcpy(to, from, static_cast<size_t>(width) * 3);
            } else {
                for (int x = 0; x < width; ++x)
                    std::memcpy(to + 4 * x, from + 3 * x, 3);
            }
        }
        return;
    }
    BYTE pixel[3] = {};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            iplGetPixel(dst, x, y, pixel);
            image->SetPixel(x, y, DWORD(pixel[0]) << 16 | DWORD(pixel[1]) << 8 | DWORD(pixel[2]));
        }
}

void RotateAboutRoi(CDibImage* image, IplImage* src, IplImage* dst, double angle)
{
    const CRect roi = image->GetROI();
    const int xc = (roi.left + roi.right) / 2, yc = (roi.top + roi.bottom) / 2;
    double xShift = 0, yShift = 0;
    iplGetRotateShift(xc, yc, angle, &xShift, &yShift);
    iplRotate(src, dst, angle, xShift, yShift, IPL_INTER_LINEAR);
}

bool HasPixels(CDibImage* image)
{
    return image != NULL && image->GetDib() != NULL && image->GetDib()->m_lpbi != NULL && image->Width() > 0 &&
           image->Height() != 0;
}

} // namespace

WARP_EXPORT int GetSIpFunctionsInfo(SIpFunction* buffer)
{
    if (buffer == NULL)
        return 1;
    g_rotateRecord.Set("Rotate", "Geometry", Rotate, InitRotate);
    *buffer = g_rotateRecord;
    return 1;
}

// Writes nothing, so the caller keeps the text it passed.
WARP_EXPORT void GetCopyRightInfo(CString*) {}

WARP_EXPORT int InitRotate()
{
    // The range first: the slider refuses a value outside its range, and
    // 180 lies outside the default one.
    g_slider.SetRange(0, 360);
    if (g_firstInit) {
        g_slider.SetValue(180);
        g_firstInit = false;
    }
    g_slider.SetTitle("AngleValue::");
    const bool hadWindow = g_slider.GetSafeHwnd() != NULL;
    g_slider.DoModeless(NULL);
    if (!hadWindow && g_slider.GetSafeHwnd() != NULL)
        QnGuiMarkExitFromHere(); // so the holder knows exit from unload
    return 1;
}

WARP_EXPORT int Rotate(CDibImage* image, CStdioEdit*)
{
    if (!HasPixels(image))
        return 1;
    const int width = image->Width(), height = std::abs(image->Height());
    IplImage* src = NewHeader(width, height);
    IplImage* dst = NewHeader(width, height);
    if (src != NULL && dst != NULL) {
        iplConvertFromDIBSep(image->GetDib()->m_lpbi, FindDIBBits(image->GetDib()->m_lpbi), src);
        iplAllocateImage(dst, 1, 255);
        iplSet(dst, 255);
        if (src->imageData != NULL && dst->imageData != NULL) {
            RotateAboutRoi(image, src, dst, double(g_slider.Value().load(std::memory_order_relaxed)));
            CopyBack(image, dst);
        }
    }
    if (src != NULL)
        iplDeallocate(src, IPL_IMAGE_ALL);
    if (dst != NULL)
        iplDeallocate(dst, IPL_IMAGE_ALL);
    return 1;
}

WARP_EXPORT int RotateWithAngle(CDibImage* image, double angle)
{
    if (!HasPixels(image))
        return 1;
    BOOL cloned = FALSE;
    IplImage* src = iplTranslateDIB(image->GetDib()->m_lpbi, &cloned);
    if (src == NULL)
        return 1;
    IplImage* dst = iplCloneImage(src);
    if (dst != NULL) {
        iplSet(dst, 0);
        RotateAboutRoi(image, src, dst, angle);
        CopyBack(image, dst);
        iplDeallocate(dst, IPL_IMAGE_ALL);
    }
    iplDeallocate(src, cloned ? IPL_IMAGE_ALL : IPL_IMAGE_HEADER);
    return 1;
}

WARP_EXPORT int HistogramCorrection(CDibImage* image)
{
    if (!HasPixels(image))
        return 1;
    const int width = image->Width(), height = std::abs(image->Height());
    IplImage* src = NewHeader(width, height);
    IplImage* dst = NewHeader(width, height);
    IplLUT tables[3];
    IplLUT* luts[3];
    for (int c = 0; c < 3; ++c) {
        tables[c] = IplLUT{257, NULL, NULL, NULL, 0};
        luts[c] = &tables[c];
    }
    if (src != NULL && dst != NULL) {
        iplConvertFromDIBSep(image->GetDib()->m_lpbi, FindDIBBits(image->GetDib()->m_lpbi), src);
        iplAllocateImage(dst, 1, 255);
        iplComputeHisto(src, luts);
        iplHistoEqualize(src, dst, luts);
        if (iplGetErrStatus() != IPL_StsOk)
            std::fprintf(stderr, "There is error at HistogramCorrection()\n");
        CopyBack(image, dst);
    }
    if (src != NULL)
        iplDeallocate(src, IPL_IMAGE_ALL);
    if (dst != NULL)
        iplDeallocate(dst, IPL_IMAGE_ALL);
    for (IplLUT& t : tables) {
        std::free(t.key);
        std::free(t.value);
    }
    return 1;
}

WARP_EXPORT int InitShear() { return 1; }

WARP_EXPORT int Shear()
{
    std::fprintf(stderr, "dummy function\n");
    return 1;
}

// For the tests: the shared angle slider.
WARP_EXPORT CSliderController* WarpAddonSlider() { return &g_slider; }
