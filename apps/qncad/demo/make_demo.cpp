// Writes the demo document: a FrameGenerator feeding a DisplayThrough node
// that passes the frames on to a DisplayTrash node, links with the default
// link's queue settings. Usage: qncad_make_demo <file.qnc>
#include "QnCadDoc.h"

#include <cstdio>

namespace {

CQnCadProcessor* Place(CQnCadDoc& doc, const char* key, int x, int y)
{
    CQnCadProcessor* node = doc.Pipeline().NewProcessor(key, "BuildInIpClass", false);
    if (node) {
        CPoint at(x, y);
        node->SetViewPosition(at);
    }
    return node;
}

bool Connect(CQnCadDoc& doc, CQnCadProcessor* from, CQnCadProcessor* to)
{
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
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <file.qnc>\n", argv[0]);
        return 2;
    }
    if (!QnGuiInit(argc, argv))
        return 1;
    CQnCadDoc doc;
    CQnCadProcessor* source = Place(doc, "FrameGenerator", 30, 100);
    CQnCadProcessor* through = Place(doc, "DisplayThrough", 140, 60);
    CQnCadProcessor* trash = Place(doc, "DisplayTrash", 330, 200);
    if (!source || !through || !trash || !Connect(doc, source, through) || !Connect(doc, through, trash)) {
        std::fprintf(stderr, "the built-in node classes are missing\n");
        return 1;
    }
    CFile file;
    if (!file.Open(argv[1], CFile::modeCreate | CFile::modeWrite)) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    CArchive ar(&file, CArchive::store);
    doc.Serialize(ar);
    ar.Close();
    file.Close();
    return 0;
}
