/*
 * Five built-in 3x3 neighbourhood filters (convolution, mean, median, minimum and maximum) each
 * rewrite a frame in place through ProcessImage. Each first asks QnGetPixelRows for row access
 * and, when that succeeds, hands the rows to a shared row routine. Otherwise it falls back to
 * Filter3x3, which copies the frame into the processor's m_source plane, runs a per-pixel rule
 * that reads only m_source, and writes m_result back. Rules treat the three 8-bit channels
 * separately and repack them with channel c at bits 8c.
 */
#include "QnNeighbourhoodProcessors.h"

#include "QnBuildInSupport.h"
#include "QnIpBuildInRegistry.h"
#include "QnPixelRows.h"

#include <algorithm>
#include <cstdint>

// Each line ties a processor name to its class; the constructors below set the same strings
// through Name().
QN_IP_BUILDIN_CLASS("Convolution", CQnConvolutionProcessor);
QN_IP_BUILDIN_CLASS("Mean", CQnMeanProcessor);
QN_IP_BUILDIN_CLASS("Median", CQnMedianProcessor);
QN_IP_BUILDIN_CLASS("Min", CQnMinProcessor);
QN_IP_BUILDIN_CLASS("Max", CQnMaxProcessor);

namespace {

using qnbuiltin::Channel;

// Pins a 64-bit sum into the 0..255 range of one channel: -40 gives 0, 300 gives 255, 128 stays
// 128.
inline int Clamp(std::int64_t v) { return v < 0 ? 0 : (v > 255 ? 255 : static_cast<int>(v)); }

// Source plane from the frame, a fresh result plane, rule(x, y) on every
// inner pixel, the result plane back into the frame.
template <class Rule>
void Filter3x3(CDib* image, CRgbImage& source, CRgbImage& result, Rule rule)
{
    // A null or invalid frame is left untouched, and no plane is created for it.
    if (image == NULL || !image->IsValid())
        return;
    CDibImage pixels(image);
    source.Create(&pixels);
    // The rule reads source and writes result, so every pixel sees its neighbours' original
    // values, never ones already filtered in this pass.
    result.Create(pixels.Width(), pixels.Height());
    const int w = pixels.Width();
    const int h = pixels.Height();
    if (source.GetBuffer() != NULL && result.GetBuffer() != NULL) {
        // Only pixels with all eight neighbours inside the frame get a rule value; the outermost
        // row and column on each side get none, and a frame under three pixels wide or high gets
        // no rule calls at all.
        for (int y = 1; y < h - 1; ++y)
            for (int x = 1; x < w - 1; ++x)
                result.SetPixel(x, y, rule(x, y));
    }
    result.UpdateDib(&pixels);
}

// The nine values of one channel around (x, y), row by row from y - 1.
inline void Window(const CRgbImage& plane, int x, int y, int shift, unsigned char* window)
{
    // k runs 0..8 in reading order, so window[4] is always the centre pixel (x, y).
    int k = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            window[k++] = static_cast<unsigned char>(Channel(plane.GetPixel(x + dx, y + dy), shift));
}

} // namespace

CQnConvolutionProcessor::CQnConvolutionProcessor() : m_nDivisor(1)
{
    // The starting mask is nine ones with divisor 1, so each channel becomes the clamped plain sum
    // of its window: nine 20s give 180, nine 100s give 900 and then 255.
    std::fill(m_anMask, m_anMask + 9, 1);
    Name() = "Convolution";
}

CQnConvolutionProcessor::~CQnConvolutionProcessor() {}

// mask must point at nine ints in row order. An open editor gets the new values too, because
// ProcessImage reloads m_anMask and m_nDivisor from the editor on every frame.
void CQnConvolutionProcessor::SetMask(int* const mask, int divisor)
{
    std::copy(mask, mask + 9, m_anMask);
    m_nDivisor = divisor;
    if (m_maskEditor.GetSafeHwnd() != NULL)
        m_maskEditor.SetCurMaskData(m_anMask, m_nDivisor, 5);
}

bool CQnConvolutionProcessor::Init()
{
    // Fails when the modeless editor cannot be opened; otherwise the editor starts from the
    // current mask and divisor.
    if (m_maskEditor.DoModeless(NULL) == 0)
        return false;
    m_maskEditor.SetCurMaskData(m_anMask, m_nDivisor, 5);
    return true;
}

bool CQnConvolutionProcessor::ProcessImage(CDib* image)
{
    int strength = 5;
    // The editor's mask, divisor and strength overwrite the members on each frame, so an edit
    // takes effect on the next frame.
    m_maskEditor.GetCurMaskData(m_anMask, &m_nDivisor, &strength);
    const int* mask = m_anMask;
    const int divisor = m_nDivisor;
    QnPixelRows rows;
    if (QnGetPixelRows(image, rows)) {
        QnRowsConvolve3x3(rows, mask, divisor, strength);
        return true;
    }
    // Sums in 64 bits: masks and strengths from files may be large enough
    // to overflow 32-bit sums.
    Filter3x3(image, m_source, m_result, [&](int x, int y) {
        int out[3];
        for (int c = 0; c < 3; ++c) {
            const int shift = 8 * c;
            std::int64_t sum = 0;
            int k = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    sum += static_cast<std::int64_t>(mask[k++]) * Channel(m_source.GetPixel(x + dx, y + dy), shift);
            // A divisor of 0 or 1 leaves the sum undivided, so a zero divisor never divides.
            if (divisor != 0 && divisor != 1)
                sum /= divisor;
            // Strength 10 keeps the full filtered value; any other strength blends it with the
            // original centre in tenths. Example: centre 100, filtered 200, strength 5 gives 100 +
            // 100 * 5 / 10 = 150, while strength 0 keeps 100.
            if (strength != 10) {
                const std::int64_t centre = Channel(m_source.GetPixel(x, y), shift);
                sum = centre + (sum - centre) * strength / 10;
            }
            out[c] = Clamp(sum);
        }
        // Repacks the three channels with channel 0 in the low byte, the same layout Channel read
        // them from.
        return static_cast<DWORD>(out[2] * 65536 + out[1] * 256 + out[0]);
    });
    return true;
}

bool CQnConvolutionProcessor::SaveConfig(CArchive& ar)
{
    m_maskEditor.SaveConfig(ar);
    return true;
}

bool CQnConvolutionProcessor::LoadConfig(CArchive& ar)
{
    m_maskEditor.LoadConfig(ar);
    return true;
}

CQnMeanProcessor::CQnMeanProcessor() { Name() = "Mean"; }

CQnMeanProcessor::~CQnMeanProcessor() {}

bool CQnMeanProcessor::Init() { return true; }

bool CQnMeanProcessor::ProcessImage(CDib* image)
{
    QnPixelRows rows;
    if (QnGetPixelRows(image, rows)) {
        QnRowsRank3x3(rows, QnRank3x3::Mean);
        return true;
    }
    Filter3x3(image, m_source, m_result, [&](int x, int y) {
        int out[3];
        unsigned char window[9];
        for (int c = 0; c < 3; ++c) {
            Window(m_source, x, y, 8 * c, window);
            int sum = 0;
            for (unsigned char v : window)
                sum += v;
            // Nine values sum to at most 2295, and the integer division truncates: a window
            // holding 10 through 18 sums to 126 and gives 14.
            out[c] = sum / 9;
        }
        return static_cast<DWORD>(out[2] * 65536 + out[1] * 256 + out[0]);
    });
    return true;
}

// m_abWindow is scratch for one channel's nine values, refilled for each channel of each pixel.
CQnMedianProcessor::CQnMedianProcessor() : m_abWindow() { Name() = "Median"; }

CQnMedianProcessor::~CQnMedianProcessor() {}

bool CQnMedianProcessor::Init() { return true; }

void CQnMedianProcessor::Sort() { std::sort(m_abWindow, m_abWindow + 9); }

bool CQnMedianProcessor::ProcessImage(CDib* image)
{
    QnPixelRows rows;
    if (QnGetPixelRows(image, rows)) {
        QnRowsRank3x3(rows, QnRank3x3::Median);
        return true;
    }
    Filter3x3(image, m_source, m_result, [&](int x, int y) {
        int out[3];
        for (int c = 0; c < 3; ++c) {
            Window(m_source, x, y, 8 * c, m_abWindow);
            Sort();
            // After the ascending sort, index 4 is the fifth of nine values, the median: 3, 9, 1,
            // 7, 5, 2, 8, 6, 4 gives 5.
            out[c] = m_abWindow[4];
        }
        return static_cast<DWORD>(out[2] * 65536 + out[1] * 256 + out[0]);
    });
    return true;
}

CQnMinProcessor::CQnMinProcessor() : m_abWindow() { Name() = "Min"; }

CQnMinProcessor::~CQnMinProcessor() {}

bool CQnMinProcessor::Init() { return true; }

unsigned char CQnMinProcessor::FindMin()
{
    // Starts at the highest channel value, so each window value can only lower it.
    unsigned char m = 255;
    for (unsigned char v : m_abWindow)
        m = v < m ? v : m;
    return m;
}

bool CQnMinProcessor::ProcessImage(CDib* image)
{
    QnPixelRows rows;
    if (QnGetPixelRows(image, rows)) {
        QnRowsRank3x3(rows, QnRank3x3::Min);
        return true;
    }
    Filter3x3(image, m_source, m_result, [&](int x, int y) {
        int out[3];
        for (int c = 0; c < 3; ++c) {
            Window(m_source, x, y, 8 * c, m_abWindow);
            out[c] = FindMin();
        }
        return static_cast<DWORD>(out[2] * 65536 + out[1] * 256 + out[0]);
    });
    return true;
}

CQnMaxProcessor::CQnMaxProcessor() : m_abWindow() { Name() = "Max"; }

CQnMaxProcessor::~CQnMaxProcessor() {}

bool CQnMaxProcessor::Init() { return true; }

unsigned char CQnMaxProcessor::FindMax()
{
    // Starts at the lowest channel value, so each window value can only raise it.
    unsigned char m = 0;
    for (unsigned char v : m_abWindow)
        m = v > m ? v : m;
    return m;
}

bool CQnMaxProcessor::ProcessImage(CDib* image)
{
    QnPixelRows rows;
    if (QnGetPixelRows(image, rows)) {
        QnRowsRank3x3(rows, QnRank3x3::Max);
        return true;
    }
    Filter3x3(image, m_source, m_result, [&](int x, int y) {
        int out[3];
        for (int c = 0; c < 3; ++c) {
            Window(m_source, x, y, 8 * c, m_abWindow);
            out[c] = FindMax();
        }
        return static_cast<DWORD>(out[2] * 65536 + out[1] * 256 + out[0]);
    });
    return true;
}
