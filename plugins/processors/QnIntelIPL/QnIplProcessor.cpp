#include "QnIplProcessor.h"
#include "qnwin/vectors.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Rows of a DIB whose pixels hold blue, green and red in their first three
// bytes (24 bits, or 32 with one byte unused), addressed in the order they
// are displayed; NULL `top` for every other layout, which goes through the
// image's own pixel accessors. The rule is qnbase's (CDibImage::GetRows),
// the one its accessors follow, so both ways see the same pixels.
struct SDibRows {
    BYTE* top = NULL;        // the row displayed first
    std::ptrdiff_t step = 0; // from one displayed row to the next
    int pixelBytes = 0;      // 3 or 4
    BYTE* bits = NULL;       // the rows as stored, the bottom one first when bottom-up
    std::ptrdiff_t rowBytes = 0;
    bool bottomUp = false;

    explicit SDibRows(const CDib* dib)
    {
        CDibImage::SRows rows;
        if (dib == NULL || !CDibImage(const_cast<CDib*>(dib)).GetRows(rows))
            return;
        top = rows.top;
        step = rows.step;
        pixelBytes = rows.bytesPerPixel;
        bits = rows.Lowest();
        rowBytes = std::abs(rows.step);
        bottomUp = dib->m_lpbi->biHeight > 0;
    }
    BYTE* Row(int y) const { return top + y * step; }
    // Rows as stored: the frame upside down when it is bottom-up.
    void UseStoredOrder()
    {
        top = bits;
        step = rowBytes;
    }
};

// Swaps the pixels of stored rows y and height - 1 - y, the padding staying
// where it is: a bottom-up frame's rows as stored then run from the top of
// the picture down. A second call gives the frame back.
// The two rows are swapped byte for byte in one loop that the compiler
// turns into vector loads and stores: through a buffer, three copies a
// row came out as string moves at a third of the speed. Its 256-bit form
// turns a 1920x1080 frame over in about 0.7 of the time of the 128-bit one.
QN_WITH_AVX2(SwapRow, (BYTE* __restrict a, BYTE* __restrict b, std::size_t bytes), (a, b, bytes), {
    for (std::size_t i = 0; i < bytes; ++i) {
        const BYTE t = a[i];
        a[i] = b[i];
        b[i] = t;
    }
})

void TurnOver(const SDibRows& rows, int width, int height)
{
    const std::size_t bytes = std::size_t(3) * std::size_t(width);
    for (int y = 0; y < height / 2; ++y)
        SwapRow(rows.bits + y * rows.rowBytes, rows.bits + (height - 1 - y) * rows.rowBytes, bytes);
}

} // namespace

CQnIplProcessor::CQnIplProcessor()
    : m_nCachedWidth(-1), m_nCachedHeight(-1), m_pSrcImage(NULL), m_pDstImage(NULL), m_bDstBlack(false),
      m_pFrameView(NULL)
{
}

CQnIplProcessor::~CQnIplProcessor() { DeallocateIplImage(); }

bool CQnIplProcessor::Init() { return true; }

bool CQnIplProcessor::SaveConfig(CArchive&) { return true; }

bool CQnIplProcessor::LoadConfig(CArchive&) { return true; }

void CQnIplProcessor::DeallocateIplImage()
{
    if (m_pSrcImage != NULL)
        iplDeallocate(m_pSrcImage, IPL_IMAGE_ALL);
    if (m_pDstImage != NULL)
        iplDeallocate(m_pDstImage, IPL_IMAGE_ALL);
    if (m_pFrameView != NULL) {
        // The pixels are the frame's.
        m_pFrameView->imageData = NULL;
        iplDeallocate(m_pFrameView, IPL_IMAGE_HEADER);
    }
    m_pSrcImage = m_pDstImage = m_pFrameView = NULL;
    m_bDstBlack = false;
    m_nCachedWidth = m_nCachedHeight = -1;
}

bool CQnIplProcessor::AllocateIplImage(int width, int height)
{
    if (m_pSrcImage != NULL && m_pDstImage != NULL && width == m_nCachedWidth && height == m_nCachedHeight)
        return true;
    DeallocateIplImage();
    // Headers only: the pixels of each image are made when a frame first
    // needs them (PairPixels). A frame read and written in place (24-bit
    // rows, an operation that works in place) needs neither, and zeroing
    // and cloning two 1080p images nobody reads made the first frame cost
    // hundreds of later ones (every fresh page faults in).
    m_pSrcImage = iplCreateImageHeader(3, 0, IPL_DEPTH_8U, "RGB", "BGR", IPL_DATA_ORDER_PIXEL, IPL_ORIGIN_TL,
                                       IPL_ALIGN_QWORD, width, height, NULL, NULL, NULL, NULL);
    if (m_pSrcImage != NULL)
        m_pDstImage = iplCloneImage(m_pSrcImage);
    if (m_pSrcImage == NULL || m_pDstImage == NULL) {
        DeallocateIplImage();
        return false;
    }
    // Rows padded to 4 bytes, as a frame's are. Without it every frame is
    // copied in.
    m_pFrameView = iplCreateImageHeader(3, 0, IPL_DEPTH_8U, "RGB", "BGR", IPL_DATA_ORDER_PIXEL, IPL_ORIGIN_TL,
                                        IPL_ALIGN_DWORD, width, height, NULL, NULL, NULL, NULL);
    m_nCachedWidth = width;
    m_nCachedHeight = height;
    return true;
}

bool CQnIplProcessor::PairPixels(bool source, bool destination)
{
    if (source && m_pSrcImage->imageData == NULL) {
        iplAllocateImage(m_pSrcImage, 0, 0);
        if (m_pSrcImage->imageData == NULL)
            return false;
    }
    if (destination && m_pDstImage->imageData == NULL) {
        iplAllocateImage(m_pDstImage, 0, 0);
        if (m_pDstImage->imageData == NULL)
            return false;
        m_bDstBlack = true;
    }
    return true;
}
void CQnIplProcessor::CopyIn(CDibImage* image)
{
    const int width = m_nCachedWidth, height = m_nCachedHeight;
    const std::ptrdiff_t widthStep = m_pSrcImage->widthStep;
    BYTE* const ipl = reinterpret_cast<BYTE*>(m_pSrcImage->imageData);
    const SDibRows rows(image->GetDib());
    for (int y = 0; y < height; ++y) {
        BYTE* out = ipl + y * widthStep;
        if (rows.top == NULL) {
            // Palettes, 16-bit and bit-field layouts: the accessors decode.
            for (int x = 0; x < width; ++x) {
                const DWORD value = image->GetPixel(x, y);
                out[3 * x] = BYTE(value >> 16);
                out[3 * x + 1] = BYTE(value >> 8);
                out[3 * x + 2] = BYTE(value);
            }
        } else if (rows.pixelBytes == 3) {
            std::memcpy(out, rows.Row(y), std::size_t(3) * std::size_t(width));
        } else {
            const BYTE* in = rows.Row(y);
            for (int x = 0; x < width; ++x) {
                out[3 * x] = in[4 * x];
                out[3 * x + 1] = in[4 * x + 1];
                out[3 * x + 2] = in[4 * x + 2];
            }
        }
    }
}

void CQnIplProcessor::CopyOut(CDibImage* image, IplImage* from, bool storedOrder, bool clearBehind)
{
    const int width = m_nCachedWidth, height = m_nCachedHeight;
    const std::ptrdiff_t widthStep = from->widthStep;
    BYTE* const ipl = reinterpret_cast<BYTE*>(from->imageData);
    SDibRows rows(image->GetDib());
    if (storedOrder)
        rows.UseStoredOrder();
    for (int y = 0; y < height; ++y) {
        BYTE* in = ipl + y * widthStep;
        if (rows.top == NULL) {
            for (int x = 0; x < width; ++x)
                image->SetPixel(x, y, DWORD(in[3 * x]) << 16 | DWORD(in[3 * x + 1]) << 8 | DWORD(in[3 * x + 2]));
        } else if (rows.pixelBytes == 3) {
            // Only the pixels: the padding at the end of each DIB row stays.
            std::memcpy(rows.Row(y), in, std::size_t(3) * std::size_t(width));
        } else {
            BYTE* out = rows.Row(y);
            for (int x = 0; x < width; ++x) {
                out[4 * x] = in[3 * x];
                out[4 * x + 1] = in[3 * x + 1];
                out[4 * x + 2] = in[3 * x + 2];
            }
        }
        // While the row is still in the cache: cheaper than clearing the
        // whole image again before the next frame.
        if (clearBehind)
            std::memset(in, 0, std::size_t(widthStep));
    }
}

bool CQnIplProcessor::ProcessImage(CDib* image)
{
    CDibImage dibImage(image);
    if (!AllocateIplImage(dibImage.Width(), std::abs(dibImage.Height())))
        return false;
    const int width = m_nCachedWidth, height = m_nCachedHeight;
    const SDibRows rows(image);
    IplImage* source = m_pSrcImage;
    bool inFrame = false, turned = false;
    const bool fills = FillsDestination();
    if (rows.pixelBytes == 3 && m_pFrameView != NULL && m_pFrameView->widthStep == rows.rowBytes) {
        // The frame's own rows, as stored: the picture upside down when the
        // frame is bottom-up, which serves the operations whose result
        // turns over with the picture. For the others the rows are turned
        // over in place first: that touches no memory but the frame's,
        // where a copy would bring a third frame's worth into the cache.
        m_pFrameView->imageData = reinterpret_cast<char*>(rows.bits);
        source = m_pFrameView;
        inFrame = true;
    }
    IplImage* destination = fills && WorksInPlace() ? source : m_pDstImage;
    // Before the frame is touched: without the memory it stays as it came.
    if (!PairPixels(!inFrame, destination == m_pDstImage))
        return false;
    if (inFrame) {
        turned = rows.bottomUp && !SameUpsideDown();
        if (turned)
            TurnOver(rows, width, height);
    } else {
        CopyIn(&dibImage);
    }
    if (destination == m_pDstImage) {
        if (!fills && !m_bDstBlack)
            iplSet(m_pDstImage, 0);
        m_bDstBlack = false;
    }
    iplSetErrStatus(IPL_StsOk);
    ProcessIplImage(source, destination);
    const bool refused = iplGetErrStatus() != IPL_StsOk;
    if (refused) {
        // The operation refused its arguments and left its destination as
        // it was: keep the frame as it came.
        iplSetErrStatus(IPL_StsOk);
        if (turned)
            TurnOver(rows, width, height);
        return true;
    }
    if (destination == m_pFrameView) {
        if (turned)
            TurnOver(rows, width, height);
        return true;
    }
    const bool clearBehind = destination == m_pDstImage && !fills;
    CopyOut(&dibImage, destination, inFrame && !turned, clearBehind);
    if (destination == m_pDstImage)
        m_bDstBlack = clearBehind;
    return true;
}
