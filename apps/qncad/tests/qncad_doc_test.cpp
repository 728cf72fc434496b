#include "QnCadDoc.h"
#include "qntest/fifo.h"
#include "support/record_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

Bytes Store(CQnCadDoc& doc)
{
    return ArchiveBytes([&](CArchive& ar) { doc.Serialize(ar); });
}

void Load(CQnCadDoc& doc, const Bytes& bytes)
{
    LoadBytes(bytes, [&](CArchive& ar) { doc.Serialize(ar); });
}

Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Hand-computed: an empty document as the constructor leaves it.
const Bytes kEmptyDocument = {
    0x09, 'Q', 'n', 'C', 'a', 'd', 'F', 'i', 'l', 'e',  // header string
    0xE8, 0x03, 0x00, 0x00, 0xE8, 0x03, 0x00, 0x00,      // canvas 1000 x 1000
    0x0A, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,      // default link: 10 frames, wait limit -1,
    0x64, 0x00, 0x00, 0x00,                              // 100 ms
    0xE8, 0x03, 0x00, 0x00, 0xD0, 0x07, 0x00, 0x00,      // pipeline: next link id 1000, next node id 2000,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,      // no links, no nodes,
    0x00, 0xC8, 0xC8, 0x00,                              // link colour
};

class QnCadDocTest : public testing::Test {
protected:
    void SetUp() override { std::remove(CQnCadDoc::IniPath()); }
    void TearDown() override { std::remove(CQnCadDoc::IniPath()); }
};

TEST_F(QnCadDocTest, EmptyDocumentHasTheHandWrittenBytes)
{
    CQnCadDoc doc;
    EXPECT_EQ(Store(doc), kEmptyDocument);
}

TEST_F(QnCadDocTest, SavedGraphLoadsBackToTheSameBytesWithCanvasAndLinkDefaults)
{
    CQnCadDoc doc;
    doc.m_canvasWidth = 640;
    doc.m_canvasHeight = 480;
    doc.DefaultLink().SetMaxSize(5);
    doc.DefaultLink().SetWaitLimit(3);
    doc.DefaultLink().SetWaitMilliSec(20);
    CQnCadProcessor* source = doc.Pipeline().NewProcessor("FrameGenerator", "BuildInIpClass", false);
    CQnCadProcessor* sink = doc.Pipeline().NewProcessor("DisplayThrough", "BuildInIpClass", false);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(sink, nullptr);
    const Bytes saved = Store(doc);
    ASSERT_GT(saved.size(), kEmptyDocument.size());
    EXPECT_EQ(Bytes(saved.begin() + 10, saved.begin() + 30),
              (Bytes{0x80, 0x02, 0, 0, 0xE0, 0x01, 0, 0, 5, 0, 0, 0, 3, 0, 0, 0, 20, 0, 0, 0}));

    CQnCadDoc other;
    Load(other, saved);
    EXPECT_EQ(other.m_canvasWidth, 640);
    EXPECT_EQ(other.m_canvasHeight, 480);
    EXPECT_EQ(other.DefaultLink().GetMaxSize(), 5);
    EXPECT_EQ(other.Pipeline().NumberOfProcessor(), 2);
    EXPECT_EQ(Store(other), saved);
}

TEST_F(QnCadDocTest, ForeignFileGivesOneBoxAndLeavesTheGraph)
{
    CQnCadDoc doc;
    ASSERT_NE(doc.Pipeline().NewProcessor("FrameGenerator", "BuildInIpClass", false), nullptr);
    CQnMessageBoxScript script;
    Load(doc, Bytes{0x09, 'N', 'o', 't', 'Q', 'n', 'C', 'a', 'd', '!', 1, 2, 3});
    const auto records = script.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, "This is not an QuillonCad data file");
    EXPECT_EQ(doc.Pipeline().NumberOfProcessor(), 1);
    EXPECT_EQ(doc.m_canvasWidth, 1000);
}

TEST_F(QnCadDocTest, IniIsWrittenAtDestructionAndReadBack)
{
    delete new CQnCadDoc;
    const Bytes ini = ReadFile(std::string(CQnCadDoc::IniPath()));
    const std::string dir(CQnCadDoc::StartupDirectory());
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    Bytes expected = {0xD0, 0x04, 0x00, 0x00, static_cast<BYTE>(dir.size())};
    expected.insert(expected.end(), dir.begin(), dir.end());
    ASSERT_GE(ini.size(), expected.size());
    EXPECT_EQ(Bytes(ini.begin(), ini.begin() + static_cast<long>(expected.size())), expected);

    // Read back: the roster list loads and the same file is written again.
    delete new CQnCadDoc;
    EXPECT_EQ(ReadFile(std::string(CQnCadDoc::IniPath())), ini);
}

TEST_F(QnCadDocTest, DamagedOrForeignIniFallsBackToTheScan)
{
    const std::vector<Bytes> cases = {
        {0xD0, 0x04},                                  // ends inside the signature
        {0xD0, 0x04, 0x00, 0x00, 0x40, '/', 'x'},      // string longer than the file
        {0xD1, 0x04, 0x00, 0x00, 0x01, '/'},           // wrong signature
        {0xD0, 0x04, 0x00, 0x00, 0x05, '/', 'e', 'l', 's', 'e'}, // another directory
    };
    for (const Bytes& bytes : cases) {
        {
            std::ofstream out(std::string(CQnCadDoc::IniPath()), std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        auto doc = std::make_unique<CQnCadDoc>();
        EXPECT_GE(doc->Roster().GetDllCount(), 1) << "the built-in plug-in is always there";
    }
}

// A named pipe as "QnCad.ini" held the start-up until some program wrote to
// it: it reads as a missing file now.
TEST_F(QnCadDocTest, APipeAsTheIniFallsBackToTheScanWithoutWaiting)
{
    qntest::BlockingFifo fifo(std::string(CQnCadDoc::IniPath()));
    ASSERT_TRUE(fifo.Made());
    auto doc = std::make_unique<CQnCadDoc>();
    EXPECT_GE(doc->Roster().GetDllCount(), 1);
    EXPECT_FALSE(fifo.Released());
}

TEST_F(QnCadDocTest, StatusPaneTexts)
{
    CQnCadDoc doc;
    EXPECT_EQ(std::string(doc.LinksPaneText()), "Links:0, Processors:0");
    EXPECT_EQ(std::string(doc.ModePaneText()), "Designing...");
    doc.Pipeline().NewProcessor("FrameGenerator", "BuildInIpClass", false);
    EXPECT_EQ(std::string(doc.LinksPaneText()), "Links:0, Processors:1");
}

} // namespace

namespace {

// Started from a folder that is neither the program's nor the document's
// (a launcher, a file manager opening a document): the plug-ins beside the
// program are found, and a movie path the document holds relative to
// itself, as older documents were saved, still names the file beside the
// document; one found only in the working folder names that file; a path
// found nowhere is kept as written, and a full path as it is.
TEST_F(QnCadDocTest, DocumentOpensTheSameFromAnyWorkingFolder)
{
    namespace fs = std::filesystem;
    const fs::path home = std::getenv("HOME") ? std::getenv("HOME") : "/tmp";
    const fs::path docs = home / "docs", elsewhere = home / "elsewhere";
    fs::create_directories(docs / "clips");
    fs::create_directories(elsewhere);
    std::ofstream(docs / "clips" / "beside.avi") << "x";
    std::ofstream(elsewhere / "here.avi") << "x";
    const fs::path old = fs::current_path();
    fs::current_path(elsewhere);

    CQnMessageBoxScript boxes;
    CQnCadDoc doc;
    EXPECT_EQ(std::string(CQnCadDoc::StartupDirectory()),
              fs::read_symlink("/proc/self/exe").parent_path().string() + "/");
    ASSERT_NE(doc.Pipeline().NewProcessor("AviFileReader", "ImageProducer", false), nullptr)
        << "the plug-ins beside the program were not scanned";
    const Bytes plain = Store(doc);
    const Bytes noName = {6, 'N', 'o', 'N', 'a', 'm', 'e'};
    const auto at = std::search(plain.begin(), plain.end(), noName.begin(), noName.end());
    ASSERT_NE(at, plain.end());
    auto archived = [](const std::string& text) {
        Bytes b{static_cast<unsigned char>(text.size())};
        b.insert(b.end(), text.begin(), text.end());
        return b;
    };
    const std::string besideFull = (docs / "clips" / "beside.avi").string();
    const struct {
        std::string stored, opened;
    } cases[] = {
        {"clips/beside.avi", besideFull},
        {"./clips/beside.avi", besideFull},
        {"clips\\beside.avi", besideFull},
        {"here.avi", (elsewhere / "here.avi").string()},
        {"gone.avi", "gone.avi"},
        {besideFull, besideFull},
    };
    for (const auto& c : cases) {
        Bytes bytes(plain.begin(), at);
        const Bytes name = archived(c.stored);
        bytes.insert(bytes.end(), name.begin(), name.end());
        bytes.insert(bytes.end(), at + static_cast<long>(noName.size()), plain.end());
        const fs::path file = docs / "old.qnc";
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        CQnCadDoc opened;
        ASSERT_TRUE(opened.OnOpenDocument(file.string().c_str())) << c.stored;
        const Bytes again = Store(opened);
        const Bytes want = archived(c.opened);
        EXPECT_NE(std::search(again.begin(), again.end(), want.begin(), want.end()), again.end())
            << c.stored << " should open as " << c.opened;
    }
    EXPECT_EQ(boxes.Count(), 0u) << boxes.Records()[0].text;
    fs::current_path(old);
}

// Damaged documents may load in part or not at all, but whatever a document
// holds after the load saves to a file that reopens whole, without a box, to
// the same graph: the same bytes but for the next link id, which is no part
// of the graph (link records hold no id; a load numbers its links from it,
// so every load moves it on). The damage is a cut, or a flipped lowest bit
// where a node record starts: the class key's length and first letter, the
// library's first letter, the name's length, first and last letter, and the
// low byte of the node's id and pin counts. The built-in and math demos are
// cheap to load and are also cut and flipped at every byte; the geometry
// and filter demos bring slider nodes whose windows make each load cost
// milliseconds, so they are cut every 29 bytes.
TEST_F(QnCadDocTest, WhateverADamagedDocumentLoadsSavesToAFileThatReopensTheSame)
{
    const struct {
        std::string path;
        bool everyByte;
    } demos[] = {
        {QNCAD_DEMO_FILE, true},
        {QNCAD_PROCESSOR_FOLDER "/TavoMathProcessor/demo/math_demo.qnc", true},
        {QNCAD_PROCESSOR_FOLDER "/TavoGeometyProcessor/demo/geometry_demo.qnc", false},
        {QNCAD_PROCESSOR_FOLDER "/TavoFilterProcessor/demo/filter_demo.qnc", false},
    };
    // Header string, canvas block and default link come before it.
    constexpr long kNextLinkId = 10 + 8 + 12;
    auto graph = [](Bytes b) {
        if (b.size() >= kNextLinkId + 4)
            std::fill(b.begin() + kNextLinkId, b.begin() + kNextLinkId + 4, 0);
        return b;
    };
    auto archived = [](const CString& text) {
        Bytes b{static_cast<unsigned char>(text.GetLength())};
        b.insert(b.end(), static_cast<LPCTSTR>(text), static_cast<LPCTSTR>(text) + text.GetLength());
        return b;
    };
    CQnMessageBoxScript boxes;
    CQnCadDoc damaged;
    CQnCadDoc reopened;
    std::vector<std::string> failed;
    for (const auto& demo : demos) {
        const Bytes bytes = ReadFile(demo.path);
        ASSERT_GT(bytes.size(), 60u) << demo.path;
        std::set<std::size_t> flips;
        if (demo.everyByte)
            for (std::size_t at = 0; at < bytes.size(); ++at)
                flips.insert(at);
        const std::size_t quiet = boxes.Count();
        Load(damaged, bytes);
        ASSERT_FALSE(damaged.Pipeline().LoadStoppedEarly()) << demo.path;
        ASSERT_EQ(boxes.Count(), quiet) << demo.path;
        // A node record starts with its key, library and name strings, then
        // priority, redraw, id and the two pin counts.
        auto from = bytes.begin();
        for (int i = 0; i < damaged.Pipeline().NumberOfProcessor(); ++i) {
            CQnCadProcessor* node = damaged.Pipeline().GetProcessor(i);
            const Bytes key = archived(node->Name()), dll = archived(node->DllName());
            Bytes head = key;
            head.insert(head.end(), dll.begin(), dll.end());
            head.insert(head.end(), key.begin(), key.end());
            const auto at = std::search(from, bytes.end(), head.begin(), head.end());
            ASSERT_NE(at, bytes.end()) << demo.path << ": no record of " << node->Name();
            const std::size_t dllAt = static_cast<std::size_t>(at - bytes.begin()) + key.size();
            const std::size_t nameAt = dllAt + dll.size();
            const std::size_t idAt = nameAt + key.size() + 4 + 4;
            flips.insert({dllAt - key.size(), dllAt - key.size() + 1, dllAt + 1, nameAt, nameAt + 1,
                          nameAt + key.size() - 1, idAt, idAt + 4, idAt + 8});
            from = at + static_cast<long>(head.size());
        }
        std::vector<std::pair<std::string, Bytes>> cases;
        for (std::size_t cut = 0; cut < bytes.size(); cut += demo.everyByte ? 1 : 29)
            cases.emplace_back("cut to " + std::to_string(cut) + " bytes",
                               Bytes(bytes.begin(), bytes.begin() + static_cast<long>(cut)));
        for (std::size_t at : flips) {
            Bytes flipped = bytes;
            flipped[at] ^= 0x01;
            cases.emplace_back("byte " + std::to_string(at) + " flipped", flipped);
        }
        const std::string file = demo.path.substr(demo.path.rfind('/') + 1);
        for (const auto& [what, damage] : cases) {
            // The slider nodes' windows go as deferred deletes, which the
            // program's loop runs between two documents; left, every window
            // made after them costs more than the last.
            MSG msg;
            ::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
            Load(damaged, kEmptyDocument);
            try {
                Load(damaged, damage);
            } catch (CException* e) {
                e->Delete();
            }
            const Bytes saved = Store(damaged);
            const std::size_t boxesBefore = boxes.Count();
            bool whole = true;
            try {
                Load(reopened, saved);
                whole = !reopened.Pipeline().LoadStoppedEarly() && boxes.Count() == boxesBefore;
            } catch (CException* e) {
                e->Delete();
                whole = false;
            }
            if (!whole || graph(Store(reopened)) != graph(saved))
                failed.push_back(file + ", " + what);
        }
    }
    std::string list;
    for (const std::string& f : failed)
        list += f + "\n";
    EXPECT_TRUE(failed.empty()) << failed.size() << " saved documents do not reopen the same:\n" << list;
}

TEST_F(QnCadDocTest, TruncatedDocumentsNeverCrashAndLeaveAUsableDocument)
{
    const Bytes demo = ReadFile(QNCAD_DEMO_FILE);
    ASSERT_GT(demo.size(), 60u);
    for (std::size_t cut : {std::size_t{5}, std::size_t{12}, std::size_t{25}, std::size_t{40}, demo.size() / 2,
                            demo.size() - 3}) {
        CQnMessageBoxScript script;
        CQnCadDoc doc;
        try {
            Load(doc, Bytes(demo.begin(), demo.begin() + static_cast<long>(cut)));
        } catch (CException* e) {
            e->Delete();
        }
        EXPECT_FALSE(doc.Pipeline().IsRunning()) << cut;
        EXPECT_FALSE(Store(doc).empty()) << cut;
    }
}

} // namespace
