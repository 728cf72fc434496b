// QnCore's own SIp functions, added by CQnIpDllManager::AddBuildinIpFunction
// under "BuildIn". Their rules are the built-in processors' (QnPixelRules).
//
// The settings live in dialogs shared by the whole module, made on first use
// and kept for the life of the process. Their windows are destroyed by the
// GUI layer's application-exit hook, while the application still runs: a
// static owner would destroy them after Qt's application has gone. Slider
// values are atomics; the convolution's mask and
// divisor are guarded by a lock and its planes belong to each call, so two
// threads may run the same function at once.
#include "HistogramViewDlg.h"
#include "MaskEditDlg.h"
#include "QnBuildInSupport.h"
#include "QnPixelRules.h"
#include "QnSIpBuildIn.h"
#include "SliderController.h"
#include "qnmfcgui/appexit.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace {

using qnbuiltin::Channel;

struct SModuleDialogs {
    CSliderController threshold;
    CSliderController brightness;
    CSliderController noise;
    CSliderController red;
    CSliderController green;
    CSliderController blue;
    CHistogramViewDlg histogram;
    CMaskEditDlg mask;
    std::mutex maskLock;
    int maskValues[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    int divisor = 1;
};

SModuleDialogs& Dialogs()
{
    // Never deleted: a processing thread may still read a slider while the
    // application ends; only the windows go.
    static SModuleDialogs* dialogs = new SModuleDialogs;
    return *dialogs;
}

void DestroyWindows()
{
    SModuleDialogs& d = Dialogs();
    CWnd* windows[] = {&d.threshold, &d.brightness, &d.noise, &d.red, &d.green, &d.blue, &d.histogram, &d.mask};
    for (CWnd* w : windows)
        if (w->GetSafeHwnd() != NULL)
            w->DestroyWindow();
}

// Every init function shows a window, so each makes sure the hook is there;
// once run, the hook is added again by the next init.
std::atomic<bool> g_exitHookAdded{false};

SModuleDialogs& DialogsShown()
{
    if (!g_exitHookAdded.exchange(true))
        QnAtApplicationExit([] {
            g_exitHookAdded = false;
            DestroyWindows();
        });
    return Dialogs();
}

inline int Clamp(std::int64_t v) { return v < 0 ? 0 : (v > 255 ? 255 : static_cast<int>(v)); }

void Show(CSliderController& slider, int minimum, int maximum, int value, const char* title)
{
    slider.SetRange(minimum, maximum);
    slider.SetValue(value);
    slider.SetTitle(title);
    slider.DoModeless(NULL);
}

int ToGrayScale(CDibImage* image, CStdioEdit*)
{
    QnRuleGrayScale(*image);
    return 1;
}

int Threshold(CDibImage* image, CStdioEdit*)
{
    QnRuleThreshold(*image, Dialogs().threshold.Value().load(std::memory_order_relaxed));
    return 1;
}

int InitThreshold()
{
    Show(DialogsShown().threshold, 0, 255, 100, "Threshold");
    return 1;
}

int Noise(CDibImage* image, CStdioEdit*)
{
    QnRuleAddNoise(*image, Dialogs().noise.Value().load(std::memory_order_relaxed));
    return 1;
}

int InitNoise()
{
    CSliderController& slider = DialogsShown().noise;
    slider.SetValue(10);
    slider.SetTitle("Noise");
    slider.DoModeless(NULL);
    slider.SetRange(0, 100);
    return 1;
}

int Negation(CDibImage* image, CStdioEdit*)
{
    const int w = image->Width();
    const int h = image->Height();
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y)
            image->SetPixel(x, y, 0xFFFFFF - image->GetPixel(x, y));
    return 1;
}

int AdjustBrightness(CDibImage* image, CStdioEdit*)
{
    const int b = Dialogs().brightness.Value().load(std::memory_order_relaxed);
    const int n = image->GetPixelCount();
    for (int i = 0; i < n; ++i) {
        const DWORD v = image->GetPixel(i);
        if (v == 0x0000FF)
            continue;
        const int r = std::min(Channel(v, 0) + b, 255), g = std::min(Channel(v, 8) + b, 255),
                  bl = std::min(Channel(v, 16) + b, 255);
        image->SetPixel(i, static_cast<DWORD>(bl * 65536 + g * 256 + r));
    }
    return 1;
}

int InitAdjustBrightness()
{
    Show(DialogsShown().brightness, 0, 255, 10, "Brightness value::");
    return 1;
}

int Convolution(CDibImage* image, CStdioEdit*)
{
    SModuleDialogs& d = Dialogs();
    int mask[9];
    int divisor = 1;
    int strength = 5;
    {
        std::lock_guard<std::mutex> g(d.maskLock);
        d.mask.GetCurMaskData(d.maskValues, &d.divisor, &strength);
        std::copy(d.maskValues, d.maskValues + 9, mask);
        divisor = d.divisor;
    }
    CRgbImage source;
    CRgbImage result;
    source.Create(image);
    result.Create(image->Width(), image->Height());
    const int w = image->Width();
    const int h = image->Height();
    if (source.GetBuffer() != NULL && result.GetBuffer() != NULL) {
        for (int y = 1; y < h - 1; ++y) {
            for (int x = 1; x < w - 1; ++x) {
                int out[3];
                for (int c = 0; c < 3; ++c) {
                    const int shift = 8 * c;
                    std::int64_t sum = 0;
                    int k = 0;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                            sum += static_cast<std::int64_t>(mask[k++]) * Channel(source.GetPixel(x + dx, y + dy), shift);
                    if (divisor != 0 && divisor != 1)
                        sum /= divisor;
                    if (strength != 10) {
                        const std::int64_t centre = Channel(source.GetPixel(x, y), shift);
                        sum = centre + (sum - centre) * strength / 10;
                    }
                    out[c] = Clamp(sum);
                }
                result.SetPixel(x, y, static_cast<DWORD>(out[2] * 65536 + out[1] * 256 + out[0]));
            }
        }
    }
    result.UpdateDib(image);
    return 1;
}

int InitConvolution()
{
    DialogsShown().mask.DoModeless(NULL);
    return 1;
}

int VerticalFlip(CDibImage* image, CStdioEdit*)
{
    image->VerticalFlip();
    return 1;
}

int HorizontalFlip(CDibImage* image, CStdioEdit*)
{
    image->HorizontalFlip();
    return 1;
}

int VerticalMirror(CDibImage* image, CStdioEdit*)
{
    QnRuleVerticalMirror(*image);
    return 1;
}

int HorizontalMirror(CDibImage* image, CStdioEdit*)
{
    QnRuleHorizontalMirror(*image);
    return 1;
}

int Identity(CDibImage*, CStdioEdit*) { return 1; }

int Histogram(CDibImage* image, CStdioEdit*)
{
    Dialogs().histogram.Draw(image);
    return 1;
}

int InitHistogram()
{
    DialogsShown().histogram.DoModeless(NULL);
    return 1;
}

// The opposite of the RGBThreshold processor: below its threshold a channel
// becomes 255.
int RgbThreshold(CDibImage* image, CStdioEdit*)
{
    SModuleDialogs& d = Dialogs();
    const int r = d.red.Value().load(std::memory_order_relaxed);
    const int g = d.green.Value().load(std::memory_order_relaxed);
    const int b = d.blue.Value().load(std::memory_order_relaxed);
    const int n = image->GetPixelCount();
    for (int i = 0; i < n; ++i) {
        const DWORD v = image->GetPixel(i);
        const int ro = Channel(v, 0) < r ? 255 : 0, go = Channel(v, 8) < g ? 255 : 0, bo = Channel(v, 16) < b ? 255 : 0;
        image->SetPixel(i, static_cast<DWORD>(bo * 65536 + go * 256 + ro));
    }
    return 1;
}

int InitRgbThreshold()
{
    Show(DialogsShown().red, 0, 255, 100, "Red");
    Show(DialogsShown().green, 0, 255, 100, "Green");
    Show(DialogsShown().blue, 0, 255, 100, "Blue");
    return 1;
}

const SQnSIpBuildIn kTable[] = {
    {"ToGrayScale", &ToGrayScale, nullptr},
    {"Threshold", &Threshold, &InitThreshold},
    {"Noise", &Noise, &InitNoise},
    {"Negation", &Negation, nullptr},
    {"AdjustBrightness", &AdjustBrightness, &InitAdjustBrightness},
    {"Convolution", &Convolution, &InitConvolution},
    {"VerticalFlip", &VerticalFlip, nullptr},
    {"HorizontalFlip", &HorizontalFlip, nullptr},
    {"VerticalMirror", &VerticalMirror, nullptr},
    {"HorizontalMirror", &HorizontalMirror, nullptr},
    {"Identity", &Identity, nullptr},
    {"Histogram", &Histogram, &InitHistogram},
    {"RgbThreshold", &RgbThreshold, &InitRgbThreshold},
};

} // namespace

int QnSIpBuildInCount() { return static_cast<int>(sizeof(kTable) / sizeof(kTable[0])); }

const SQnSIpBuildIn* QnSIpBuildInTable() { return kTable; }
