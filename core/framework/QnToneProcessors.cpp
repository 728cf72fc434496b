/*
 * Registers four built-in tone processors by name and gives each a per-frame ProcessImage. Each
 * one first asks Usable to accept the image, then tries the row-based QnRows* routines through
 * QnGetPixelRows, and otherwise falls back to a GetPixel/SetPixel loop over CDibImage. Parameters
 * come from sliders created in Init and are read with relaxed atomic loads during processing, so a
 * frame sees whatever value the slider holds at that moment. Brightness and gamma cache a
 * 256-entry table together with the parameter it was built for, and rebuild it only when that
 * parameter differs. SaveConfig and LoadConfig stream the sliders in the same order, and that
 * order must stay matched.
 */
#include "QnToneProcessors.h"

#include "QnBuildInSupport.h"
#include "QnPixelRows.h"

#include "QnIpBuildInRegistry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

QN_IP_BUILDIN_CLASS("Brightness", CQnBrightnessProcessor);
QN_IP_BUILDIN_CLASS("GammaCorrection", CQnGammaCorrection);
QN_IP_BUILDIN_CLASS("HistogramEqualize", CQnHistogramEqualize);
QN_IP_BUILDIN_CLASS("ColorStretch", CQnColorStretch);

namespace {

using namespace qnbuiltin;

// Packs channels with r in the lowest byte and b in the highest, so Compose(1, 2, 3) is 3*65536 +
// 2*256 + 1 = 0x030201; callers clamp or look up each channel first, because a value above 255
// would spill into the next byte.
inline DWORD Compose(int r, int g, int b) { return static_cast<DWORD>(b * 65536 + g * 256 + r); }

} // namespace

// m_nTableContrast starts at 0 to match the all-zero table, which is the correct table for
// contrast 0, so the first frame rebuilds only if the slider is nonzero.
CQnBrightnessProcessor::CQnBrightnessProcessor() : m_nBrightnessInit(10), m_nContrastInit(5), m_nTableContrast(0)
{
    std::memset(m_anContrastTable, 0, sizeof m_anContrastTable);
    Name() = "Brightness";
}

CQnBrightnessProcessor::~CQnBrightnessProcessor() {}

// Stores the starting values that Init hands to ShowSlider and, when the sliders already have
// windows, moves them at once.
void CQnBrightnessProcessor::SetValue(int brightness, int contrast)
{
    m_nBrightnessInit = brightness;
    m_nContrastInit = contrast;
    if (m_brightnessSlider.GetSafeHwnd() != NULL)
        m_brightnessSlider.SetValue(brightness);
    if (m_contrastSlider.GetSafeHwnd() != NULL)
        m_contrastSlider.SetValue(contrast);
}

bool CQnBrightnessProcessor::Init()
{
    const bool brightness = ShowSlider(m_brightnessSlider, 0, 255, m_nBrightnessInit, "Brightness Adjustment");
    const bool contrast = ShowSlider(m_contrastSlider, 0, 255, m_nContrastInit, "Contrast Adjustment");
    // Resetting the table and its key to zero makes ProcessImage rebuild it against the slider's
    // current contrast on the next frame.
    std::memset(m_anContrastTable, 0, sizeof m_anContrastTable);
    m_nTableContrast = 0;
    return brightness && contrast;
}

bool CQnBrightnessProcessor::ProcessImage(CDib* image)
{
    // An image that Usable rejects is left untouched and still reported as success.
    if (!Usable(image))
        return true;
    const int c = m_contrastSlider.Value().load(std::memory_order_relaxed);
    // The sine runs from about -c near index 64 to about +c near 192 and is near zero at 0, 128
    // and 255, so mid-dark greens are pushed down and mid-light ones up; with c = 100, entry 64 is
    // -99 and entry 192 is 99 after truncation.
    if (c != m_nTableContrast) {
        m_nTableContrast = c;
        for (int i = 0; i < 256; ++i)
            m_anContrastTable[i] = c != 0 ? static_cast<int>(c * std::sin(i * 0.0245 - 3.14)) : 0;
    }
    const int b = m_brightnessSlider.Value().load(std::memory_order_relaxed);
    QnPixelRows rows;
    // The row path gets the same brightness and table; the loop below runs only when
    // QnGetPixelRows cannot expose rows.
    if (QnGetPixelRows(image, rows)) {
        QnRowsBrightness(rows, b, m_anContrastTable);
        return true;
    }
    CDibImage pixels(image);
    const int n = pixels.GetPixelCount();
    for (int i = 0; i < n; ++i) {
        const DWORD v = pixels.GetPixel(i);
        // The packed value 0x0000FF (r = 255, g = b = 0 in Compose's layout) is left unchanged.
        if (v == 0x0000FF)
            continue;
        // Limited at both ends: a dark pixel never wraps round to bright.
        const int off = b + m_anContrastTable[Channel(v, 8)];
        // One offset, chosen by the green channel's table entry, shifts all three channels: with b
        // = 10 and a table entry of -20, a pixel (100, 80, 60) becomes (90, 70, 50).
        pixels.SetPixel(i, Compose(Clamp(Channel(v, 0) + off), Clamp(Channel(v, 8) + off), Clamp(Channel(v, 16) + off)));
    }
    return true;
}

bool CQnBrightnessProcessor::SaveConfig(CArchive& ar)
{
    // Brightness is written before contrast, as LoadConfig reads them.
    m_brightnessSlider.SaveConfig(ar);
    m_contrastSlider.SaveConfig(ar);
    return true;
}

bool CQnBrightnessProcessor::LoadConfig(CArchive& ar)
{
    m_brightnessSlider.LoadConfig(ar);
    m_contrastSlider.LoadConfig(ar);
    return true;
}

CQnGammaCorrection::CQnGammaCorrection() : m_dTableGamma(0.1)
{
    // The table is built for gamma 0.1, while the default slider value of 10 gives 0.9, so with
    // that value the first frame rebuilds.
    BuildTable(0.1);
    Name() = "GammaCorrection";
}

CQnGammaCorrection::~CQnGammaCorrection() {}

// Each entry is i scaled into 0..1, raised to gamma, times 255 and truncated; with gamma 0.5,
// entry 64 becomes 127, and entry 0 is 0 for any positive gamma.
void CQnGammaCorrection::BuildTable(double gamma)
{
    m_dTableGamma = gamma;
    for (int i = 0; i < 256; ++i)
        m_abGammaTable[i] = static_cast<unsigned char>(static_cast<int>(std::pow(i * 0.00392156862745098, gamma) * 255.0));
}

bool CQnGammaCorrection::Init() { return ShowSlider(m_slider, 1, 100, 10, "Gamma"); }

bool CQnGammaCorrection::ProcessImage(CDib* image)
{
    if (!Usable(image))
        return true;
    // The slider runs 1..100 and inverts into gamma 0.99..0.0: slider 10 gives 0.9, and slider 100
    // gives 0, where pow returns 1 and every entry becomes 255.
    const double g = (100 - m_slider.Value().load(std::memory_order_relaxed)) * 0.01;
    // Exact comparison works because the same slider value always yields the same double.
    if (g != m_dTableGamma)
        BuildTable(g);
    QnPixelRows rows;
    if (QnGetPixelRows(image, rows)) {
        // One table serves all three channels.
        QnRowsApplyTables(rows, m_abGammaTable, m_abGammaTable, m_abGammaTable);
        return true;
    }
    CDibImage pixels(image);
    const int n = pixels.GetPixelCount();
    for (int i = 0; i < n; ++i) {
        const DWORD v = pixels.GetPixel(i);
        pixels.SetPixel(i, Compose(m_abGammaTable[Channel(v, 0)], m_abGammaTable[Channel(v, 8)], m_abGammaTable[Channel(v, 16)]));
    }
    return true;
}

bool CQnGammaCorrection::SaveConfig(CArchive& ar)
{
    m_slider.SaveConfig(ar);
    return true;
}

bool CQnGammaCorrection::LoadConfig(CArchive& ar)
{
    m_slider.LoadConfig(ar);
    return true;
}

CQnHistogramEqualize::CQnHistogramEqualize() : m_nStrengthInit(5)
{
    std::memset(m_anCumulative, 0, sizeof m_anCumulative);
    Name() = "HistogramEqualize";
}

CQnHistogramEqualize::~CQnHistogramEqualize() {}

void CQnHistogramEqualize::SetStrength(int strength) { m_nStrengthInit = strength; }

bool CQnHistogramEqualize::Init() { return ShowSlider(m_slider, 1, 10, m_nStrengthInit, "HistogramEqualize Strength:"); }

bool CQnHistogramEqualize::ProcessImage(CDib* image)
{
    if (!Usable(image))
        return true;
    CDibImage pixels(image);
    const std::int64_t n = pixels.GetPixelCount();
    // An empty image would divide by zero in the mapping below.
    if (n == 0)
        return true;
    QnPixelRows rows;
    const bool direct = QnGetPixelRows(image, rows);
    // Only the green histogram is used; its cumulative sum decides a single shift that is added to
    // every channel.
    std::int64_t green[256];
    if (direct) {
        QnRowsGreenHistogram(rows, green);
    } else {
        const SRgbHistogram* histogram = pixels.GetRgbHistogramArray();
        std::copy(histogram->green, histogram->green + 256, green);
    }
    std::int64_t sum = 0;
    // m_anCumulative[i] counts the pixels whose green is at most i, so the last entry equals n.
    for (int i = 0; i < 256; ++i) {
        sum += green[i];
        m_anCumulative[i] = sum;
    }
    if (direct) {
        // The slider is read once for the frame instead of once a pixel.
        const int s = m_slider.Value().load(std::memory_order_relaxed);
        int delta[256];
        // The target level is cumulative*256/n, and the shift is strength/10 of the distance to
        // it: n = 100, with 50 pixels at or below g = 40 and strength 5, gives target 128 and
        // shift 5*88/10 = 44.
        for (int g = 0; g < 256; ++g)
            delta[g] = static_cast<int>(s * (m_anCumulative[g] * 256 / n - g) / 10);
        QnRowsGreenDelta(rows, delta);
        return true;
    }
    // This path reads the slider for every pixel and clamps each channel, since the target can
    // reach 256 for the top green level.
    for (int i = 0; i < n; ++i) {
        const int s = m_slider.Value().load(std::memory_order_relaxed);
        const DWORD v = pixels.GetPixel(i);
        const int g = Channel(v, 8);
        const std::int64_t e = m_anCumulative[g] * 256 / n;
        const int delta = static_cast<int>(s * (e - g) / 10);
        pixels.SetPixel(i, Compose(Clamp(Channel(v, 0) + delta), Clamp(g + delta), Clamp(Channel(v, 16) + delta)));
    }
    return true;
}

bool CQnHistogramEqualize::SaveConfig(CArchive& ar)
{
    m_slider.SaveConfig(ar);
    return true;
}

bool CQnHistogramEqualize::LoadConfig(CArchive& ar)
{
    m_slider.LoadConfig(ar);
    return true;
}

CQnColorStretch::CQnColorStretch() { Name() = "ColorStretch"; }

// Copy construction and assignment pass everything to CQnImageProcessor.
CQnColorStretch::CQnColorStretch(const CQnColorStretch& other) : CQnImageProcessor(other) {}

CQnColorStretch& CQnColorStretch::operator=(const CQnColorStretch& other)
{
    CQnImageProcessor::operator=(other);
    return *this;
}

CQnColorStretch::~CQnColorStretch() {}

bool CQnColorStretch::Init() { return true; }

bool CQnColorStretch::ProcessImage(CDib* image)
{
    if (!Usable(image))
        return true;
    CDibImage pixels(image);
    const int n = pixels.GetPixelCount();
    // The starting values are the opposite extremes, so the first pixel sets both bounds.
    int smallest[3] = {255, 255, 255};
    int largest[3] = {0, 0, 0};
    QnPixelRows rows;
    // The row path finds the bounds and stretches in one branch; the two loops below run only
    // without rows.
    if (QnGetPixelRows(image, rows)) {
        QnRowsChannelRanges(rows, smallest, largest);
        QnRowsStretch(rows, smallest, largest);
        return true;
    }
    for (int i = 0; i < n; ++i) {
        const DWORD v = pixels.GetPixel(i);
        for (int k = 0; k < 3; ++k) {
            const int c = Channel(v, 8 * k);
            smallest[k] = c < smallest[k] ? c : smallest[k];
            largest[k] = c > largest[k] ? c : largest[k];
        }
    }
    int range[3];
    // A flat channel gets range 1, so every value, being equal to the minimum, maps to 0 instead
    // of dividing by zero.
    for (int k = 0; k < 3; ++k)
        range[k] = largest[k] == smallest[k] ? 1 : largest[k] - smallest[k];
    // In integers: the exact quotient, so the largest value always reaches
    // 255 (255.0 / range in double falls just short for some ranges).
    for (int i = 0; i < n; ++i) {
        const DWORD v = pixels.GetPixel(i);
        int out[3];
        // With minimum 50 and maximum 200, value 200 maps to 150*255/150 = 255 and value 125 to
        // 75*255/150 = 127.
        for (int k = 0; k < 3; ++k)
            out[k] = (Channel(v, 8 * k) - smallest[k]) * 255 / range[k];
        pixels.SetPixel(i, Compose(out[0], out[1], out[2]));
    }
    return true;
}
