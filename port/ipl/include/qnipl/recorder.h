// Test aid: what the calling thread asked of the layer.
//
// While a CQnIplRecorder is alive on a thread, every call that thread makes
// to an operation, to iplSet, iplGetRotateShift, or to a call that gives out
// or frees an image, is written down with its plain arguments in order.
// Pixel access (iplGetPixel, iplPutPixel) is not recorded: processors call
// it once per pixel. Other threads' calls are not seen, so a test records
// exactly the processor it drives on its own thread. One recorder per thread
// at a time (a second one on the same thread is ignored while the first
// lives). With no recorder alive a call costs one thread-local test.
//
// Not part of the image library's surface: include "qnipl/recorder.h"
// explicitly; qnipl.h does not.
#pragma once

#include "qnipl/types.h"

#include <string>
#include <vector>

struct QnIplCall {
    std::string function;          // "iplBlur"
    std::vector<double> args;      // numeric arguments in the call's order
    const IplImage* src = nullptr; // first image argument, or the image made or freed
    const IplImage* dst = nullptr; // second image argument
};

class CQnIplRecorder {
public:
    CQnIplRecorder();
    ~CQnIplRecorder();
    CQnIplRecorder(const CQnIplRecorder&) = delete;
    CQnIplRecorder& operator=(const CQnIplRecorder&) = delete;

    const std::vector<QnIplCall>& Calls() const { return m_calls; }
    // The calls to one function, in order.
    std::vector<QnIplCall> CallsTo(const char* function) const;
    // Blocks of pixel memory given out: iplAllocateImage, iplCloneImage of
    // an image with pixels, iplTranslateDIB.
    int PixelAllocations() const { return m_allocations; }
    void Clear();

    // Used by the layer itself.
    void Add(QnIplCall call, bool allocates);

private:
    std::vector<QnIplCall> m_calls;
    int m_allocations = 0;
    bool m_active = false;
};
