// Writes a QnCAD document that plays a movie: the TavoSources movie node
// ("MpegFileReader") feeding a DisplayThrough node and a DisplayTrash node.
// Usage: tavo_make_movie_demo <TavoSources.so> <movie file> <file.qnc> [key]
// With a key ("Gif89FileReader", "ImageFileReader") that source node is
// used instead, on the given GIF or image file; "ScreenCapture" copies the
// screen's top-left 200 x 200 pixels and "VfwCaptureDevice" shows capture
// device 0 (for both the file is then ignored; set QN_CAPTURE_REPLAY to
// play a file as the camera).
#include "QnCadDirectShowSource.h"
#include "DemoDocument.h"
#include "QnCadImageFileReader.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s <TavoSources.so> <movie file> <file.qnc> [key]\n", argv[0]);
        return 2;
    }
    if (!QnGuiInit(argc, argv))
        return 1;
    CDemoDocument doc;
    // A new document may already have found the plug-in in the program's
    // folder: loading it again is then refused, and the one found is used.
    if (!doc.doc.Roster().LoadDll(argv[1], false))
        std::fprintf(stderr, "\n%s not loaded again; using the plug-in already found\n", argv[1]);
    const CString key = argc == 5 ? argv[4] : "MpegFileReader";
    CQnCadProcessor* source = doc.Place(key, "ImageProducer", 30, 100);
    CQnCadProcessor* through = doc.Place("DisplayThrough", "BuildInIpClass", 140, 60);
    CQnCadProcessor* trash = doc.Place("DisplayTrash", "BuildInIpClass", 140, 330);
    if (!doc.Connect(source, through) || !doc.Connect(through, trash)) {
        std::fprintf(stderr, "the node classes are missing\n");
        return 1;
    }
    // The display node sized to show a whole small movie.
    CRect big(140, 60, 140 + 330, 60 + 250);
    through->ResizeViewRect(big);
    // The node is the plug-in's; its settings are inline field accesses.
    if (key == "MpegFileReader")
        static_cast<CQnCadDirectShowSource*>(source)->FilePath() = argv[2];
    else if (key == "ImageFileReader")
        static_cast<CQnCadImageFileReader*>(source)->m_fileList.Add(argv[2]);
    else if (key != "ScreenCapture" && key != "VfwCaptureDevice")
        static_cast<CQnCadMovieFileReader*>(source)->FilePath() = argv[2];
    return doc.Save(argv[3]) ? 0 : 1;
}
