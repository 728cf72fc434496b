// Writes a QnCAD document that shows the math nodes at work: a frame
// generator through "Negation" into a display, and the absolute difference
// of a frame generator and a noisy copy of another into a second display.
// Usage: tavomath_make_demo <TavoMathProcessor.so> <file.qnc>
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

bool Connect(CQnCadDoc& doc, CQnCadProcessor* from, CQnCadProcessor* to, int inPin)
{
    if (!from || !to)
        return false;
    SQnCadLinkInfo out{from, 0, eOutputPin};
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
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <TavoMathProcessor.so> <file.qnc>\n", argv[0]);
        return 2;
    }
    if (!QnGuiInit(argc, argv))
        return 1;
    CQnCadDoc doc;
    // The document may have loaded it already from its roster list.
    if (!doc.Roster().GetIpDll("MathProcessor") && !doc.Roster().LoadDll(argv[1], false)) {
        std::fprintf(stderr, "cannot load %s\n", argv[1]);
        return 1;
    }
    const char* builtIn = "BuildInIpClass";
    const char* math = "MathProcessor";
    CQnCadProcessor* circles = Place(doc, "FrameGenerator", builtIn, 20, 40);
    CQnCadProcessor* negation = Place(doc, "Negation", math, 90, 42);
    CQnCadProcessor* shown = Place(doc, "DisplayTrash", builtIn, 160, 10);
    CQnCadProcessor* circles2 = Place(doc, "FrameGenerator", builtIn, 20, 150);
    CQnCadProcessor* circles3 = Place(doc, "FrameGenerator", builtIn, 20, 220);
    CQnCadProcessor* noise = Place(doc, "NoiseGenerator", builtIn, 70, 220);
    CQnCadProcessor* difference = Place(doc, "AbsoluteSubtract", math, 160, 180);
    CQnCadProcessor* shown2 = Place(doc, "DisplayTrash", builtIn, 230, 150);
    if (!Connect(doc, circles, negation, 0) || !Connect(doc, negation, shown, 0) ||
        !Connect(doc, circles2, difference, 0) || !Connect(doc, circles3, noise, 0) ||
        !Connect(doc, noise, difference, 1) || !Connect(doc, difference, shown2, 0)) {
        std::fprintf(stderr, "the graph could not be made\n");
        return 1;
    }
    CFile file;
    if (!file.Open(argv[2], CFile::modeCreate | CFile::modeWrite)) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    CArchive ar(&file, CArchive::store);
    doc.Serialize(ar);
    ar.Close();
    file.Close();
    doc.Pipeline().RemoveAll();
    return 0;
}
