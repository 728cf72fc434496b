/*
 * Implements the built-in point processors. Each one pairs a window that holds its settings with a
 * ProcessImage that applies one rule to a frame. Init shows the slider or dialog, and ProcessImage
 * reads the current values once per call with relaxed atomic loads. Like the shared rules, it then
 * uses the row kernels when QnGetPixelRows grants rows and a per-pixel CDibImage loop otherwise.
 * SaveConfig and LoadConfig pass the archive to that same window. Every ProcessImage returns true,
 * also when Usable rejects the frame and nothing is touched.
 */
#include "QnPointProcessors.h"

#include "QnBuildInSupport.h"
#include "QnIpBuildInRegistry.h"
#include "QnPixelRows.h"
#include "QnPixelRules.h"

// Pairs each name string with the class that implements it; the constructors below give the same
// strings to Name().
QN_IP_BUILDIN_CLASS("Identity", CQnIdentityProcessor);
QN_IP_BUILDIN_CLASS("Negation", CQnNegationProcessor);
QN_IP_BUILDIN_CLASS("GrayScale", CQnGrayScaleProcessor);
QN_IP_BUILDIN_CLASS("Threshold", CQnThresholdProcessor);
QN_IP_BUILDIN_CLASS("AddNoises", CQnAddNoiseProcessor);
QN_IP_BUILDIN_CLASS("Darken", CQnDarkenProcessor);
QN_IP_BUILDIN_CLASS("RedFilter", CQnRedFilter);
QN_IP_BUILDIN_CLASS("GreenFilter", CQnGreenFilter);
QN_IP_BUILDIN_CLASS("BlueFilter", CQnBlueFilter);
QN_IP_BUILDIN_CLASS("RGBLevel", CQnRgbLevel);
QN_IP_BUILDIN_CLASS("RGBThreshold", CQnRgbThreshold);

namespace {

using namespace qnbuiltin;

// A channel table: each value through f, as a byte.
template <class F>
void Table(BYTE table[256], F f)
{
    // f must already return 0..255, because the cast to BYTE keeps only the low byte; Darken
    // passes Clamp for that reason.
    for (int c = 0; c < 256; ++c)
        table[c] = static_cast<BYTE>(f(c));
}

// A pixel stays when its channel at `shift` is at least t and no smaller
// than the other two; every other pixel turns white.
void ColourFilter(CDib* image, int shift, int t)
{
    QnPixelRows rows;
    if (QnGetPixelRows(image, rows)) {
        // shift / 8 turns the bit shift 0, 8 or 16 into the kernel's channel index 0, 1 or 2.
        QnRowsColourFilter(rows, shift / 8, t);
        return;
    }
    CDibImage pixels(image);
    const int n = pixels.GetPixelCount();
    for (int i = 0; i < n; ++i) {
        const DWORD v = pixels.GetPixel(i);
        const int c = Channel(v, shift);
        // c is compared with all three channels, itself included, so a tie keeps the pixel. Red
        // 200, green 100, blue 50 with t = 40 stays under the red filter but turns white under the
        // green one, since 100 is below 200.
        const bool keep = c >= t && c >= Channel(v, 0) && c >= Channel(v, 8) && c >= Channel(v, 16);
        if (!keep)
            pixels.SetPixel(i, 0xFFFFFF);
    }
}

} // namespace

// Defines SaveConfig and LoadConfig for a processor whose only setting is its slider: the archive
// holds just the slider's state, and both methods return true whatever is read.
#define QN_SLIDER_RECORD(cls)                  \
    bool cls::SaveConfig(CArchive& ar)         \
    {                                          \
        m_slider.SaveConfig(ar);               \
        return true;                           \
    }                                          \
    bool cls::LoadConfig(CArchive& ar)         \
    {                                          \
        m_slider.LoadConfig(ar);               \
        return true;                           \
    }

QN_SLIDER_RECORD(CQnThresholdProcessor)
QN_SLIDER_RECORD(CQnAddNoiseProcessor)
QN_SLIDER_RECORD(CQnDarkenProcessor)
QN_SLIDER_RECORD(CQnRedFilter)
QN_SLIDER_RECORD(CQnGreenFilter)
QN_SLIDER_RECORD(CQnBlueFilter)

CQnIdentityProcessor::CQnIdentityProcessor() { Name() = "Identity"; }

// Identity and Negation carry no settings of their own, so copying and assignment hand everything
// to the base class.
CQnIdentityProcessor::CQnIdentityProcessor(const CQnIdentityProcessor& other) : CQnImageProcessor(other) {}

CQnIdentityProcessor& CQnIdentityProcessor::operator=(const CQnIdentityProcessor& other)
{
    CQnImageProcessor::operator=(other);
    return *this;
}

CQnIdentityProcessor::~CQnIdentityProcessor() {}

bool CQnIdentityProcessor::Init() { return true; }

bool CQnIdentityProcessor::ProcessImage(CDib*) { return true; }

CQnNegationProcessor::CQnNegationProcessor() { Name() = "Negation"; }

CQnNegationProcessor::CQnNegationProcessor(const CQnNegationProcessor& other) : CQnImageProcessor(other) {}

CQnNegationProcessor& CQnNegationProcessor::operator=(const CQnNegationProcessor& other)
{
    CQnImageProcessor::operator=(other);
    return *this;
}

CQnNegationProcessor::~CQnNegationProcessor() {}

bool CQnNegationProcessor::Init() { return true; }

bool CQnNegationProcessor::ProcessImage(CDib* image)
{
    if (Usable(image)) {
        CDibImage pixels(image);
        QnRuleNegation(pixels);
    }
    return true;
}

CQnGrayScaleProcessor::CQnGrayScaleProcessor() { Name() = "GrayScale"; }

CQnGrayScaleProcessor::CQnGrayScaleProcessor(const CQnGrayScaleProcessor& other) : CQnImageProcessor(other) {}

CQnGrayScaleProcessor& CQnGrayScaleProcessor::operator=(const CQnGrayScaleProcessor& other)
{
    CQnImageProcessor::operator=(other);
    return *this;
}

CQnGrayScaleProcessor::~CQnGrayScaleProcessor() {}

bool CQnGrayScaleProcessor::Init() { return true; }

bool CQnGrayScaleProcessor::ProcessImage(CDib* image)
{
    if (Usable(image)) {
        CDibImage pixels(image);
        QnRuleGrayScale(pixels);
    }
    return true;
}

// 100 is the slider's starting value in Init until SetValue changes it.
CQnThresholdProcessor::CQnThresholdProcessor() : m_nInitValue(100) { Name() = "Threshold"; }

CQnThresholdProcessor::~CQnThresholdProcessor() {}

void CQnThresholdProcessor::SetValue(int v)
{
    // The value is stored first so that a later Init starts there; it goes to the slider straight
    // away only when the slider's window already exists.
    m_nInitValue = v;
    if (m_slider.GetSafeHwnd() != NULL)
        m_slider.SetValue(v);
}

bool CQnThresholdProcessor::Init() { return ShowSlider(m_slider, 0, 255, m_nInitValue, "Threshold"); }

bool CQnThresholdProcessor::ProcessImage(CDib* image)
{
    if (Usable(image)) {
        CDibImage pixels(image);
        // The value is loaded once, so the whole frame uses one threshold even while the slider
        // moves.
        QnRuleThreshold(pixels, m_slider.Value().load(std::memory_order_relaxed));
    }
    return true;
}

CQnAddNoiseProcessor::CQnAddNoiseProcessor() : m_nInitValue(0) { Name() = "AddNoises"; }

CQnAddNoiseProcessor::~CQnAddNoiseProcessor() {}

void CQnAddNoiseProcessor::SetValue(int v)
{
    m_nInitValue = v;
    if (m_slider.GetSafeHwnd() != NULL)
        m_slider.SetValue(v);
}

// The range 0..100 matches the percent that QnRuleAddNoise takes.
bool CQnAddNoiseProcessor::Init() { return ShowSlider(m_slider, 0, 100, m_nInitValue, "Add Ramdom Noise"); }

bool CQnAddNoiseProcessor::ProcessImage(CDib* image)
{
    if (Usable(image)) {
        CDibImage pixels(image);
        QnRuleAddNoise(pixels, m_slider.Value().load(std::memory_order_relaxed));
    }
    return true;
}

CQnDarkenProcessor::CQnDarkenProcessor() { Name() = "Darken"; }

CQnDarkenProcessor::~CQnDarkenProcessor() {}

bool CQnDarkenProcessor::Init() { return ShowSlider(m_slider, 0, 255, 0, "Darken"); }

bool CQnDarkenProcessor::ProcessImage(CDib* image)
{
    if (!Usable(image))
        return true;
    const int d = m_slider.Value().load(std::memory_order_relaxed);
    QnPixelRows rows;
    if (QnGetPixelRows(image, rows)) {
        // Black stays black anyway when nothing is added.
        if (d >= 0) {
            // QnRowsSubtract gives max(c - d, 0) per channel, the same bytes as the loop's Clamp(c
            // - d); black would come out black there anyway.
            QnRowsSubtract(rows, d);
            return true;
        }
        // With d below 0 the rule raises channels, so black pixels have to be left out explicitly,
        // as the loop does with v == 0. One table serves all three channels, so the kernel can
        // make a single pass.
        BYTE table[256];
        Table(table, [d](int c) { return Clamp(c - d); });
        QnRowsApplyTablesExceptBlack(rows, table, table, table);
        return true;
    }
    CDibImage pixels(image);
    const int n = pixels.GetPixelCount();
    for (int i = 0; i < n; ++i) {
        const DWORD v = pixels.GetPixel(i);
        // Only the whole value 0 is skipped; a pixel with any nonzero channel is darkened.
        if (v == 0)
            continue;
        const int r = Clamp(Channel(v, 0) - d), g = Clamp(Channel(v, 8) - d), b = Clamp(Channel(v, 16) - d);
        // Red goes in the low byte: r 10, g 20, b 30 give 30 * 65536 + 20 * 256 + 10 = 0x1E140A.
        pixels.SetPixel(i, static_cast<DWORD>(b * 65536 + g * 256 + r));
    }
    return true;
}

CQnRedFilter::CQnRedFilter() { Name() = "RedFilter"; }

CQnRedFilter::~CQnRedFilter() {}

// The three colour filters start at 40 and differ only in the shift they pass to ColourFilter.
bool CQnRedFilter::Init() { return ShowSlider(m_slider, 0, 255, 40, "Red Filter"); }

bool CQnRedFilter::ProcessImage(CDib* image)
{
    if (Usable(image))
        ColourFilter(image, 0, m_slider.Value().load(std::memory_order_relaxed));
    return true;
}

CQnGreenFilter::CQnGreenFilter() { Name() = "GreenFilter"; }

CQnGreenFilter::~CQnGreenFilter() {}

bool CQnGreenFilter::Init() { return ShowSlider(m_slider, 0, 255, 40, "Green Filter"); }

bool CQnGreenFilter::ProcessImage(CDib* image)
{
    if (Usable(image))
        ColourFilter(image, 8, m_slider.Value().load(std::memory_order_relaxed));
    return true;
}

CQnBlueFilter::CQnBlueFilter() { Name() = "BlueFilter"; }

CQnBlueFilter::~CQnBlueFilter() {}

bool CQnBlueFilter::Init() { return ShowSlider(m_slider, 0, 255, 40, "Blue Filter"); }

bool CQnBlueFilter::ProcessImage(CDib* image)
{
    if (Usable(image))
        ColourFilter(image, 16, m_slider.Value().load(std::memory_order_relaxed));
    return true;
}

CQnRgbLevel::CQnRgbLevel() { Name() = "RGBLevel"; }

CQnRgbLevel::~CQnRgbLevel() {}

bool CQnRgbLevel::Init()
{
    // The offsets run from -255 to 255 and start at 0, so a fresh RGBLevel leaves the frame
    // unchanged. Init succeeds only when the modeless dialog returns 1.
    m_dialog.SetRange(-255, 255);
    m_dialog.Red() = 0;
    m_dialog.Green() = 0;
    m_dialog.Blue() = 0;
    return m_dialog.DoModeless(NULL) == 1;
}

bool CQnRgbLevel::ProcessImage(CDib* image)
{
    if (!Usable(image))
        return true;
    // Each offset is read once per call; the kernel and the loop then both use these copies.
    const int dr = m_dialog.Red().load(std::memory_order_relaxed);
    const int dg = m_dialog.Green().load(std::memory_order_relaxed);
    const int db = m_dialog.Blue().load(std::memory_order_relaxed);
    QnPixelRows rows;
    if (QnGetPixelRows(image, rows)) {
        QnRowsAddChannels(rows, dr, dg, db);
        return true;
    }
    CDibImage pixels(image);
    const int n = pixels.GetPixelCount();
    for (int i = 0; i < n; ++i) {
        const DWORD v = pixels.GetPixel(i);
        // Clamp limits each sum: 250 + 10 gives 255, and 5 - 20 gives 0.
        const int r = Clamp(Channel(v, 0) + dr), g = Clamp(Channel(v, 8) + dg), b = Clamp(Channel(v, 16) + db);
        pixels.SetPixel(i, static_cast<DWORD>(b * 65536 + g * 256 + r));
    }
    return true;
}

bool CQnRgbLevel::SaveConfig(CArchive& ar)
{
    m_dialog.SaveConfig(ar);
    return true;
}

bool CQnRgbLevel::LoadConfig(CArchive& ar)
{
    m_dialog.LoadConfig(ar);
    return true;
}

CRgbLevelDlg& CQnRgbLevel::Dialog() { return m_dialog; }

CQnRgbThreshold::CQnRgbThreshold() { Name() = "RGBThreshold"; }

CQnRgbThreshold::~CQnRgbThreshold() {}

bool CQnRgbThreshold::Init()
{
    m_dialog.SetTitle("RGBThreshold");
    return m_dialog.DoModeless(NULL) == 1;
}

bool CQnRgbThreshold::ProcessImage(CDib* image)
{
    if (!Usable(image))
        return true;
    int red = 0, green = 0, blue = 0;
    // ReadRgb fills the thresholds in red, green, blue order, the order QnRowsThresholdChannels
    // takes.
    m_dialog.ReadRgb(red, green, blue);
    QnPixelRows rows;
    if (QnGetPixelRows(image, rows)) {
        QnRowsThresholdChannels(rows, red, green, blue);
        return true;
    }
    CDibImage pixels(image);
    const int n = pixels.GetPixelCount();
    for (int i = 0; i < n; ++i) {
        const DWORD v = pixels.GetPixel(i);
        // A channel equal to its threshold counts as reaching it and becomes 255.
        const int r = Channel(v, 0) < red ? 0 : 255;
        const int g = Channel(v, 8) < green ? 0 : 255;
        const int b = Channel(v, 16) < blue ? 0 : 255;
        pixels.SetPixel(i, static_cast<DWORD>(b * 65536 + g * 256 + r));
    }
    return true;
}

bool CQnRgbThreshold::SaveConfig(CArchive& ar)
{
    m_dialog.SaveConfig(ar);
    return true;
}

bool CQnRgbThreshold::LoadConfig(CArchive& ar)
{
    m_dialog.LoadConfig(ar);
    return true;
}

CRgbSliderDlg& CQnRgbThreshold::Dialog() { return m_dialog; }
