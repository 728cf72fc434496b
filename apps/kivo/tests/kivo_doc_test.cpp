// The ".Kivo" file: exact bytes, lines as written on Windows, names and
// paths with blanks, damaged files refused with the document unchanged, and
// the open and save paths that must never lose the user's work.
#include "kivo_test_support.h"
#include "qntest/fifo.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace kivotest;

namespace {

// The network as its base class writes it.
std::string BaseNetworkText(CKivoRecognizer& rec)
{
    char* text = nullptr;
    std::size_t size = 0;
    // Collects the text into a growing memory buffer through the POSIX open_memstream.
    FILE* f = open_memstream(&text, &size);
    // The qualified call picks the base class's WriteStream without virtual dispatch, so only the
    // base network's part is written.
    EXPECT_TRUE(rec.CBackpropagateNeuralNet::WriteStream(f));
    // fclose sets text and size to the final buffer, so both are read only after it.
    std::fclose(f);
    std::string s(text, size);
    // The stream's buffer is allocated with malloc and belongs to the caller.
    std::free(text);
    return s;
}

// The document of the file example: class a with x.bmp and y.bmp.
void FillExample(CKivoDoc& doc)
{
    // An ASSERT inside a void helper returns from the helper only, so the caller keeps running
    // after a failure here.
    ASSERT_TRUE(doc.AddClass("a"));
    ASSERT_TRUE(doc.GetClass(0)->AddImage("x.bmp"));
    ASSERT_TRUE(doc.GetClass(0)->AddImage("y.bmp"));
}

std::string ExampleFile(CKivoDoc& doc, const char* eol = "\n")
{
    const std::string lines[] = {"KivoFile", "1", "10 18", "1", "a", "2", "x.bmp", "y.bmp", "", "", "CKivoRecognizer",
                                 "2 2"};
    std::string s;
    for (const std::string& l : lines)
        s += l + eol;
    std::string net = BaseNetworkText(doc.m_recognizer);
    // With another line end, the network text's own newlines are converted too, so the whole file
    // uses one ending.
    if (std::string(eol) != "\n") {
        std::string crlf;
        for (char c : net)
            crlf += c == '\n' ? std::string(eol) : std::string(1, c);
        net = crlf;
    }
    return s + net;
}

// Document state compared before and after a refused open.
struct Snapshot {
    std::vector<std::string> classes;
    std::vector<std::vector<std::string>> paths;
    int setup, stale, width, height;
    std::string network;
    CString path;
    BOOL modified;
};

// Copies class names, paths in order, the flags, the image size, the network text, the path name
// and the modified flag.
Snapshot Take(CKivoDoc& doc)
{
    Snapshot s;
    for (CKivoSample* c : doc.m_classes) {
        s.classes.push_back(c->m_name.GetString());
        std::vector<std::string> p;
        for (CSampleImage* i : c->m_images)
            p.push_back(i->m_path.GetString());
        s.paths.push_back(p);
    }
    s.setup = doc.m_setupNeeded;
    s.stale = doc.m_pairsStale;
    s.width = doc.m_imgWidth;
    s.height = doc.m_imgHeight;
    s.network = BaseNetworkText(doc.m_recognizer);
    s.path = doc.GetPathName();
    s.modified = doc.IsModified();
    return s;
}

void ExpectSame(const Snapshot& a, const Snapshot& b, const std::string& what)
{
    EXPECT_EQ(a.classes, b.classes) << what;
    EXPECT_EQ(a.paths, b.paths) << what;
    EXPECT_EQ(a.setup, b.setup) << what;
    EXPECT_EQ(a.width, b.width) << what;
    EXPECT_EQ(a.height, b.height) << what;
    EXPECT_EQ(a.network, b.network) << what;
    EXPECT_EQ(a.path, b.path) << what;
    EXPECT_EQ(a.modified, b.modified) << what;
}

} // namespace

TEST(KivoFile, NewDocumentWritesTheExampleBytes)
{
    CKivoDoc doc;
    FillExample(doc);
    // One class gives a recogniser with a 2 by 2 input (4 inputs), 2 outputs and 2 hidden units.
    EXPECT_EQ(doc.m_recognizer.m_imgWidth, 2);
    EXPECT_EQ(doc.m_recognizer.m_nInputs, 4);
    EXPECT_EQ(doc.m_recognizer.m_nOutputs, 2);
    EXPECT_EQ(doc.m_recognizer.HiddenCount(), 2);
    ASSERT_TRUE(doc.WriteKivoFile("ex.Kivo"));
    EXPECT_EQ(ReadFile("ex.Kivo"), ExampleFile(doc));
    struct stat st;
    ASSERT_EQ(stat("ex.Kivo", &st), 0);
    // 0044 are the group and other read bits; at least one must be set.
    EXPECT_NE(st.st_mode & 0044, 0u) << "a saved document is readable like any new file";
}

TEST(KivoFile, ExampleReadsBackInBothLineEnds)
{
    CKivoDoc writer;
    FillExample(writer);
    for (const char* eol : {"\n", "\r\n"}) {
        WriteFile("in.Kivo", ExampleFile(writer, eol));
        CQnMessageBoxScript boxes;
        CKivoDoc doc;
        // The document starts with a class old and a clear stale flag, so the read must replace
        // the classes and set the flag again.
        ASSERT_TRUE(doc.AddClass("old"));
        doc.m_pairsStale = 0;
        ASSERT_TRUE(doc.ReadKivoFile("in.Kivo")) << (eol[0] == '\r' ? "CRLF" : "LF");
        EXPECT_EQ(boxes.Count(), 0u);
        ASSERT_EQ(doc.GetClassCount(), 1);
        EXPECT_EQ(doc.GetClass(0)->m_name, CString("a"));
        ASSERT_EQ(doc.GetClass(0)->GetImageCount(), 2);
        EXPECT_EQ(doc.GetClass(0)->GetImage(0)->m_path, CString("x.bmp"));
        EXPECT_EQ(doc.GetClass(0)->GetImage(1)->m_path, CString("y.bmp"));
        // Reading records the paths only; the pictures are not loaded.
        EXPECT_FALSE(doc.GetClass(0)->GetImage(0)->IsLoaded());
        // The image size comes from the 10 18 line, while the network read back keeps its own 2 by
        // 2 input.
        EXPECT_EQ(doc.m_imgWidth, 10);
        EXPECT_EQ(doc.m_imgHeight, 18);
        EXPECT_EQ(doc.m_setupNeeded, 1);
        EXPECT_EQ(doc.m_pairsStale, 1);
        EXPECT_EQ(BaseNetworkText(doc.m_recognizer), BaseNetworkText(writer.m_recognizer));
        EXPECT_EQ(doc.m_recognizer.m_imgWidth, 2);
    }
}

TEST(KivoFile, NamesAndPathsWithBlanksRoundTrip)
{
    CQnMessageBoxScript boxes;
    CKivoDoc doc;
    // Leading and trailing blanks and tabs of a class name are trimmed.
    ASSERT_TRUE(doc.AddClass("  ankle boot \t"));
    ASSERT_TRUE(doc.AddClass("bag"));
    ASSERT_TRUE(doc.GetClass(0)->AddImage("My Pictures/a b.bmp"));
    // A path keeps its leading blank.
    ASSERT_TRUE(doc.GetClass(0)->AddImage(" lead.bmp"));
    ASSERT_TRUE(doc.GetClass(1)->AddImage("/abs/x y/z.JPG"));
    EXPECT_EQ(doc.GetClass(0)->m_name, CString("ankle boot"));
    // A name of blanks only is refused without a message; only one message is counted at the end.
    EXPECT_FALSE(doc.AddClass("   "));
    // A name containing a newline is refused with a message.
    EXPECT_FALSE(doc.AddClass("two\nlines"));
    EXPECT_EQ(doc.GetClassCount(), 2);
    // Two outputs for the two classes, with a 3 by 4 input size that must survive the round trip.
    doc.m_recognizer.Create(3, 4, 5, 2);
    // Cleared so that the round trip is shown to carry the flag.
    doc.m_setupNeeded = 0;
    ASSERT_TRUE(doc.WriteKivoFile("blanks.Kivo"));
    CKivoDoc back;
    ASSERT_TRUE(back.ReadKivoFile("blanks.Kivo"));
    const Snapshot a = Take(doc), b = Take(back);
    EXPECT_EQ(a.classes, b.classes);
    EXPECT_EQ(a.paths, b.paths);
    EXPECT_EQ(b.setup, 0);
    EXPECT_EQ(a.network, b.network);
    EXPECT_EQ(back.m_recognizer.m_imgWidth, 3);
    EXPECT_EQ(back.m_recognizer.m_imgHeight, 4);
    EXPECT_EQ(boxes.Count(), 1u) << "only the refused two-line name";
}

// A file of another kind, a cut at any line, absurd counts and an
// over-long path: refused with one message that says why (a file of another
// kind: its own message first), and the document stays as it was.
TEST(KivoFile, DamagedFilesLeaveTheDocumentUnchanged)
{
    CKivoDoc writer;
    FillExample(writer);
    const std::string good = ExampleFile(writer);
    // An image count beyond the file: every following line (the next
    // class, the network's text) would be read as a path of unknown type.
    std::string longCount = "KivoFile\n1\n10 18\n2\na\n100000\nx.bmp\nb\n1\ny.bmp\n\n\n";
    // Two thousand short lines follow, far fewer than the 100000 paths the class claims.
    for (int i = 0; i < 2000; ++i)
        longCount += "0.125 " + std::to_string(i) + "\n";
    // The NUL cases give their length, 33, so the bytes after the first NUL are kept; a C string
    // would end there.
    std::vector<std::pair<std::string, std::string>> cases = {
        {"image count beyond the file", longCount},
        {"other kind", "KivoFileX\n" + good.substr(good.find('\n') + 1)},
        {"count 2147483647", "KivoFile\n1\n10 18\n2147483647\na\n0\n"},
        {"negative count", "KivoFile\n1\n10 18\n-1\n"},
        {"image count 2147483647", "KivoFile\n1\n10 18\n1\na\n2147483647\nx.bmp\n"},
        {"count not a number", "KivoFile\n1\n10 18\none\n"},
        {"count out of int range", "KivoFile\n1\n10 18\n99999999999\n"},
        {"zero width", "KivoFile\n1\n0 18\n0\n\n\n"},
        {"huge size", "KivoFile\n1\n100000 100000\n0\n\n\n"},
        {"NUL bytes in a class name", std::string("KivoFile\n1\n10 18\n2\na\n0\n\0\0 18\n0\n\n\n", 33)},
        {"NUL byte in an image path", std::string("KivoFile\n1\n10 18\n1\na\n1\nx.bmp\0y\n\n\n", 33)},
        {"path one byte over the limit",
         "KivoFile\n1\n10 18\n1\na\n1\n" + std::string(kKivoMaxText - 3, 'p') + ".bmp\n\n\n"},
    };
    // Every cut before the network begins.
    std::size_t pos = 0;
    int line = 0;
    // The last three newlines before networkStart end the line y.bmp and the two blank lines.
    // Stopping below networkStart - 3 makes the last cut the one after the line x.bmp.
    const std::size_t networkStart = good.find("CKivoRecognizer");
    while ((pos = good.find('\n', pos)) != std::string::npos && pos < networkStart - 3) {
        ++pos;
        cases.push_back({"cut after line " + std::to_string(++line), good.substr(0, pos)});
    }
    cases.push_back({"cut inside a line", good.substr(0, 12)});
    for (const auto& [what, bytes] : cases) {
        WriteFile("bad.Kivo", bytes);
        CKivoDoc doc;
        // Each case starts from a document with a class, an image, a path and a clear modified
        // flag, so any change made by the refused open shows in the snapshot.
        ASSERT_TRUE(doc.AddClass("keep"));
        ASSERT_TRUE(doc.GetClass(0)->AddImage("keep.bmp"));
        doc.m_setupNeeded = 0;
        doc.SetPathName("/somewhere/kept.Kivo", FALSE);
        doc.SetModifiedFlag(FALSE);
        const Snapshot before = Take(doc);
        CQnMessageBoxScript boxes;
        // The whole open path is exercised, message boxes included.
        EXPECT_FALSE(doc.OnOpenDocument("bad.Kivo")) << what;
        ExpectSame(before, Take(doc), what);
        const auto records = boxes.Records();
        ASSERT_FALSE(records.empty()) << what;
        // A file of another kind gets its own message first, then the general failure.
        if (what == "other kind") {
            ASSERT_EQ(records.size(), 2u) << "kind, then failure";
            EXPECT_EQ(records[0].text, "File bad.Kivo is NOT\nan Kivo file format");
            EXPECT_EQ(records[1].text, "Fail to open\nFile --> bad.Kivo");
            continue;
        }
        ASSERT_EQ(records.size(), 1u) << what << ": " << records[0].text;
        const std::string head = "Fail to open\nFile --> bad.Kivo\n";
        // Every other case shows one message that begins with the failure head.
        EXPECT_EQ(records[0].text.rfind(head, 0), 0u) << what << ": " << records[0].text;
        // After the head, the message must carry a reason.
        EXPECT_GT(records[0].text.size(), head.size()) << what << ": the reason";
    }
    // The image count case names its class.
    WriteFile("bad.Kivo", longCount);
    CKivoDoc doc;
    CQnMessageBoxScript boxes;
    EXPECT_FALSE(doc.OnOpenDocument("bad.Kivo"));
    ASSERT_EQ(boxes.Count(), 1u);
    // Classes count from 1: class a, the first of two, runs out of lines before its paths end.
    EXPECT_EQ(boxes.Records()[0].text, "Fail to open\nFile --> bad.Kivo\nclass 1 of 2 is cut or damaged");
}

// A named pipe would hold the program until some other program wrote to it.
TEST(KivoFile, APipeIsRefusedAtOnceWithItsReason)
{
    qntest::BlockingFifo fifo("pipe.Kivo");
    ASSERT_TRUE(fifo.Made());
    CKivoDoc doc;
    CQnMessageBoxScript boxes;
    // stderr is captured only to keep the log quiet; only the message box is checked.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(doc.OnOpenDocument("pipe.Kivo"));
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(boxes.Count(), 1u);
    // The reason names the kind of file found.
    EXPECT_EQ(boxes.Records()[0].text, "Fail to open\nFile --> pipe.Kivo\nnot a regular file (a named pipe)");
    EXPECT_FALSE(fifo.Released());
}

// Paths of unknown types in a sound file are left out, told in one message.
TEST(KivoFile, UnknownImageTypesAreLeftOutWithOneMessage)
{
    struct Case {
        const char* what;
        std::string paths;
        int count;
        std::vector<std::string> kept;
        std::string message; // empty: none
    } cases[] = {
        {"none", "x.bmp\ny.gif\n", 2, {"x.bmp", "y.gif"}, ""},
        {"one", "x.bmp\nz.png\n", 2, {"x.bmp"}, "file type .png is unknown"},
        {"three", "a.txt\nx.bmp\nb.png\nc.tif\n", 4, {"x.bmp"},
         "file type .txt is unknown\n3 image paths of unknown types were left out"},
    };
    for (const Case& c : cases) {
        // A file with one class and no network; c.count is written as the image count.
        WriteFile("types.Kivo", "KivoFile\n1\n10 18\n1\na\n" + std::to_string(c.count) + "\n" + c.paths + "\n\n");
        CKivoDoc doc;
        CQnMessageBoxScript boxes;
        ASSERT_TRUE(doc.ReadKivoFile("types.Kivo")) << c.what;
        std::vector<std::string> kept;
        for (int i = 0; i < doc.GetClass(0)->GetImageCount(); ++i)
            kept.push_back(doc.GetClass(0)->GetImage(i)->m_path.GetString());
        EXPECT_EQ(kept, c.kept) << c.what;
        // The file has no network: that is said first.
        const auto records = boxes.Records();
        // One message for the missing network, plus one for the unknown types when there are any.
        // With several, the first type is named and the total follows in the same message.
        ASSERT_EQ(records.size(), c.message.empty() ? 1u : 2u) << c.what;
        if (!c.message.empty())
            EXPECT_EQ(records.back().text, c.message) << c.what;
    }
}

// A relative path read is looked for beside the document first, then in
// the working folder (older files counted from there); one in neither stays
// as written and is listed as missing. Written back, a picture in the
// document's folder or below is kept relative to it and any other whole, so
// a document saved elsewhere still names the same files.
TEST(KivoFile, PicturePathsCountFromTheDocumentsFolder)
{
    // Absolute working folder from which the expected paths are built.
    const std::string work = CurrentDir();
    // doc/dir.bmp is a folder that carries a picture's name.
    for (const char* d : {"doc/pics", "doc/dir.bmp", "docx", "other"})
        std::filesystem::create_directories(d);
    // The files hold only BM; here they need only exist.
    for (const char* f : {"doc/pics/beside.bmp", "work.bmp", "doc/both.bmp", "both.bmp", "docx/a.bmp"})
        WriteFile(f, "BM");
    // Each row gives the path stored in the file, the path after reading, and the path written
    // when the document is saved in doc/ and in other/.
    struct Row {
        std::string stored, read, writtenBeside, writtenElsewhere;
    } rows[] = {
        {"pics/beside.bmp", work + "/doc/pics/beside.bmp", "pics/beside.bmp", work + "/doc/pics/beside.bmp"},
        {"./pics/../pics/beside.bmp", work + "/doc/pics/beside.bmp", "pics/beside.bmp",
         work + "/doc/pics/beside.bmp"},
        {"work.bmp", work + "/work.bmp", work + "/work.bmp", work + "/work.bmp"},
        {"both.bmp", work + "/doc/both.bmp", "both.bmp", work + "/doc/both.bmp"},
        // A folder sharing the document folder's name as a prefix is outside it.
        {work + "/docx/a.bmp", work + "/docx/a.bmp", work + "/docx/a.bmp", work + "/docx/a.bmp"},
        {"gone.bmp", "gone.bmp", "gone.bmp", "gone.bmp"},
        {"dir.bmp", "dir.bmp", "dir.bmp", "dir.bmp"}, // a folder is no picture
    };
    std::string paths;
    for (const Row& r : rows)
        paths += r.stored + "\n";
    // The document lies in doc/, while the working folder is its parent. both.bmp exists in both
    // folders and resolves beside the document.
    WriteFile("doc/d.Kivo", "KivoFile\n1\n10 18\n1\na\n" + std::to_string(std::size(rows)) + "\n" + paths + "\n\n");
    CQnMessageBoxScript boxes; // the file has no network
    CKivoDoc doc;
    ASSERT_TRUE(doc.ReadKivoFile("doc/d.Kivo"));
    ASSERT_EQ(doc.GetClass(0)->GetImageCount(), static_cast<int>(std::size(rows)));
    for (std::size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(doc.GetClass(0)->GetImage(static_cast<int>(i))->m_path, CString(rows[i].read.c_str())) << i;
    // Missing paths are listed in the form in which they were stored.
    EXPECT_EQ(doc.m_missingImages, (std::vector<std::string>{"gone.bmp", "dir.bmp"}));
    for (const char* target : {"doc/again.Kivo", "other/moved.Kivo"}) {
        ASSERT_TRUE(doc.WriteKivoFile(target));
        std::string expected = "\na\n" + std::to_string(std::size(rows)) + "\n";
        for (const Row& r : rows)
            expected += (target[0] == 'd' ? r.writtenBeside : r.writtenElsewhere) + "\n";
        const std::string bytes = ReadFile(target);
        // Searched as a substring, so the header and the network around the class block are not
        // compared.
        EXPECT_NE(bytes.find(expected), std::string::npos) << target << "\n" << bytes;
    }
}

// A save replaces the user's file, not what stands for it: a new file gets
// the mode a new file gets, a private one stays private, a linked file gets
// the bytes and the link stays, and a link left under the old temporary
// name (a killed save's, or planted) is never written through. After the
// saves nothing else is left in the folder.
TEST(KivoFile, SavesKeepTheModeTheLinkAndForeignFiles)
{
    const std::string dir = CurrentDir() + "/saves";
    // A fresh folder, so the final listing shows everything the saves left there.
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    const std::string path = dir + "/a.Kivo", link = dir + "/link.Kivo", victim = CurrentDir() + "/victim";
    WriteFile(victim, "not ours");
    // A link under the temporary name a.Kivo.tmp points at a file outside the folder. No save may
    // write through it.
    ASSERT_EQ(::symlink(victim.c_str(), (path + ".tmp").c_str()), 0);
    CKivoDoc doc;
    FillExample(doc);
    ASSERT_TRUE(doc.WriteKivoFile(path.c_str()));
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // umask can only be read by setting it, so it is set to 0 and put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // With the common mask 022 this is 0644.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << "the mode a new file gets";

    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    // A relative link, resolved inside the saves folder to a.Kivo.
    ASSERT_EQ(::symlink("a.Kivo", link.c_str()), 0);
    // Saved twice, so the second save also meets whatever the first left behind.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(doc.WriteKivoFile(link.c_str()));
    EXPECT_EQ(ReadFile(path), ExampleFile(doc));
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The planted link's target keeps its bytes.
    EXPECT_EQ(ReadFile(victim), "not ours");
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    // Only the document, the planted link and the user's link remain.
    EXPECT_EQ(names, (std::vector<std::string>{"a.Kivo", "a.Kivo.tmp", "link.Kivo"}));
}

// Network text this library cannot read (a file written elsewhere), or one
// that does not fit: the classes open, a fitting network is made, once said.
TEST(KivoFile, UnreadableOrUnfitNetworkIsReplaced)
{
    CKivoDoc writer;
    FillExample(writer);
    const std::string good = ExampleFile(writer);
    // Everything up to the recogniser's name: the classes without their network.
    const std::string head = good.substr(0, good.find("CKivoRecognizer"));
    struct Case {
        std::string what, bytes;
        int setupInFile;
    } cases[] = {
        {"foreign network text", head + "CKivoRecognizer\n10 18\nSomeOtherNet 1 2 3\n", 0},
        {"no network at all", head, 0},
        {"outputs differ from the classes", good.substr(0, good.find("\n")) + "\n0\n" + good.substr(good.find("10 18")),
         0},
    };
    // The three cases are unreadable network text, no network at all, and the second line changed
    // from 1 to 0, which leaves the file's two-output network facing one class.
    for (const Case& c : cases) {
        WriteFile("net.Kivo", c.bytes);
        CQnMessageBoxScript boxes;
        CKivoDoc doc;
        ASSERT_TRUE(doc.ReadKivoFile("net.Kivo")) << c.what;
        ASSERT_EQ(doc.GetClassCount(), 1) << c.what;
        EXPECT_EQ(doc.GetClass(0)->GetImageCount(), 2);
        EXPECT_EQ(doc.m_setupNeeded, 1) << c.what;
        // The new network is sized from the file: 10 * 18 = 180 inputs and one output for the one
        // class.
        EXPECT_EQ(doc.m_recognizer.m_nInputs, 180) << c.what;
        EXPECT_EQ(doc.m_recognizer.m_nOutputs, 1) << c.what;
        ASSERT_EQ(boxes.Count(), 1u) << c.what;
        EXPECT_EQ(boxes.Records()[0].text,
                  "The network in net.Kivo does not fit its classes.\nA new one was made: set it up before training.");
    }
}

TEST(KivoFile, OpenAsksToSaveAndStopsWhenThatSaveDoesNot)
{
    CKivoDoc writer;
    FillExample(writer);
    ASSERT_TRUE(writer.WriteKivoFile("other.Kivo"));
    struct Case {
        const char* what;
        std::vector<int> answers;
        // Paths the scripted file dialog returns, in order.
        std::vector<QnCommonDialogAnswer> files;
        bool opened;
    } cases[] = {
        {"Cancel", {IDCANCEL}, {}, false},
        {"Yes, Save As cancelled", {IDYES}, {QnCommonDialogAnswer::Cancel()}, false},
        {"Yes, save fails", {IDYES, IDOK}, {QnCommonDialogAnswer::Path("/no/such/dir/x.Kivo")}, false},
        {"Yes, saved", {IDYES}, {QnCommonDialogAnswer::Path(CurrentDir() + "/mine.Kivo")}, true},
        {"No", {IDNO}, {}, true},
    };
    for (const Case& c : cases) {
        // Removed first, so a file saved by an earlier case cannot pass for this one.
        std::remove("mine.Kivo");
        CKivoDoc doc;
        ASSERT_TRUE(doc.AddClass("mine"));
        // Answers are used in order. The first answers the save question; in the failing case,
        // IDOK closes the failure message.
        CQnMessageBoxScript boxes(c.answers);
        CQnCommonDialogScript files(c.files);
        EXPECT_EQ(doc.OnOpenDocument("other.Kivo") != 0, c.opened) << c.what;
        // The first message is always the save question.
        EXPECT_EQ(boxes.Records()[0].text, "Save Changes?\nbefore opening a new file") << c.what;
        ASSERT_EQ(doc.GetClassCount(), 1);
        // When the open goes ahead, the document holds class a from other.Kivo; otherwise it keeps
        // its own class.
        EXPECT_EQ(doc.GetClass(0)->m_name, CString(c.opened ? "a" : "mine")) << c.what;
        EXPECT_EQ(doc.IsModified(), c.opened ? FALSE : TRUE) << c.what;
        // The saved file must hold the document's own class, written before the open replaced it.
        if (std::string(c.what) == "Yes, saved") {
            CKivoDoc saved;
            ASSERT_TRUE(saved.ReadKivoFile("mine.Kivo"));
            EXPECT_EQ(saved.GetClass(0)->m_name, CString("mine"));
        }
    }
}

TEST(KivoFile, FailedSaveKeepsTheOldFileAndTheModifiedFlag)
{
    CKivoDoc doc;
    FillExample(doc);
    ASSERT_TRUE(doc.WriteKivoFile("keep.Kivo"));
    const std::string before = ReadFile("keep.Kivo");
    // A file-size limit makes the writes fail part-way, as a full disk would.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // A limit of 100 bytes on any file this process writes.
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    CQnMessageBoxScript boxes;
    doc.AddClass("b");
    const BOOL saved = doc.OnSaveDocument("keep.Kivo");
    // Restored before any assertion, so an early return cannot leave the limit in place for later
    // tests.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(saved);
    EXPECT_TRUE(doc.IsModified());
    // The old file keeps its bytes: the failed write did not replace it.
    EXPECT_EQ(ReadFile("keep.Kivo"), before);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Records()[0].text, "Fail to save\nFile --> keep.Kivo");
}

TEST(KivoFile, SaveWithoutChangesWritesNothingSaveAsWrites)
{
    CKivoDoc doc;
    FillExample(doc);
    // With no unsaved changes, OnSaveDocument returns true without writing.
    doc.SetModifiedFlag(FALSE);
    EXPECT_TRUE(doc.OnSaveDocument("nothing.Kivo"));
    // The test expects no bytes at that name.
    EXPECT_EQ(ReadFile("nothing.Kivo"), "");
    CQnCommonDialogScript files({QnCommonDialogAnswer::Path(CurrentDir() + "/as.Kivo")});
    // Save As writes even without changes, to the path from the scripted dialog, and then clears
    // the modified flag.
    EXPECT_TRUE(doc.DoFileSaveAs());
    EXPECT_EQ(ReadFile("as.Kivo"), ExampleFile(doc));
    EXPECT_FALSE(doc.IsModified());
    // The dialog offers Kivo files first, then all files.
    EXPECT_EQ(files.Records()[0].filter, "Kivo File(*.Kivo)|*.Kivo|All Files (*.*)|*.*||");
}

TEST(KivoFile, RemoveClassByNameTakesTheFirst)
{
    CKivoDoc doc;
    // Two classes share the name b.
    for (const char* n : {"a", "b", "b"})
        ASSERT_TRUE(doc.AddClass(n));
    doc.GetClass(2)->AddImage("second.bmp");
    doc.m_setupNeeded = 0;
    doc.m_pairsStale = 0;
    doc.SetModifiedFlag(FALSE);
    // The first match, at index 1, is removed. The second b moves to index 1 with its image.
    EXPECT_TRUE(doc.RemoveClass("b"));
    ASSERT_EQ(doc.GetClassCount(), 2);
    EXPECT_EQ(doc.GetClass(1)->GetImageCount(), 1);
    // Removal marks the network for setup, the pairs as stale and the document as modified.
    EXPECT_EQ(doc.m_setupNeeded, 1);
    EXPECT_EQ(doc.m_pairsStale, 1);
    EXPECT_TRUE(doc.IsModified());
    // No class named c exists, so nothing is removed.
    EXPECT_FALSE(doc.RemoveClass("c"));
    EXPECT_EQ(doc.FindClass("b"), doc.GetClass(1));
    // Names are matched with case counted: B does not find b.
    EXPECT_EQ(doc.FindClass("B"), nullptr);
}
