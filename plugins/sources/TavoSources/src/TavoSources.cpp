// The plug-in's entry points: its name, its class keys in their fixed
// order, and the factory.
#include "QnCadAviFileReader.h"
#include "QnCadDirectShowSource.h"
#include "QnCadGif89FileReader.h"
#include "QnCadImageFileReader.h"
#include "QnCadScreenCapture.h"
#include "QnCadVfwFrameCapture.h"
#include "QnCadProcessorDll.h"

#include <cstring>

namespace {

typedef CQnCadProcessor* (*MakeNode)();

// Every source makes its frames for its one output pin: a record with other
// pin counts is damage (a source without its output lost the frame it made
// every cycle).
template <class T>
CQnCadProcessor* Make()
{
    CQnCadProcessor* node = new T;
    node->FixPinCounts();
    return node;
}

// Keys in list order; a null maker is a class not built yet, which the
// loader reports as "There is no %s in %s dll".
struct SClassEntry {
    const char* key;
    MakeNode make;
};
const SClassEntry kClasses[] = {
    {"AviFileReader", &Make<CQnCadAviFileReader>},
    {"MpegFileReader", &Make<CQnCadDirectShowSource>},
    {"Gif89FileReader", &Make<CQnCadGif89FileReader>},
    {"ImageFileReader", &Make<CQnCadImageFileReader>},
    {"VfwCaptureDevice", &Make<CQnCadVfwFrameCapture>},
    {"ScreenCapture", &Make<CQnCadScreenCapture>},
};

CStringArray& ClassList()
{
    static CStringArray list;
    return list;
}

} // namespace

QN_CAD_PLUGIN_EXPORT const char* GQnCadGetDllName()
{
    return "ImageProducer";
}

QN_CAD_PLUGIN_EXPORT int GQnCadGetAllClassName(CStringArray* keys)
{
    CStringArray& list = ClassList();
    list.RemoveAll();
    for (const SClassEntry& c : kClasses)
        list.Add(c.key);
    if (keys)
        keys->Copy(list);
    return static_cast<int>(list.GetSize());
}

QN_CAD_PLUGIN_EXPORT CQnCadProcessor* GQnCadNewClass(const char* key)
{
    if (!key)
        return NULL;
    CStringArray& list = ClassList();
    for (int i = 0; i < list.GetSize(); ++i) {
        if (std::strcmp(key, list[i]) == 0) {
            for (const SClassEntry& c : kClasses)
                if (list[i] == c.key)
                    return c.make ? c.make() : NULL;
            return NULL;
        }
    }
    return NULL;
}
