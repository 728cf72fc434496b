// Learning through the network view on real pictures: three classes of
// Debian's Fashion-MNIST (trouser, bag, ankle boot) written as BMP files,
// trained on the trainer's thread, recognised on held-out pictures.
#include "imagemagick.h"
#include "kivo_test_support.h"
#include "resource.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <map>

using namespace kivotest;

namespace {

const char kImages[] = "/usr/share/datasets/fashion-mnist/train-images-idx3-ubyte.gz";
const char kLabels[] = "/usr/share/datasets/fashion-mnist/train-labels-idx1-ubyte.gz";

// Decompresses by running gzip with its output captured; any failure yields an empty vector, which
// the size check below turns into a skipped test.
std::vector<std::uint8_t> Gunzip(const char* path)
{
    std::vector<std::uint8_t> out;
    if (!qntest::Run({"/bin/gzip", "-dc", path}, &out))
        out.clear();
    return out;
}

// Reads four bytes from `at` as one big-endian word, the byte order of the dataset headers; the
// caller keeps at + 3 in range. Bytes 00 00 00 1C give 28.
std::uint32_t BigEndian(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// Finds the Qt window behind the frame by matching the frame's caption against the titles of
// visible top-level widgets; the first match wins, and null means none matched.
QWidget* TopLevelOf(CWnd* frame)
{
    CString caption;
    frame->GetWindowText(caption);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == QString::fromLatin1(caption.GetString()))
            return w;
    return nullptr;
}

} // namespace

class KivoBpnLearningTest : public KivoHostTest {};

TEST_F(KivoBpnLearningTest, FashionPicturesAreToldApartAfterTraining)
{
    // The image file starts with a 16-byte header (magic word, count, rows, columns) and the label
    // file with an 8-byte one (magic word, count), so anything shorter holds no picture.
    const std::vector<std::uint8_t> images = Gunzip(kImages), labels = Gunzip(kLabels);
    if (images.size() < 16 || labels.size() < 8)
        GTEST_SKIP() << "dataset-fashion-mnist is not installed";
    ASSERT_EQ(BigEndian(images, 0), 0x803u);
    ASSERT_EQ(BigEndian(labels, 0), 0x801u);
    const std::uint32_t count = BigEndian(images, 4);
    ASSERT_EQ(BigEndian(images, 8), 28u);
    ASSERT_EQ(BigEndian(images, 12), 28u);
    // Each picture is 28 × 28 = 784 bytes after the header, so the file must hold all `count` of
    // them.
    ASSERT_GE(images.size(), 16 + std::size_t(count) * 784);

    // Per class 60 training and 30 held-out pictures: 180 training pairs and 90 held out in all.
    constexpr int kTrain = 60, kHeldOut = 30;
    const std::map<int, int> classOf = {{1, 0}, {8, 1}, {9, 2}}; // label -> class position
    const char* const names[] = {"trouser", "bag", "ankle boot"};
    for (const char* n : names)
        AddClass(n);
    std::vector<int> taken(3, 0);
    std::vector<std::pair<std::string, int>> heldOut;
    // Scans in file order; a class takes held-out pictures only after its 60 training ones, so 90
    // held out means every class is full.
    for (std::uint32_t i = 0; i < count && heldOut.size() < 3u * kHeldOut; ++i) {
        const auto it = classOf.find(labels[8 + i]);
        if (it == classOf.end() || taken[it->second] == kTrain + kHeldOut)
            continue;
        const int k = it->second;
        const std::string file = "fm" + std::to_string(i) + ".bmp";
        const std::uint8_t* px = images.data() + 16 + std::size_t(i) * 784;
        ASSERT_TRUE(WriteImage(file, 28, 28, [&](int x, int y) {
            const int g = px[y * 28 + x];
            return RGB(g, g, g);
        }));
        // Post-increment: taken values 0..59 go to training and 60..89 are held out.
        if (taken[k]++ < kTrain)
            Doc()->GetClass(k)->AddImage(file.c_str());
        else
            heldOut.push_back({file, k});
    }
    // Fails when the scanned pictures hold fewer than 90 of any of the three labels.
    ASSERT_EQ(heldOut.size(), 3u * kHeldOut);

    // Set before the view opens, so the forced set-up proposes 28 × 28 = 784 inputs.
    Doc()->m_imgWidth = 28;
    Doc()->m_imgHeight = 28;
    KivoSetDialogHook([](CDialog& d) {
        d.SetDlgItemText(IDC_BPN_HIDDEN, "10");
        d.SendMessage(WM_COMMAND, IDOK, 0);
    });
    {
        StdoutCapture quiet;
        frame->Switch(RUNTIME_CLASS(CKivoBpnView));
    }
    // Cleared so later dialogs are not answered by this hook.
    KivoSetDialogHook({});
    CKivoBpnView* v = BpnView();
    ASSERT_NE(v, nullptr);
    CKivoRecognizer& net = Doc()->m_recognizer;
    ASSERT_EQ(net.m_nInputs, 784);
    ASSERT_EQ(net.HiddenCount(), 10);

    // Fraction of the 90 held-out pictures the network names correctly, e.g. 81 right gives 0.9.
    auto accuracy = [&] {
        int right = 0;
        for (const auto& [file, k] : heldOut) {
            CSampleImage image;
            image.SetFile(file.c_str(), 1);
            right += net.Recognise(&image.m_image) == k;
        }
        return double(right) / heldOut.size();
    };
    const double before = accuracy();

    SetBarText(IDC_BPN_CYCLE, "30");
    {
        StdoutCapture quiet;
        Command(ID_BPN_START);
        ASSERT_TRUE(PumpUntil([&] { return v->IsIdle(); }, 300000)) << "training did not end";
        const std::string text = quiet.Text();
        // rfind from position 0 returning 0 means the output starts with the cycle count and the
        // step and momentum in use.
        EXPECT_EQ(text.rfind("Cycles = 30\nStep = 0.050000\nMom = 0.500000\n", 0), 0u);
        // Sample 179 is the last of the 180 training pairs.
        EXPECT_NE(text.find("sample 179   error = "), std::string::npos);
        EXPECT_NE(text.find("loop = 30\n"), std::string::npos);
    }
    EXPECT_EQ(v->m_currentCycle.load(), 30);
    const double after = accuracy();
    EXPECT_LT(before, 0.6) << "an untrained network should be near a third";
    EXPECT_GE(after, 0.9) << "before training: " << before;

    // A held-out ankle boot dropped on the view and run through it.
    std::string boot;
    // A boot the trained network already recognises, so the check below turns on the drop and not
    // on accuracy.
    for (const auto& [file, k] : heldOut)
        if (k == 2) {
            CSampleImage image;
            image.SetFile(file.c_str(), 1);
            if (net.Recognise(&image.m_image) == 2) {
                boot = file;
                break;
            }
        }
    ASSERT_FALSE(boot.empty());
    frame->DragAcceptFiles(TRUE);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(CurrentDir() + "/" + boot))});
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QWidget* w = TopLevelOf(frame);
    ASSERT_NE(w, nullptr);
    // The drop event is sent straight to the top-level widget, as a drop from a file manager would
    // arrive.
    static_cast<QObject*>(w)->event(&drop);
    // Loading finishes while events are pumped, so the test waits for it.
    ASSERT_TRUE(PumpUntil([&] { return v->m_imageItem.IsLoaded(); }));
    EXPECT_EQ(v->m_imageItem.m_path, CString((CurrentDir() + "/" + boot).c_str()));
    StdoutCapture out;
    Command(ID_BPN_RUN);
    EXPECT_EQ(out.Text(), "possible output --> ankle boot");
}
