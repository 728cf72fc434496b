// Writes a QnCAD document that shows filter and morphology nodes at work,
// each chain from a frame generator into a display: "MedianFilter" then
// "ThresholdFilter"; "GammaCorrection" then "MaxFilter"; noise added, then
// "MeanFilter" and "HistogramEqualize"; "MeanFilter" then "ColorFilter"
// turning white black, so only the blurred edges stay;
// "GrayscaleFilter" then "MinFilter"; "Dilate" then "Close".
// Usage: tavofilter_make_demo <TavoFilterProcessor.so> <TavoMorph.so> <file.qnc>
#include "FilterNodes.h"
#include "DemoDocument.h"

#include <cstdio>
#include <initializer_list>
#include <utility>

namespace {

// A source, the nodes in order and a display, on one row at y.
bool Chain(CDemoDocument& doc, const char* source, std::initializer_list<std::pair<const char*, const char*>> nodes, int y,
           CQnCadProcessor** last = nullptr)
{
    CQnCadProcessor* from = doc.Place(source, "BuildInIpClass", 20, y + 30);
    int x = 80;
    for (auto [key, dll] : nodes) {
        CQnCadProcessor* node = doc.Place(key, dll, x, y + 32);
        if (!doc.Connect(from, node))
            return false;
        from = node;
        x += node->ViewRect().Width() + 18;
    }
    if (last)
        *last = from;
    return doc.Connect(from, doc.Place("DisplayTrash", "BuildInIpClass", x + 10, y));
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
    CDemoDocument doc;
    if (!doc.LoadPlugins({{"FilterProcessor", argv[1]}, {"Morph", argv[2]}}))
        return 1;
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
    return doc.Save(argv[3]) ? 0 : 1;
}
