// Writes a QnCAD document that shows geometry and morphology nodes at work:
// a frame generator through "Rotate" (30 degrees) into a display, and one
// through "Zoom", "Erode" and "VerticalMirror" into a second display; below
// them "StereoDisparity" on a frame and a copy moved 4 columns to the left
// (a "Zoom" by 1 about a centre 4 columns right of the middle), each shown,
// and on a pair of different sizes (its green words).
// Usage: tavogeometry_make_demo <TavoGeometyProcessor.so> <TavoMorph.so> <file.qnc>
#include "GeometryNodes.h"
#include "QnCadDoc.h"

#include <cstdio>

namespace {

CQnCadProcessor* Place(CQnCadDoc& doc, const char* key, const char* dll, int x, int y)
{
    CQnCadProcessor* node = doc.Pipeline().NewProcessor(key, dll, false);
    if (node) {
        CPoint at(x, y);
        node->SetViewPosition(at);
    }
    return node;
}

bool Connect(CQnCadDoc& doc, CQnCadProcessor* from, CQnCadProcessor* to, int outPin = 0, int inPin = 0)
{
    if (!from || !to)
        return false;
    SQnCadLinkInfo out{from, outPin, eOutputPin};
    SQnCadLinkInfo in{to, inPin, eInputPin};
    CQnCadLink* link = doc.Pipeline().NewLink(&out, &in, false);
    if (!link)
        return false;
    link->SetMaxSize(doc.DefaultLink().GetMaxSize());
    link->SetWaitLimit(doc.DefaultLink().GetWaitLimit());
    link->SetWaitMilliSec(doc.DefaultLink().GetWaitMilliSec());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <TavoGeometyProcessor.so> <TavoMorph.so> <file.qnc>\n", argv[0]);
        return 2;
    }
    if (!QnGuiInit(argc, argv))
        return 1;
    CQnCadDoc doc;
    if ((!doc.Roster().GetIpDll("GeometryProcessor") && !doc.Roster().LoadDll(argv[1], false)) ||
        (!doc.Roster().GetIpDll("Morph") && !doc.Roster().LoadDll(argv[2], false))) {
        std::fprintf(stderr, "cannot load the plug-ins\n");
        return 1;
    }
    const char* builtIn = "BuildInIpClass";
    CQnCadProcessor* gen = Place(doc, "FrameGenerator", builtIn, 20, 40);
    CQnCadProcessor* rotate = Place(doc, "Rotate", "GeometryProcessor", 90, 42);
    CQnCadProcessor* shown = Place(doc, "DisplayTrash", builtIn, 160, 10);
    CQnCadProcessor* gen2 = Place(doc, "FrameGenerator", builtIn, 20, 170);
    CQnCadProcessor* zoom = Place(doc, "Zoom", "GeometryProcessor", 70, 172);
    CQnCadProcessor* erode = Place(doc, "Erode", "Morph", 120, 172);
    CQnCadProcessor* mirror = Place(doc, "VerticalMirror", "GeometryProcessor", 170, 172);
    CQnCadProcessor* shown2 = Place(doc, "DisplayTrash", builtIn, 230, 140);
    if (!Connect(doc, gen, rotate) || !Connect(doc, rotate, shown) || !Connect(doc, gen2, zoom) ||
        !Connect(doc, zoom, erode) || !Connect(doc, erode, mirror) || !Connect(doc, mirror, shown2)) {
        std::fprintf(stderr, "the graph could not be made\n");
        return 1;
    }
    CQnCadProcessor* gen3 = Place(doc, "FrameGenerator", builtIn, 20, 310);
    CQnCadProcessor* twice = Place(doc, "FrameDuplicator", builtIn, 80, 310);
    CQnCadProcessor* left = Place(doc, "DisplayThrough", builtIn, 150, 240);
    CQnCadProcessor* moved = Place(doc, "Zoom", "GeometryProcessor", 150, 390);
    CQnCadProcessor* right = Place(doc, "DisplayThrough", builtIn, 220, 380);
    CQnCadProcessor* stereo = Place(doc, "StereoDisparity", "GeometryProcessor", 350, 330);
    CQnCadProcessor* shown3 = Place(doc, "DisplayTrash", builtIn, 420, 290);
    CQnCadProcessor* gen4 = Place(doc, "FrameGenerator", builtIn, 20, 540);
    CQnCadProcessor* gen5 = Place(doc, "FrameGenerator", builtIn, 20, 600);
    CQnCadProcessor* bigger = Place(doc, "Resize", "GeometryProcessor", 90, 602);
    CQnCadProcessor* stereo2 = Place(doc, "StereoDisparity", "GeometryProcessor", 170, 570);
    CQnCadProcessor* shown4 = Place(doc, "DisplayTrash", builtIn, 240, 530);
    if (!Connect(doc, gen3, twice) || !Connect(doc, twice, left, 0) || !Connect(doc, left, stereo, 0, 0) ||
        !Connect(doc, twice, moved, 1) || !Connect(doc, moved, right) || !Connect(doc, right, stereo, 0, 1) ||
        !Connect(doc, stereo, shown3) || !Connect(doc, gen4, stereo2, 0, 0) || !Connect(doc, gen5, bigger) ||
        !Connect(doc, bigger, stereo2, 0, 1) || !Connect(doc, stereo2, shown4)) {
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
    CFile file;
    if (!file.Open(argv[3], CFile::modeCreate | CFile::modeWrite)) {
        std::fprintf(stderr, "cannot write %s\n", argv[3]);
        return 1;
    }
    CArchive ar(&file, CArchive::store);
    doc.Serialize(ar);
    ar.Close();
    file.Close();
    doc.Pipeline().RemoveAll();
    return 0;
}
