// The plug-in's entry points: its name and its 17 node kinds in tree order.
#include "MathNodes.h"
#include "QnCadPluginClassList.h"
#include "QnCadProcessorDll.h"

namespace {

// The order here is the order in which the plug-in reports its classes. Each key equals the key
// that the node's constructor passes to LayoutFixed.
const SQnCadClassEntry kClasses[] = {
    {"Negation", QnCadMake<CQnCadNegationProcessor>},
    {"Xor", QnCadMake<CQnCadXorProcessor>},
    {"And", QnCadMake<CQnCadAndProcessor>},
    {"Or", QnCadMake<CQnCadOrProcessor>},
    {"Not", QnCadMake<CQnCadNotProcessor>},
    {"Add", QnCadMake<CQnCadAddProcessor>},
    {"Subtract", QnCadMake<CQnCadSubtractProcessor>},
    {"AbsoluteSubtract", QnCadMake<CQnCadAbsSubtractProcessor>},
    {"Multiply", QnCadMake<CQnCadMultiplyProcessor>},
    {"Divide", QnCadMake<CQnCadDivProcessor>},
    {"Modulus", QnCadMake<CQnCadModProcessor>},
    {"Greater", QnCadMake<CQnCadGreaterProcessor>},
    {"Less", QnCadMake<CQnCadLessProcessor>},
    {"Equal", QnCadMake<CQnCadEqualProcessor>},
    {"LeftShift", QnCadMake<CQnCadLeftShiftProcessor>},
    {"RightShift", QnCadMake<CQnCadRightShiftProcessor>},
    {"Scale", QnCadMake<CQnCadScaleProcessor>},
};

// The length comes from the array itself, so adding an entry needs no change to a count.
CQnCadPluginClassList g_classes(kClasses, sizeof kClasses / sizeof kClasses[0]);

} // namespace

QN_CAD_PLUGIN_EXPORT const char* GQnCadGetDllName() { return "MathProcessor"; }

// Fills names from the kClasses table held by g_classes.
QN_CAD_PLUGIN_EXPORT int GQnCadGetAllClassName(CStringArray* names) { return g_classes.GetAllClassName(names); }

// key is matched against the keys in kClasses.
QN_CAD_PLUGIN_EXPORT CQnCadProcessor* GQnCadNewClass(const char* key) { return g_classes.NewClass(key); }
