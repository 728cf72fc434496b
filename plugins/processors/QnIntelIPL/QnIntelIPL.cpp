// The Ip plug-in's entry points: its name and its nineteen processors in
// the roster's order. Creating one does not call Init; the caller does.
#include "QnImageProcessorDll.h"
#include "QnIplProcessors.h"

#include <cstring>
#include <new>

namespace {

// Pairs a class name with the factory that makes its processor.
struct SIpEntry {
    const char* name;
    CQnImageProcessor* (*make)();
};

// Gives NULL rather than an exception when memory runs out.
template <class P> CQnImageProcessor* Make() { return new (std::nothrow) P; }

// Order matters: GQnIpNewClass finds a factory by the name's position in g_names, which is filled
// from this table in order.
const SIpEntry kClasses[] = {
    {"IplRotate", Make<CQnIplRotate>},
    {"IplShear", Make<CQnIplShear>},
    {"IplZoom", Make<CQnIplZoom>},
    {"IplBlur", Make<CQnIplBlur>},
    {"IplFixedFilters", Make<CQnIplFixedFilters>},
    {"IplMedianFilter", Make<CQnIplMedianFilter>},
    {"IplMaxFilter", Make<CQnIplMaxFilter>},
    {"IplMinFilter", Make<CQnIplMinFilter>},
    {"IplErode", Make<CQnIplErode>},
    {"IplDilate", Make<CQnIplDilate>},
    {"IplOpen", Make<CQnIplOpen>},
    {"IplClose", Make<CQnIplClose>},
    {"IplConvolution", Make<CQnIplConvolution>},
    {"IplRealForwardFft2D", Make<CQnIplRealForwardFft2D>},
    {"IplRealInverseFft2D", Make<CQnIplRealInverseFft2D>},
    {"IplForwardDCT2D", Make<CQnIplForwardDCT2D>},
    {"IplInverseDCT2D", Make<CQnIplInverseDCT2D>},
    {"IplGrayScaleToColor", Make<CQnIplGrayScale2Color>},
    {"IplColorTwist", Make<CQnIplColorTwist>},
};
// Nineteen, taken from the array itself, so both loops follow any change to it.
const int kClassCount = sizeof kClasses / sizeof kClasses[0];

// Made at load, freed at unload; refilled by every listing.
CStringArray g_names;

} // namespace

QN_IP_PLUGIN_EXPORT const char* GQnIpGetDllName() { return "IntelIPL"; }

QN_IP_PLUGIN_EXPORT int GQnIpGetAllClassName(CStringArray* names)
{
    // Emptied first, so a second listing gives 19 names, not 38.
    g_names.RemoveAll();
    for (const SIpEntry& e : kClasses)
        g_names.Add(e.name);
    // names may be NULL when only the count is wanted.
    if (names != NULL)
        names->Copy(g_names);
    return static_cast<int>(g_names.GetSize());
}

QN_IP_PLUGIN_EXPORT CQnImageProcessor* GQnIpNewClass(const char* name)
{
    if (name == NULL)
        return NULL;
    // Bounded by both sizes. Before the first listing g_names is empty, so every name gives NULL.
    // The first equal name wins.
    for (int i = 0; i < g_names.GetSize() && i < kClassCount; ++i)
        if (std::strcmp((LPCTSTR)g_names[i], name) == 0)
            return kClasses[i].make();
    return NULL;
}
