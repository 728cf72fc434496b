// Writes a QnCAD document that shows the math nodes at work: a frame
// generator through "Negation" into a display, and the absolute difference
// of a frame generator and a noisy copy of another into a second display.
// Usage: tavomath_make_demo <TavoMathProcessor.so> <file.qnc>
#include "DemoDocument.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <TavoMathProcessor.so> <file.qnc>\n", argv[0]);
        return 2;
    }
    if (!QnGuiInit(argc, argv))
        return 1;
    CDemoDocument doc;
    if (!doc.LoadPlugins({{"MathProcessor", argv[1]}}))
        return 1;
    const char* builtIn = "BuildInIpClass";
    const char* math = "MathProcessor";
    CQnCadProcessor* circles = doc.Place("FrameGenerator", builtIn, 20, 40);
    CQnCadProcessor* negation = doc.Place("Negation", math, 90, 42);
    CQnCadProcessor* shown = doc.Place("DisplayTrash", builtIn, 160, 10);
    CQnCadProcessor* circles2 = doc.Place("FrameGenerator", builtIn, 20, 150);
    CQnCadProcessor* circles3 = doc.Place("FrameGenerator", builtIn, 20, 220);
    CQnCadProcessor* noise = doc.Place("NoiseGenerator", builtIn, 70, 220);
    CQnCadProcessor* difference = doc.Place("AbsoluteSubtract", math, 160, 180);
    CQnCadProcessor* shown2 = doc.Place("DisplayTrash", builtIn, 230, 150);
    if (!doc.Connect(circles, negation, 0, 0) || !doc.Connect(negation, shown, 0, 0) ||
        !doc.Connect(circles2, difference, 0, 0) || !doc.Connect(circles3, noise, 0, 0) ||
        !doc.Connect(noise, difference, 0, 1) || !doc.Connect(difference, shown2, 0, 0)) {
        std::fprintf(stderr, "the graph could not be made\n");
        return 1;
    }
    return doc.Save(argv[2]) ? 0 : 1;
}
