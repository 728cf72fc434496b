// The plug-in's entry points: its name and its fifteen node kinds in tree order.
#include "FilterNodes.h"
#include "QnCadPluginClassList.h"
#include "QnCadProcessorDll.h"

namespace {

// The order of this table is the order in which the exported name list reports keys; each key is
// paired with the factory for its node class.
const SQnCadClassEntry kClasses[] = {
    {"MinFilter", QnCadMake<CQnCadMinFilter>},
    {"MaxFilter", QnCadMake<CQnCadMaxFilter>},
    {"MedianFilter", QnCadMake<CQnCadMedianFilter>},
    {"MeanFilter", QnCadMake<CQnCadMeanFilter>},
    {"MaskFilter", QnCadMake<CQnCadMaskFilter>},
    {"ThresholdFilter", QnCadMake<CQnCadThresholdFilter>},
    {"RedFilter", QnCadMake<CQnCadRedFilter>},
    {"GreenFilter", QnCadMake<CQnCadGreenFilter>},
    {"BlueFilter", QnCadMake<CQnCadBlueFilter>},
    {"GrayscaleFilter", QnCadMake<CQnCadGrayscaleFilter>},
    {"HistogramEqualize", QnCadMake<CQnCadHistogramEqualizeFilter>},
    {"GammaCorrection", QnCadMake<CQnCadGammaCorrectionFilter>},
    {"RGBLevel", QnCadMake<CQnCadRgbLevelFilter>},
    {"RGBThreshold", QnCadMake<CQnCadRgbThresholdFilter>},
    {"ColorFilter", QnCadMake<CQnRgbColorFilter>},
};

// The count comes from the array's size, so adding an entry needs no other change.
CQnCadPluginClassList g_classes(kClasses, sizeof kClasses / sizeof kClasses[0]);

} // namespace

// This is the plug-in's name, not a node key; the demo loads the plug-in under it.
QN_CAD_PLUGIN_EXPORT const char* GQnCadGetDllName() { return "FilterProcessor"; }

QN_CAD_PLUGIN_EXPORT int GQnCadGetAllClassName(CStringArray* names) { return g_classes.GetAllClassName(names); }

// The key is looked up in the class list; the caller owns the returned node.
QN_CAD_PLUGIN_EXPORT CQnCadProcessor* GQnCadNewClass(const char* key) { return g_classes.NewClass(key); }
