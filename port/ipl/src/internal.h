// Helpers shared by the layer's sources; not part of the public surface.
#pragma once

#include "qnipl/types.h"

#include <opencv2/core.hpp>

#include "qnwin/vectors.h"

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
