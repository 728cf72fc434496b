/*
 * Test helpers for the math nodes. MagickFrame shells out to ImageMagick's convert to write a
 * temporary 24-bit BMP and loads it back, and PixelsOf turns any frame into an OpenCV matrix so
 * results can be compared with OpenCV references. RunMath looks a key up in a table of Cycle
 * instantiations, one per node class, and runs a single ProcessCode on a fresh node.
 */
#include "math_test_support.h"

#include "MathNodes.h"
#include "support/node_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <unistd.h>

CDib* MagickFrame(const std::string& source)
{
    // Without an executable convert at this path the caller gets NULL, which the tests treat as a
    // reason to skip.
    if (access("/usr/bin/convert", X_OK) != 0)
        return NULL;
    // mkstemp replaces the X's to give a unique name; the descriptor is closed at once because
    // convert writes the file by name.
    char path[] = "/tmp/qnmathXXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return NULL;
    close(fd);
    // source is pasted in as it stands, so it may carry options as well as a picture name. BMP3
    // with TrueColor asks for a 24-bit file.
    const std::string command =
        "/usr/bin/convert " + source + " -type TrueColor BMP3:" + path + " 2>/dev/null";
    CDib* frame = NULL;
    if (std::system(command.c_str()) == 0) {
        frame = new CDib;
        // Any other bit depth is refused, so callers only ever see 24-bit frames.
        if (!frame->Load(path) || frame->m_lpbi->biBitCount != 24) {
            delete frame;
            frame = NULL;
        }
    }
    std::remove(path);
    return frame;
}

cv::Mat PixelsOf(CDib* frame)
{
    CDibImage image(frame);
    cv::Mat m(image.Height(), image.Width(), CV_8UC3);
    for (int y = 0; y < m.rows; ++y)
        for (int x = 0; x < m.cols; ++x) {
            const DWORD p = image.GetPixel(x, y);
            // The low byte of p goes into channel 0, so the matrix holds red, green, blue rather
            // than OpenCV's usual blue, green, red.
            m.at<cv::Vec3b>(y, x) = cv::Vec3b(p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF);
        }
    return m;
}

CDib* CopyOf(CDib* frame)
{
    CDib* copy = new CDib;
    copy->Copy(*frame);
    return copy;
}

namespace {

template <class Node> SMathCycle Cycle(CDib* a, CDib* b)
{
    CNodeCycle<Node> node;
    node.Feed(0, a);
    // One-input nodes never receive b.
    if (node.NumberOfInputPin() > 1)
        node.Feed(1, b);
    const bool result = node.ProcessCode();
    return {node.Take(0), result};
}

struct SRunner {
    const char* key;
    SMathCycle (*run)(CDib*, CDib*);
};

const SRunner kRunners[] = {
    {"Negation", Cycle<CQnCadNegationProcessor>},
    {"Xor", Cycle<CQnCadXorProcessor>},
    {"And", Cycle<CQnCadAndProcessor>},
    {"Or", Cycle<CQnCadOrProcessor>},
    {"Not", Cycle<CQnCadNotProcessor>},
    {"Add", Cycle<CQnCadAddProcessor>},
    {"Subtract", Cycle<CQnCadSubtractProcessor>},
    {"AbsoluteSubtract", Cycle<CQnCadAbsSubtractProcessor>},
    {"Multiply", Cycle<CQnCadMultiplyProcessor>},
    {"Divide", Cycle<CQnCadDivProcessor>},
    {"Modulus", Cycle<CQnCadModProcessor>},
    {"Greater", Cycle<CQnCadGreaterProcessor>},
    {"Less", Cycle<CQnCadLessProcessor>},
    {"Equal", Cycle<CQnCadEqualProcessor>},
    {"LeftShift", Cycle<CQnCadLeftShiftProcessor>},
    {"RightShift", Cycle<CQnCadRightShiftProcessor>},
    {"Scale", Cycle<CQnCadScaleProcessor>},
};

} // namespace

SMathCycle RunMath(const char* key, CDib* a, CDib* b)
{
    for (const SRunner& r : kRunners)
        if (std::strcmp(r.key, key) == 0)
            return r.run(a, b);
    // An unknown key is a nonfatal test failure, not an abort, and yields a NULL output.
    ADD_FAILURE() << "no math node " << key;
    return {NULL, false};
}

bool IsTwoInput(const char* key)
{
    return std::strcmp(key, "Negation") != 0 && std::strcmp(key, "Not") != 0 && std::strcmp(key, "Scale") != 0;
}
