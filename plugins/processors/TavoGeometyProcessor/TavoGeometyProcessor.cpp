// The plug-in's entry points: its name and its node kinds in tree order.
#include "GeometryNodes.h"
#include "QnCadPluginClassList.h"
#include "QnCadProcessorDll.h"

namespace {

// Each key is paired with the factory that builds its node; GQnCadNewClass looks nodes up by these
// keys, and the tests list the same ten.
const SQnCadClassEntry kClasses[] = {
    {"Zoom", QnCadMake<CQnCadZoomProcessor>},
    {"Resize", QnCadMake<CQnCadResizeProcessor>},
    {"Rotate", QnCadMake<CQnCadRotateProcessor>},
    {"HorizontalFlip", QnCadMake<CQnCadHorizontalFlipProcessor>},
    {"VerticalFlip", QnCadMake<CQnCadVerticalFlipProcessor>},
    {"HorizontalMirror", QnCadMake<CQnCadHorizontalMirrorProcessor>},
    {"VerticalMirror", QnCadMake<CQnCadVerticalMirrorProcessor>},
    {"Crop", QnCadMake<CQnCadCropProcessor>},
    {"Align", QnCadMake<CQnCadAlignImagesProcessor>},
    {"StereoDisparity", QnCadMake<CQnCadStereoDisparityProcessor>},
};

// The count comes from the array's size, so adding a row to kClasses is enough; here it is 10.
CQnCadPluginClassList g_classes(kClasses, sizeof kClasses / sizeof kClasses[0]);

} // namespace

// Documents, the demo and the graph tests name the plug-in "GeometryProcessor".
QN_CAD_PLUGIN_EXPORT const char* GQnCadGetDllName() { return "GeometryProcessor"; }

// Fills names from the table above, in its row order.
QN_CAD_PLUGIN_EXPORT int GQnCadGetAllClassName(CStringArray* names) { return g_classes.GetAllClassName(names); }

// Builds the node whose key matches one in kClasses.
QN_CAD_PLUGIN_EXPORT CQnCadProcessor* GQnCadNewClass(const char* key) { return g_classes.NewClass(key); }
