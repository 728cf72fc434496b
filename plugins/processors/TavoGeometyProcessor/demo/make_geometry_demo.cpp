// Writes a QnCAD document that shows geometry and morphology nodes at work:
// a frame generator through "Rotate" (30 degrees) into a display, and one
// through "Zoom", "Erode" and "VerticalMirror" into a second display.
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

bool Connect(CQnCadDoc& doc, CQnCadProcessor* from, CQnCadProcessor* to)
{
    if (!from || !to)
        return false;
    SQnCadLinkInfo out{from, 0, eOutputPin};
    SQnCadLinkInfo in{to, 0, eInputPin};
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
