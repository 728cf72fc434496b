// Helpers shared by the layer's sources; not part of the public surface.
#pragma once

#include "qnipl/types.h"

#include <opencv2/core.hpp>

#include <cstdlib>
#include <initializer_list>

namespace qnipl {

void setStatus(IPLStatus status);

// Writes the call down for the calling thread's CQnIplRecorder, if one is
// alive (qnipl/recorder.h); allocates marks calls that give out pixels.
bool recording();
void noteCall(const char* function, const IplImage* src, const IplImage* dst, std::initializer_list<double> args,
              bool allocates = false);

// An image the operations can work on: pixels present and a header that
// agrees with itself.
bool usable(const IplImage* image);
bool sameShape(const IplImage* a, const IplImage* b);

// A cv::Mat over the image's pixels (no copy).
cv::Mat view(const IplImage* image);

// The source as an operation should read it: a private copy when the
// destination shares its pixels, so writing the destination cannot change
// what is still to be read.
cv::Mat sourceFor(const IplImage* src, const IplImage* dst);

// Whether the processor runs AVX2 code. Chosen at run time by our own
// dispatch rather than by ifunc clones, whose resolvers run before the
// sanitizer runtimes are ready.
inline bool hasAvx2()
{
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}

// Whether the 512-bit byte-permute forms run (AVX-512 BW and VBMI, with
// AVX2 for their tails). QNIPL_NO_AVX512 set in the environment turns them
// off, so the 256-bit forms can be tested on a processor that has both.
inline bool hasAvx512()
{
    static const bool yes = hasAvx2() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vbmi") && !std::getenv("QNIPL_NO_AVX512");
    return yes;
}

// Defines `name` with the given parameters and body twice, once compiled
// for AVX2 and once for the base instruction set, plus a dispatcher under
// `name` itself. For pixel loops written for the vectoriser.
#define QN_WITH_AVX2(name, params, args, body)                                                                 \
    __attribute__((target("avx2"))) void name##Avx2 params body void name##Plain params body void name params \
    {                                                                                                          \
        if (qnipl::hasAvx2()) {                                                                                \
            name##Avx2 args;                                                                                   \
        } else {                                                                                               \
            name##Plain args;                                                                                  \
        }                                                                                                      \
    }

inline unsigned char saturate(int v)
{
    return static_cast<unsigned char>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Runs body and turns an allocation failure inside it into IPL_StsNoMem, so
// no exception ever leaves the C-shaped interface.
template <class F>
void guarded(F&& body)
{
    try {
        body();
    } catch (const std::bad_alloc&) {
        setStatus(IPL_StsNoMem);
    } catch (const cv::Exception&) {
        setStatus(IPL_StsError);
    }
}

} // namespace qnipl
