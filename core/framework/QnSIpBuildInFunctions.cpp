// QnCore's own SIp functions, added by CQnIpDllManager::AddBuildinIpFunction
// under "BuildIn". Their rules are the built-in processors' (QnPixelRules).
#include "QnPixelRules.h"
#include "QnSIpBuildIn.h"

namespace {

int ToGrayScale(CDibImage* image, CStdioEdit*)
{
    image->ConvertToGrayScale();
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

// The functions whose settings live in module-wide dialogs are listed with
// no run function until those dialogs exist; running one gives -1.
const SQnSIpBuildIn kTable[] = {
    {"ToGrayScale", &ToGrayScale, nullptr},
    {"Threshold", nullptr, nullptr},
    {"Noise", nullptr, nullptr},
    {"Negation", &Negation, nullptr},
    {"AdjustBrightness", nullptr, nullptr},
    {"Convolution", nullptr, nullptr},
    {"VerticalFlip", &VerticalFlip, nullptr},
    {"HorizontalFlip", &HorizontalFlip, nullptr},
    {"VerticalMirror", &VerticalMirror, nullptr},
    {"HorizontalMirror", &HorizontalMirror, nullptr},
    {"Identity", &Identity, nullptr},
    {"Histogram", nullptr, nullptr},
    {"RgbThreshold", nullptr, nullptr},
};

} // namespace

int QnSIpBuildInCount() { return static_cast<int>(sizeof(kTable) / sizeof(kTable[0])); }

const SQnSIpBuildIn* QnSIpBuildInTable() { return kTable; }
