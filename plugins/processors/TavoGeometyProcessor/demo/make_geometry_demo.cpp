// Writes a QnCAD document that shows geometry and morphology nodes at work:
// a frame generator through "Rotate" (30 degrees) into a display, and one
// through "Zoom", "Erode" and "VerticalMirror" into a second display; below
// them "StereoDisparity" on a frame and a copy moved 4 columns to the left
// (a "Zoom" by 1 about a centre 4 columns right of the middle), each shown,
// and on a pair of different sizes (its green words).
// Usage: tavogeometry_make_demo <TavoGeometyProcessor.so> <TavoMorph.so> <file.qnc>
#include "GeometryNodes.h"
#include "DemoDocument.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <TavoGeometyProcessor.so> <TavoMorph.so> <file.qnc>\n", argv[0]);
        return 2;
    }
    if (!QnGuiInit(argc, argv))
        return 1;
    CDemoDocument doc;
    if (!doc.LoadPlugins({{"GeometryProcessor", argv[1]}, {"Morph", argv[2]}}))
        return 1;
    const char* builtIn = "BuildInIpClass";
    CQnCadProcessor* gen = doc.Place("FrameGenerator", builtIn, 20, 40);
    CQnCadProcessor* rotate = doc.Place("Rotate", "GeometryProcessor", 90, 42);
    CQnCadProcessor* shown = doc.Place("DisplayTrash", builtIn, 160, 10);
    CQnCadProcessor* gen2 = doc.Place("FrameGenerator", builtIn, 20, 170);
    CQnCadProcessor* zoom = doc.Place("Zoom", "GeometryProcessor", 70, 172);
    CQnCadProcessor* erode = doc.Place("Erode", "Morph", 120, 172);
    CQnCadProcessor* mirror = doc.Place("VerticalMirror", "GeometryProcessor", 170, 172);
    CQnCadProcessor* shown2 = doc.Place("DisplayTrash", builtIn, 230, 140);
    if (!doc.Connect(gen, rotate) || !doc.Connect(rotate, shown) || !doc.Connect(gen2, zoom) ||
        !doc.Connect(zoom, erode) || !doc.Connect(erode, mirror) || !doc.Connect(mirror, shown2)) {
        std::fprintf(stderr, "the graph could not be made\n");
        return 1;
    }
    CQnCadProcessor* gen3 = doc.Place("FrameGenerator", builtIn, 20, 310);
    CQnCadProcessor* twice = doc.Place("FrameDuplicator", builtIn, 80, 310);
    CQnCadProcessor* left = doc.Place("DisplayThrough", builtIn, 150, 240);
    CQnCadProcessor* moved = doc.Place("Zoom", "GeometryProcessor", 150, 390);
    CQnCadProcessor* right = doc.Place("DisplayThrough", builtIn, 220, 380);
    CQnCadProcessor* stereo = doc.Place("StereoDisparity", "GeometryProcessor", 350, 330);
    CQnCadProcessor* shown3 = doc.Place("DisplayTrash", builtIn, 420, 290);
    CQnCadProcessor* gen4 = doc.Place("FrameGenerator", builtIn, 20, 540);
    CQnCadProcessor* gen5 = doc.Place("FrameGenerator", builtIn, 20, 600);
    CQnCadProcessor* bigger = doc.Place("Resize", "GeometryProcessor", 90, 602);
    CQnCadProcessor* stereo2 = doc.Place("StereoDisparity", "GeometryProcessor", 170, 570);
    CQnCadProcessor* shown4 = doc.Place("DisplayTrash", builtIn, 240, 530);
    if (!doc.Connect(gen3, twice) || !doc.Connect(twice, left, 0) || !doc.Connect(left, stereo, 0, 0) ||
        !doc.Connect(twice, moved, 1) || !doc.Connect(moved, right) || !doc.Connect(right, stereo, 0, 1) ||
        !doc.Connect(stereo, shown3) || !doc.Connect(gen4, stereo2, 0, 0) || !doc.Connect(gen5, bigger) ||
        !doc.Connect(bigger, stereo2, 0, 1) || !doc.Connect(stereo2, shown4)) {
        std::fprintf(stderr, "the stereo graph could not be made\n");
        return 1;
    }
    auto* m = static_cast<CQnCadZoomProcessor*>(moved);
    m->m_nCenterX = 80 / 2 + 4;
    m->m_nCenterY = 60 / 2;
    m->m_dFactor = 1.0;
    // The node came from the plug-in, built from the same class.
    static_cast<CQnCadRotateProcessor*>(rotate)->GetProcessor().Dialog().SetValue(30);
    auto* z = static_cast<CQnCadZoomProcessor*>(zoom);
    z->m_nCenterX = z->m_nCenterY = -1;
    z->m_dFactor = 1.5;
    return doc.Save(argv[3]) ? 0 : 1;
}
