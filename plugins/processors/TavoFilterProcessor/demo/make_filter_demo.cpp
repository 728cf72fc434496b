// Writes a QnCAD document that shows filter and morphology nodes at work,
// each chain from a frame generator into a display: "MedianFilter" then
// "ThresholdFilter"; "GammaCorrection" then "MaxFilter"; noise added, then
// "MeanFilter" and "HistogramEqualize"; "MeanFilter" then "ColorFilter"
// turning white black, so only the blurred edges stay;
// "GrayscaleFilter" then "MinFilter"; "Dilate" then "Close".
// Usage: tavofilter_make_demo <TavoFilterProcessor.so> <TavoMorph.so> <file.qnc>
#include "FilterNodes.h"
#include "QnCadDoc.h"

#include <cstdio>
#include <initializer_list>
#include <utility>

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

// A source, the nodes in order and a display, on one row at y.
bool Chain(CQnCadDoc& doc, const char* source, std::initializer_list<std::pair<const char*, const char*>> nodes, int y,
           CQnCadProcessor** last = nullptr)
{
    CQnCadProcessor* from = Place(doc, source, "BuildInIpClass", 20, y + 30);
    int x = 80;
    for (auto [key, dll] : nodes) {
        CQnCadProcessor* node = Place(doc, key, dll, x, y + 32);
        if (!Connect(doc, from, node))
            return false;
        from = node;
        x += node->ViewRect().Width() + 18;
    }
    if (last)
        *last = from;
    return Connect(doc, from, Place(doc, "DisplayTrash", "BuildInIpClass", x + 10, y));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <TavoFilterProcessor.so> <TavoMorph.so> <file.qnc>\n", argv[0]);
        return 2;
    }
    if (!QnGuiInit(argc, argv))
        return 1;
    CQnCadDoc doc;
    if ((!doc.Roster().GetIpDll("FilterProcessor") && !doc.Roster().LoadDll(argv[1], false)) ||
        (!doc.Roster().GetIpDll("Morph") && !doc.Roster().LoadDll(argv[2], false))) {
        std::fprintf(stderr, "cannot load the plug-ins\n");
        return 1;
    }
    const char* f = "FilterProcessor";
    CQnCadProcessor* colour = nullptr;
    if (!Chain(doc, "FrameGenerator", {{"MedianFilter", f}, {"ThresholdFilter", f}}, 10) ||
        !Chain(doc, "FrameGenerator", {{"GammaCorrection", f}, {"MaxFilter", f}}, 140) ||
        !Chain(doc, "FrameGenerator", {{"NoiseGenerator", "BuildInIpClass"}, {"MeanFilter", f}, {"HistogramEqualize", f}}, 270) ||
        !Chain(doc, "FrameGenerator", {{"MeanFilter", f}, {"ColorFilter", f}}, 400, &colour) ||
        !Chain(doc, "FrameGenerator", {{"GrayscaleFilter", f}, {"MinFilter", f}}, 530) ||
        !Chain(doc, "FrameGenerator", {{"Dilate", "Morph"}, {"Close", "Morph"}}, 660)) {
        std::fprintf(stderr, "the graph could not be made\n");
        return 1;
    }
    // The node came from the plug-in, built from the same class.
    static_cast<CQnRgbColorFilter*>(colour)->SetColour(0xFFFFFF);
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
