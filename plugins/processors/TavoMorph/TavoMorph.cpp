// The plug-in's entry points: its name and its four node kinds in tree order.
#include "MorphNodes.h"
#include "QnCadPluginClassList.h"
#include "QnCadProcessorDll.h"

namespace {

const SQnCadClassEntry kClasses[] = {
    {"Erode", QnCadMake<CQnCadErodeProcessor>},
    {"Dilate", QnCadMake<CQnCadDilateProcessor>},
    {"Open", QnCadMake<CQnCadOpenProcessor>},
    {"Close", QnCadMake<CQnCadCloseProcessor>},
};

CQnCadPluginClassList g_classes(kClasses, sizeof kClasses / sizeof kClasses[0]);

} // namespace

QN_CAD_PLUGIN_EXPORT const char* GQnCadGetDllName() { return "Morph"; }

QN_CAD_PLUGIN_EXPORT int GQnCadGetAllClassName(CStringArray* names) { return g_classes.GetAllClassName(names); }

QN_CAD_PLUGIN_EXPORT CQnCadProcessor* GQnCadNewClass(const char* key) { return g_classes.NewClass(key); }
