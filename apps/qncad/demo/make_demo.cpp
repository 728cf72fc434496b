// Writes the demo document: a FrameGenerator feeding a DisplayThrough node
// that passes the frames on to a DisplayTrash node, links with the default
// link's queue settings. Usage: qncad_make_demo <file.qnc>
#include "DemoDocument.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <file.qnc>\n", argv[0]);
        return 2;
    }
    if (!QnGuiInit(argc, argv))
        return 1;
    CDemoDocument doc;
    CQnCadProcessor* source = doc.Place("FrameGenerator", "BuildInIpClass", 30, 100);
    CQnCadProcessor* through = doc.Place("DisplayThrough", "BuildInIpClass", 140, 60);
    CQnCadProcessor* trash = doc.Place("DisplayTrash", "BuildInIpClass", 330, 200);
    if (!doc.Connect(source, through) || !doc.Connect(through, trash)) {
        std::fprintf(stderr, "the built-in node classes are missing\n");
        return 1;
    }
    return doc.Save(argv[1]) ? 0 : 1;
}
