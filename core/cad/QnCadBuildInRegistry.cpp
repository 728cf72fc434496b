#include "QnCadBuildInRegistry.h"

#include <cstdio>
#include <cstring>

namespace {

// The order is part of the plug-in's interface: the tree view and the roster
// report the keys in it.
const char* const kKeys[] = {
    "DisplayThrough", "DisplayOver",    "DisplayTrash",   "HistogramDisplay", "FrameDuplicator", "FrameDelay",
    "NoiseGenerator", "FrameGenerator", "FrameCounter",   "VNPipeline",       "Trash",           "FrameCombiner",
};
constexpr int kCount = sizeof(kKeys) / sizeof(kKeys[0]);

// Function-local, so registrations from other files of the library find it
// built whatever order their static initialisers run in.
QnCadBuildInFactory* Factories()
{
    static QnCadBuildInFactory table[kCount] = {};
    return table;
}

int IndexOf(const char* key)
{
    for (int i = 0; key != NULL && i < kCount; ++i)
        if (std::strcmp(kKeys[i], key) == 0)
            return i;
    return -1;
}

} // namespace

int QnCadBuildInClassCount() { return kCount; }

const char* QnCadBuildInClassKey(int index) { return index >= 0 && index < kCount ? kKeys[index] : NULL; }

QnCadBuildInFactory QnCadFindBuildInFactory(const char* key)
{
    const int index = IndexOf(key);
    return index < 0 ? NULL : Factories()[index];
}

QnCadBuildInFactory QnCadSetBuildInFactory(const char* key, QnCadBuildInFactory factory)
{
    const int index = IndexOf(key);
    if (index < 0) {
        fprintf(stderr, "QnCadSetBuildInFactory() %s is not a BuildInIpClass key\n", key != NULL ? key : "(null)");
        return NULL;
    }
    const QnCadBuildInFactory previous = Factories()[index];
    Factories()[index] = factory;
    return previous;
}
