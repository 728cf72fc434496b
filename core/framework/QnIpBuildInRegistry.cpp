#include "QnIpBuildInRegistry.h"

#include <cstdio>
#include <cstring>

namespace {

// The order is part of the library's interface: the position of a name is
// the class NewIpClass makes for it, and editors list the names this way.
const char* const kNames[] = {
    "Identity",       "Negation",      "Threshold",        "AddNoises",      "Brightness",        "Histogram",
    "GrayScale",      "Convolution",   "VerticalMirror",   "VerticalFlip",   "HorizontalMirror",  "HorizontalFlip",
    "Mean",           "Median",        "Min",              "Max",            "ForwardFFT",        "InverseFFT",
    "Rotate",         "Skeleton",      "HistogramEqualize", "Darken",        "RGBLevel",          "RGBThreshold",
    "RedFilter",      "GreenFilter",   "BlueFilter",       "GammaCorrection", "ColorStretch",     "DrawImage",
    "RCSum",          "Variance",      "GradientMagnitude",
};
constexpr int kCount = sizeof(kNames) / sizeof(kNames[0]);
static_assert(kCount == 33);

// Function-local, so registrations from other files find it built whatever
// order the static initialisers run in.
QnIpBuildInFactory* Factories()
{
    static QnIpBuildInFactory table[kCount] = {};
    return table;
}

} // namespace

int QnIpBuildInClassCount() { return kCount; }

const char* QnIpBuildInClassName(int index) { return index >= 0 && index < kCount ? kNames[index] : NULL; }

QnIpBuildInFactory QnIpBuildInFactoryAt(int index) { return index >= 0 && index < kCount ? Factories()[index] : NULL; }

QnIpBuildInFactory QnIpSetBuildInFactory(const char* name, QnIpBuildInFactory factory)
{
    for (int i = 0; name != NULL && i < kCount; ++i) {
        if (std::strcmp(kNames[i], name) == 0) {
            const QnIpBuildInFactory previous = Factories()[i];
            Factories()[i] = factory;
            return previous;
        }
    }
    fprintf(stderr, "QnIpSetBuildInFactory() %s is not a BuildInIpClass name\n", name != NULL ? name : "(null)");
    return NULL;
}
