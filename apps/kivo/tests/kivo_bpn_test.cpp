// The network view: the forced and the asked set-up, drawing by pixel,
// neuron selection and the inspector, Step Through, and training on the
// trainer's thread (enable rules, Stop, switching views, closing, saving).
#include "BpnDialogs.h"
#include "SampleProgressDlg.h"
#include "kivo_test_support.h"
#include "qt_widgets.h"
#include "resource.h"

#include <QProgressBar>

#include <numeric>

#include <sys/stat.h>

using namespace kivotest;

// Host fixture with helpers that build classes, open the network view with its set-up answered,
// and read painted pixels.
class KivoBpnTest : public KivoHostTest {
protected:
    // Classes with images on disk, so pairs can be made.
    void AddClasses(int classes, int imagesEach)
    {
        // Class k gets imagesEach 6 × 6 pictures with black diagonal stripes (where x + y + k is
        // divisible by 3) on white, so each class is shifted by k and the classes differ.
        for (int k = 0; k < classes; ++k) {
            const std::string name = "class" + std::to_string(k);
            AddClass(name.c_str());
            for (int i = 0; i < imagesEach; ++i) {
                const std::string file = name + "_" + std::to_string(i) + ".bmp";
                ASSERT_TRUE(WriteImage(file, 6, 6, [&](int x, int y) { return (x + y + k) % 3 ? RGB(255, 255, 255) : 0; }));
                Doc()->GetClass(k)->AddImage(file.c_str());
            }
        }
    }
    // Opens the network view; a forced set-up is answered with OK.
    CKivoBpnView* OpenNetworkView(std::function<void(CDialog&)> setup = {})
    {
        // The caller's set-up runs first and OK is sent after it, so the forced dialog shown on
        // switching always closes.
        KivoSetDialogHook([setup](CDialog& d) {
            if (setup)
                setup(d);
            d.SendMessage(WM_COMMAND, IDOK, 0);
        });
        frame->Switch(RUNTIME_CLASS(CKivoBpnView));
        KivoSetDialogHook({});
        // Lets pending layout and painting run before the view's rectangles are read.
        PumpAll();
        return BpnView();
    }
    bool WaitIdle(CKivoBpnView* v) { return PumpUntil([&] { return v->IsIdle(); }, 60000); }
    COLORREF Pixel(CWnd* w, int x, int y)
    {
        // Repaints without erasing, right now, so the pixel read below is current; masking with
        // 0xFFFFFF drops the top byte so results compare with RGB().
        w->Invalidate(FALSE);
        w->UpdateWindow();
        PumpAll();
        CClientDC dc(w);
        return dc.GetPixel(x, y) & 0xFFFFFF;
    }
};

TEST_F(KivoBpnTest, ForcedSetupCannotBeCancelledAndFillsTheInfoText)
{
    for (const char* n : {"a", "b", "c"})
        AddClass(n);
    // The hook runs inside the modal dialog, so what it sees is stored here and checked after the
    // dialog ends.
    struct Seen {
        CString width, height, hidden, outputs;
        bool cancelEnabled = true, stayedAfterCancel = false, stayedAfterClose = false;
    } seen;
    StdoutCapture out;
    CKivoBpnView* v = OpenNetworkView([&](CDialog& d) {
        d.GetDlgItemText(IDC_SF_INPUT_WIDTH, seen.width);
        d.GetDlgItemText(IDC_SF_INPUT_HEIGHT, seen.height);
        d.GetDlgItemText(IDC_BPN_HIDDEN, seen.hidden);
        d.GetDlgItemText(IDC_BPN_OUTPUT, seen.outputs);
        seen.cancelEnabled = d.GetDlgItem(IDCANCEL)->IsWindowEnabled();
        // Neither Cancel nor Close may end the forced set-up; only the OK sent by OpenNetworkView
        // does.
        d.SendMessage(WM_COMMAND, IDCANCEL, 0); // Escape
        seen.stayedAfterCancel = d.GetSafeHwnd() != nullptr && d.IsWindowVisible();
        d.SendMessage(WM_CLOSE);
        seen.stayedAfterClose = d.GetSafeHwnd() != nullptr && d.IsWindowVisible();
    });
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(seen.width, CString("10"));
    EXPECT_EQ(seen.height, CString("18"));
    EXPECT_EQ(seen.hidden, CString("3"));
    EXPECT_EQ(seen.outputs, CString("3"));
    EXPECT_FALSE(seen.cancelEnabled);
    EXPECT_TRUE(seen.stayedAfterCancel);
    EXPECT_TRUE(seen.stayedAfterClose);
    // 180 inputs are the 10 × 18 pixels shown in the dialog.
    EXPECT_EQ(BarText(IDC_BPN_INFO), CString("InputSize 180\nHiddenSize 3\nOutputSize 3"));
    EXPECT_EQ(Doc()->m_setupNeeded, 0);
    // The dialog prints width, height, hidden and outputs when it is accepted.
    EXPECT_EQ(out.Text(), "10 18 3 3\n");
}

TEST_F(KivoBpnTest, SetupMarksPairsStaleOnlyWhenTheSizeChanges)
{
    AddClass("a");
    CKivoBpnView* v = OpenNetworkView();
    ASSERT_NE(v, nullptr);
    CKivoRecognizer& net = Doc()->m_recognizer;
    struct Case {
        const char* height;
        int stale;
    } cases[] = {{"18", 0}, {"20", 1}};
    for (const Case& c : cases) {
        // Reset per case so the stale mark cannot carry over from the previous case.
        Doc()->m_pairsStale = 0;
        // A selected neuron, so the test can check that the set-up clears it.
        v->m_selectedNeuron = net.m_nNeurons - 1;
        // Answers the question about forgetting with OK.
        CQnMessageBoxScript boxes({IDOK});
        KivoSetDialogHook([&](CDialog& d) {
            d.SetDlgItemText(IDC_SF_INPUT_HEIGHT, c.height);
            d.SendMessage(WM_COMMAND, IDOK, 0);
        });
        {
            StdoutCapture quiet;
            Command(ID_BPN_SETUP);
        }
        KivoSetDialogHook({});
        EXPECT_EQ(boxes.Records()[0].text, "BPN will forget what it has learned\nOK to go ahead?");
        EXPECT_EQ(Doc()->m_pairsStale, c.stale) << c.height;
        EXPECT_EQ(v->m_selectedNeuron, -1) << "the selection may name a neuron the new network lacks";
        EXPECT_EQ(Doc()->m_imgHeight, std::atoi(c.height));
        // Inputs are width × height, e.g. 10 × 20 = 200.
        EXPECT_EQ(net.m_nInputs, 10 * std::atoi(c.height));
    }
}

TEST_F(KivoBpnTest, SetupRefusesCountsThatWouldWrapOrOverflow)
{
    AddClass("a");
    CKivoBpnView* v = OpenNetworkView();
    ASSERT_NE(v, nullptr);
    const int inputsBefore = Doc()->m_recognizer.m_nInputs;
    CQnMessageBoxScript boxes({IDOK});
    std::vector<bool> stayed;
    KivoSetDialogHook([&](CDialog& d) {
        // Zero width, negative height and zero hidden are refused outright; 4000 × 4000 gives
        // 16,000,000 inputs and 1000 × 1000 with 20 hidden gives 20,000,000 input–hidden weights,
        // both refused as well.
        const char* cases[][3] = {{"0", "18", "3"}, {"10", "-1", "3"}, {"10", "18", "0"}, {"4000", "4000", "3"},
                                  {"1000", "1000", "20"}};
        for (auto& c : cases) {
            d.SetDlgItemText(IDC_SF_INPUT_WIDTH, c[0]);
            d.SetDlgItemText(IDC_SF_INPUT_HEIGHT, c[1]);
            d.SetDlgItemText(IDC_BPN_HIDDEN, c[2]);
            d.SendMessage(WM_COMMAND, IDOK, 0);
            // A refused entry keeps the dialog open, so the next case is typed into the same
            // dialog.
            stayed.push_back(d.GetSafeHwnd() != nullptr && d.IsWindowVisible());
        }
        // Unlike the forced set-up, the asked one can be cancelled, which leaves the network as it
        // was.
        d.SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    Command(ID_BPN_SETUP);
    KivoSetDialogHook({});
    EXPECT_EQ(stayed, std::vector<bool>(5, true));
    EXPECT_EQ(boxes.Count(), 6u); // the question, then one refusal each
    EXPECT_EQ(Doc()->m_recognizer.m_nInputs, inputsBefore);
    (void)v;
}

TEST_F(KivoBpnTest, GreysOfValuesAndWeights)
{
    // Weights map around mid-grey: 0 gives 128, negative weights lighter and positive ones darker.
    EXPECT_EQ(CKivoBpnView::WeightGrey(0.0), 128);
    EXPECT_EQ(CKivoBpnView::WeightGrey(-0.5), 255);
    EXPECT_EQ(CKivoBpnView::WeightGrey(0.5), 0);
    EXPECT_EQ(CKivoBpnView::ValueGrey(0.9), 0);
    // Values are not clamped: 0.9 reaches 0, and 1.0 goes past 255 and wraps.
    EXPECT_EQ(CKivoBpnView::ValueGrey(0.1), 255 - 28);
    EXPECT_EQ(CKivoBpnView::ValueGrey(1.0), (255 - 283) & 0xFF); // modulo 256
}

// Three inputs, two hidden, one output: axons appear only for neurons that
// show them, in the grey of their weight.
TEST_F(KivoBpnTest, AxonsNeuronsAndCrossesByPixel)
{
    AddClass("only");
    // A 3 × 1 image gives three inputs, and the single class one output.
    Doc()->m_imgWidth = 3;
    Doc()->m_imgHeight = 1;
    CKivoBpnView* v = OpenNetworkView([](CDialog& d) { d.SetDlgItemText(IDC_BPN_HIDDEN, "2"); });
    ASSERT_NE(v, nullptr);
    CKivoRecognizer& net = Doc()->m_recognizer;
    ASSERT_EQ(net.m_nInputs, 3);
    ASSERT_EQ(net.HiddenCount(), 2);
    // Every weight is set to 0, so any axon drawn is WeightGrey(0) = 128 grey.
    for (int i = 0; i < 3; ++i)
        for (int h = 0; h < 2; ++h)
            net.InputHiddenAxon(i, h)->m_weight = 0.0;
    for (int h = 0; h < 2; ++h)
        net.HiddenOutputAxon(h, 0)->m_weight = 0.0;
    v->Invalidate();
    v->UpdateWindow();
    // The middle of a neuron's right edge, where its axons leave it.
    auto mid = [](const CRect& r) { return CPoint(r.right, (r.top + r.bottom) / 2); };
    const COLORREF axonGrey = RGB(128, 128, 128);
    // No neuron shows its axons yet, so no grey is expected there.
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(Pixel(v, mid(v->m_inputRects[i]).x, mid(v->m_inputRects[i]).y), axonGrey) << i;
    EXPECT_NE(Pixel(v, mid(v->m_hiddenRects[0]).x, mid(v->m_hiddenRects[0]).y), axonGrey);

    // Showing hidden neuron 0's axons draws its three input axons and its output axon; hidden
    // neuron 1 stays bare.
    net.HiddenNeuron(0)->m_showAxons = TRUE;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Pixel(v, mid(v->m_inputRects[i]).x, mid(v->m_inputRects[i]).y), axonGrey) << i;
    EXPECT_EQ(Pixel(v, mid(v->m_hiddenRects[0]).x, mid(v->m_hiddenRects[0]).y), axonGrey);
    EXPECT_NE(Pixel(v, mid(v->m_hiddenRects[1]).x, mid(v->m_hiddenRects[1]).y), axonGrey);

    // A value of 0.9 is black; a frozen neuron is crossed in red.
    net.HiddenNeuron(1)->m_activation = 0.9;
    const CRect h1 = v->m_hiddenRects[1];
    EXPECT_EQ(Pixel(v, h1.left + 2, h1.top + 2), RGB(0, 0, 0));
    net.HiddenNeuron(1)->m_frozen = TRUE;
    // The red cross is painted over the black fill.
    EXPECT_EQ(Pixel(v, h1.left + 2, h1.top + 2), RGB(255, 0, 0));
    // The input image: pixel (column, first input row) in the input's grey.
    net.InputNeuron(1)->m_activation = 0.9;
    // The input image sits at the left, one pixel per input: column 1 on the first input row is
    // input 1, now black.
    EXPECT_EQ(Pixel(v, 1, v->m_inputRects[0].top), RGB(0, 0, 0));
}

TEST_F(KivoBpnTest, RightClickSelectsANeuronOrPrintsFreeClick)
{
    for (const char* n : {"a", "b", "c"})
        AddClass(n);
    CKivoBpnView* v = OpenNetworkView();
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->m_hiddenRects.size(), 3u);
    v->UpdateWindow();
    // The popup hook returns 0, so any menu the right click opens chooses nothing.
    QnSetPopupMenuHook([](const std::vector<QnPopupItem>&) { return 0u; });
    CKivoRecognizer& net = Doc()->m_recognizer;
    const CPoint onHidden = v->m_hiddenRects[1].CenterPoint();
    // A right click on hidden neuron 1 selects its id and leaves the view and its idle state
    // unchanged.
    v->SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(onHidden.x, onHidden.y));
    EXPECT_EQ(v->m_selectedNeuron, net.HiddenNeuronId(1));
    EXPECT_EQ(BpnView(), v);
    EXPECT_TRUE(v->IsIdle());
    EXPECT_TRUE(Enabled(ID_BPN_INSPECTOR));
    {
        StdoutCapture out;
        const CRect r = v->m_hiddenRects[0];
        v->SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(r.left + 2, r.bottom)); // the gap between two rows
        EXPECT_EQ(out.Text(), "free click\n");
    }
    // A free click also clears the selection, which greys the inspector command.
    EXPECT_EQ(v->m_selectedNeuron, -1);
    EXPECT_FALSE(Enabled(ID_BPN_INSPECTOR));
    std::vector<QnPopupItem> shown;
    QnSetPopupMenuHook([&](const std::vector<QnPopupItem>& items) {
        shown = items;
        return 0u;
    });
    // A context menu at (-1, -1) is the keyboard form; the hook only records the items shown.
    v->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(v->m_hWnd), MAKELPARAM(-1, -1));
    QnSetPopupMenuHook({});
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[1].text, CString("Axon Inspector"));
    EXPECT_TRUE(shown[1].state & MF_GRAYED);
}

TEST_F(KivoBpnTest, InspectorReplacesOnATypeChangeAndKeepsOnAnEmptyEntry)
{
    AddClass("a");
    OpenNetworkView();
    CKivoRecognizer& net = Doc()->m_recognizer;
    const int id = net.HiddenNeuronId(0);
    struct Case {
        int entry;
        int type;
        bool replaced;
    } cases[] = {{1, 1, true}, {5, 1, false}, {6, 1, false}, {4, 4, true}};
    for (const Case& c : cases) {
        // The pointer before the dialog tells whether the neuron object was replaced.
        CNeuron* before = net.Neuron(id);
        KivoSetDialogHook([&](CDialog& d) {
            static_cast<CComboBox*>(d.GetDlgItem(IDC_NI_TYPE))->SetCurSel(c.entry);
            d.SetDlgItemText(IDC_NI_BIAS, "0.25");
            d.SendMessage(WM_COMMAND, IDOK, 0);
        });
        CNeuronInspectorDlg dlg(&net, id, frame);
        EXPECT_EQ(dlg.DoModal(), IDOK);
        KivoSetDialogHook({});
        EXPECT_EQ(net.Neuron(id)->m_type, c.type) << c.entry;
        EXPECT_EQ(net.Neuron(id) != before, c.replaced) << c.entry;
        EXPECT_EQ(net.Neuron(id)->m_bias.Get(), 0.25) << c.entry;
    }
}

TEST_F(KivoBpnTest, StepThroughRunsOneCycleOneCallbackPerPair)
{
    // 3 classes × 4 images give 12 training pairs.
    AddClasses(3, 4);
    CKivoBpnView* v = OpenNetworkView();
    ASSERT_NE(v, nullptr);
    // The shared progress window made beforehand, so its bar can be watched
    // while the command runs; Step Through shows the same window again.
    CSampleProgressDlg& progress = TheSampleProgressDlg();
    // Shown beforehand so the bar exists and can be connected to before the command runs.
    progress.Show(v);
    ASSERT_NE(progress.GetSafeHwnd(), nullptr);
    auto* bar = qobject_cast<QProgressBar*>(qntest::QtOf(progress.GetDlgItem(IDC_PROGRESS_BAR)));
    ASSERT_NE(bar, nullptr);
    std::vector<int> positions;
    std::vector<std::pair<int, int>> ranges;
    CString caption;
    // Records each bar position with the range it had at that moment; the caption is read once, on
    // the first step.
    const QMetaObject::Connection watch = QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) {
        positions.push_back(value);
        ranges.push_back({bar->minimum(), bar->maximum()});
        if (caption.IsEmpty())
            progress.GetDlgItemText(IDC_PROGRESS_TEXT, caption);
    });
    StdoutCapture out;
    Command(ID_BPN_STEP_THROUGH);
    QObject::disconnect(watch);
    const std::string text = out.Text();
    // The range stays 0..12 for every step, and positions run 1..12.
    EXPECT_EQ(ranges, (std::vector<std::pair<int, int>>(12, {0, 12})));
    std::vector<int> oneByOne(12);
    std::iota(oneByOne.begin(), oneByOne.end(), 1);
    EXPECT_EQ(positions, oneByOne) << "one step of the bar per pair";
    // The caption is expected spelled as it is shown.
    EXPECT_EQ(caption, CString("Steping Through each sample...."));
    EXPECT_EQ(progress.GetSafeHwnd(), nullptr) << "closed at the end";
    EXPECT_NE(text.find("Step = 0.050000\nMom = 0.500000\n"), std::string::npos);
    EXPECT_NE(text.find("idxCnt = 12\n"), std::string::npos);
    for (int s = 0; s < 12; ++s)
        EXPECT_NE(text.find("sample " + std::to_string(s) + "   error = "), std::string::npos) << s;
    // No thirteenth sample, so Step Through runs exactly one cycle.
    EXPECT_EQ(text.find("sample 12 "), std::string::npos);
    EXPECT_EQ(v->m_currentCycle.load(), 1);
    EXPECT_TRUE(Doc()->IsModified());
    // The pairs made for the step are current, so none are marked stale.
    EXPECT_EQ(Doc()->m_pairsStale, 0);
}

TEST_F(KivoBpnTest, MismatchedPairsDoNotStartTheTrainer)
{
    AddClasses(2, 2);
    CKivoBpnView* v = OpenNetworkView();
    ASSERT_NE(v, nullptr);
    // Pairs made for another size than the network's.
    Doc()->m_pairsStale = 0;
    Doc()->m_pairs.RemoveAll();
    SPair odd;
    odd.m_input.Resize(7);
    odd.m_target.Resize(2);
    Doc()->m_pairs.Add(odd);
    CQnMessageBoxScript boxes;
    StdoutCapture out;
    Command(ID_BPN_START);
    Command(ID_BPN_STEP_THROUGH);
    EXPECT_TRUE(v->IsIdle());
    // One refusal each for Start and Step Through.
    ASSERT_EQ(boxes.Count(), 2u);
    EXPECT_EQ(boxes.Records()[0].text, "Trainer does not start");
    EXPECT_EQ(out.Text().find("sample 0"), std::string::npos);
}

TEST_F(KivoBpnTest, TrainingOnItsThreadEnableRulesAndStop)
{
    AddClasses(2, 3);
    CKivoBpnView* v = OpenNetworkView();
    ASSERT_NE(v, nullptr);
    // A cycle count large enough that training is still running when checked.
    SetBarText(IDC_BPN_CYCLE, "100000000");
    StdoutCapture quiet;
    Command(ID_BPN_START);
    ASSERT_FALSE(v->IsIdle());
    // Waits for a few cycles so the trainer's thread is surely running.
    ASSERT_TRUE(PumpUntil([&] { return v->m_currentCycle.load() >= 3; }));
    // While training runs only Stop and All Axons stay enabled.
    struct Row {
        UINT id;
        bool running;
    } rows[] = {{ID_BPN_SETUP, false}, {ID_BPN_REINIT, false}, {ID_BPN_SAVE, false},
                {ID_BPN_START, false}, {ID_BPN_STEP_THROUGH, false}, {ID_BPN_STOP, true},
                {ID_BPN_ALL_AXONS, true}, {ID_BPN_RUN, false}, {ID_BPN_INSPECTOR, false}};
    for (const Row& r : rows)
        EXPECT_EQ(Enabled(r.id), r.running) << r.id;
    // Painting while training goes on draws the snapshot.
    v->Invalidate();
    v->UpdateWindow();
    // Stop leaves the view idle as soon as it returns.
    Command(ID_BPN_STOP);
    EXPECT_TRUE(v->IsIdle());
    EXPECT_TRUE(Enabled(ID_BPN_START));
    EXPECT_FALSE(Enabled(ID_BPN_STOP));
}

TEST_F(KivoBpnTest, SwitchingViewsWhileTrainingStopsTheTrainer)
{
    AddClasses(2, 3);
    CKivoBpnView* v = OpenNetworkView();
    ASSERT_NE(v, nullptr);
    SetBarText(IDC_BPN_CYCLE, "100000000");
    StdoutCapture quiet;
    Command(ID_BPN_START);
    ASSERT_TRUE(PumpUntil([&] { return v->m_currentCycle.load() >= 2; }));
    // Switching away must stop the trainer and still leave a view in the frame.
    frame->Switch(RUNTIME_CLASS(CKivoSampleView));
    EXPECT_NE(View(), nullptr);
    PumpAll();
}

TEST_F(KivoBpnTest, ClosingTheFrameWhileTrainingStopsTheTrainer)
{
    AddClasses(2, 3);
    CKivoBpnView* v = OpenNetworkView();
    ASSERT_NE(v, nullptr);
    SetBarText(IDC_BPN_CYCLE, "100000000");
    StdoutCapture quiet;
    Command(ID_BPN_START);
    ASSERT_TRUE(PumpUntil([&] { return v->m_currentCycle.load() >= 2; }));
    // Cleared so closing the frame does not ask whether to save.
    Doc()->SetModifiedFlag(FALSE);
    frame->DestroyWindow();
    PumpAll();
}

TEST_F(KivoBpnTest, SavingWhileTrainingWritesAConsistentNetwork)
{
    AddClasses(2, 3);
    CKivoBpnView* v = OpenNetworkView();
    ASSERT_NE(v, nullptr);
    SetBarText(IDC_BPN_CYCLE, "100000000");
    StdoutCapture quiet;
    Command(ID_BPN_START);
    ASSERT_TRUE(PumpUntil([&] { return v->m_currentCycle.load() >= 2; }));
    // Training has modified the document, so the save has something to write.
    ASSERT_TRUE(Doc()->IsModified());
    const std::string path = CurrentDir() + "/training.Kivo";
    EXPECT_TRUE(Doc()->OnSaveDocument(path.c_str()));
    EXPECT_FALSE(v->IsIdle()) << "training goes on after the save";
    Command(ID_BPN_STOP);
    CKivoDoc back;
    // The script records any message box, and none may appear while reading back.
    CQnMessageBoxScript boxes;
    ASSERT_TRUE(back.ReadKivoFile(path.c_str()));
    EXPECT_EQ(boxes.Count(), 0u);
    // 180 = 10 × 18 inputs and one output per class.
    EXPECT_EQ(back.m_recognizer.m_nInputs, 180);
    EXPECT_EQ(back.m_recognizer.m_nOutputs, 2);
}

TEST_F(KivoBpnTest, RecogniserFileSavedAtomicallyOrReported)
{
    AddClass("a");
    OpenNetworkView();
    // The first save goes to the working directory, the second to a directory that does not exist.
    CQnCommonDialogScript files({QnCommonDialogAnswer::Path(CurrentDir() + "/net.cog"),
                                 QnCommonDialogAnswer::Path("/no/such/dir/net.cog")});
    CQnMessageBoxScript boxes;
    // A file with the name a temporary would have; the save must leave it untouched.
    WriteFile("net.cog.tmp", "left by a killed save");
    Command(ID_BPN_SAVE);
    EXPECT_EQ(ReadFile("net.cog.tmp"), "left by a killed save") << "not ours to write or remove";
    const std::string text = ReadFile("net.cog");
    // The file starts with the recognizer's type, the 10 × 18 image size, then the network's type.
    EXPECT_EQ(text.rfind("CKivoRecognizer\n10 18\nCBackpropagateNeuralNet\n", 0), 0u);
    EXPECT_EQ(boxes.Count(), 0u);
    Command(ID_BPN_SAVE);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Records()[0].text, "Fail to save\nFile --> /no/such/dir/net.cog");
    EXPECT_EQ(files.Records()[0].filter, "Recognizer File(*.cog)|*.cog|All Files (*.*)|*.*||");
}

namespace {

class CPlainTrainer : public CBackpropagateTrainer {
public:
    // Calls Stop before the trainer goes away.
    ~CPlainTrainer() override { Stop(); }
};

} // namespace

// The view's trainer (its callback, the painting it drives, a save holding
// it) must leave exactly the network the bare trainer makes.
TEST_F(KivoBpnTest, StartTrainerLearnsExactlyWhatTheBareTrainerLearns)
{
    AddClasses(3, 4);
    CKivoBpnView* v = OpenNetworkView();
    ASSERT_NE(v, nullptr);
    CKivoRecognizer& net = Doc()->m_recognizer;
    // The network's text before training, so the bare trainer starts from the same weights.
    const std::string before = kivotest::NetworkText(net);
    SetBarText(IDC_BPN_CYCLE, "40");
    SetBarText(IDC_BPN_STEP, "0.3");
    SetBarText(IDC_BPN_MOM, "0.7");
    std::string text;
    bool saved = false, idle = false;
    {
        StdoutCapture quiet;
        Command(ID_BPN_START);
        // Painting and a save in the middle, as a person would do.
        PumpUntil([&] { return v->m_currentCycle.load() >= 5 || v->IsIdle(); });
        v->Invalidate();
        v->UpdateWindow();
        saved = Doc()->OnSaveDocument((CurrentDir() + "/during.Kivo").c_str());
        idle = WaitIdle(v);
        text = quiet.Text();
    }
    ASSERT_TRUE(idle);
    EXPECT_TRUE(saved);
    // Sample 11 is the last of the 12 pairs; sample 10 never appears because only each cycle's
    // last line is printed.
    EXPECT_NE(text.find("sample 11   error = "), std::string::npos) << text;
    EXPECT_NE(text.find("loop = 40\n"), std::string::npos);
    EXPECT_EQ(text.find("sample 10 "), std::string::npos) << "one line per cycle, not per sample";
    ASSERT_EQ(v->m_currentCycle.load(), 40);
    const std::string trained = kivotest::NetworkText(net);
    ASSERT_NE(trained, before);

    CKivoRecognizer bare;
    // The starting network goes through a temporary file into a separate recognizer.
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fwrite(before.data(), 1, before.size(), f);
    std::rewind(f);
    ASSERT_TRUE(bare.ReadStream(f));
    std::fclose(f);
    CPlainTrainer trainer;
    trainer.m_learningRate = 0.3;
    trainer.m_momentum = 0.7;
    // Trained on the document's pairs, with the step and momentum typed into the bar.
    ASSERT_TRUE(trainer.Setup(&bare, &Doc()->m_pairs));
    for (int c = 0; c < 40; ++c)
        ASSERT_TRUE(trainer.TrainACycle());
    // Equal text shows that the callback, painting and save changed nothing that was learned.
    EXPECT_EQ(kivotest::NetworkText(bare), trained);
}

// The end of training is no user input: the bar's buttons must still leave
// their training states at once, not at the next mouse move.
TEST_F(KivoBpnTest, TrainerButtonsFollowTheEndOfTraining)
{
    AddClasses(2, 3);
    CKivoBpnView* v = OpenNetworkView();
    ASSERT_NE(v, nullptr);
    QWidget* start = qntest::QtOf(frame->m_bpnBar.GetDlgItem(ID_BPN_START));
    QWidget* stop = qntest::QtOf(frame->m_bpnBar.GetDlgItem(ID_BPN_STOP));
    ASSERT_NE(start, nullptr);
    ASSERT_NE(stop, nullptr);
    SetBarText(IDC_BPN_CYCLE, "100000000");
    StdoutCapture quiet;
    Command(ID_BPN_START);
    ASSERT_FALSE(v->IsIdle());
    // The idle update a mouse move would cause, while training runs.
    frame->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE);
    EXPECT_FALSE(start->isEnabled());
    EXPECT_TRUE(stop->isEnabled());
    // Training ends by itself after its current cycle, no command given.
    v->SetNumberOfCycle(1);
    ASSERT_TRUE(WaitIdle(v));
    // No idle update is sent here: the buttons must change on the trainer's end alone.
    EXPECT_TRUE(PumpUntil([&] { return start->isEnabled() && !stop->isEnabled(); }, 5000))
        << "Start " << start->isEnabled() << ", Stop " << stop->isEnabled();
}

namespace {

// What the window shows in `area` (client coordinates), as painted so far:
// read from its surface, nothing is drawn for it.
std::vector<COLORREF> Shown(CWnd* w, const CRect& area)
{
    CClientDC dc(w);
    std::vector<COLORREF> pixels;
    // Reads the area row by row, one pixel per GetPixel call; no painting is forced.
    pixels.reserve(static_cast<std::size_t>(area.Width()) * area.Height());
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            pixels.push_back(dc.GetPixel(x, y) & 0xFFFFFF);
    return pixels;
}

} // namespace

// While training runs the window moves with it, painted by the view alone;
// once training has ended, by Stop or by running its cycles, the window
// shows the network's last state: what a full repaint would draw.
TEST_F(KivoBpnTest, TheWindowFollowsTrainingAndEndsOnItsLastState)
{
    AddClasses(3, 4);
    // Wide enough for the cycle text right of the error graph: the error
    // graph of a network that learnt its few pairs may look the same from
    // one repaint to the next, the cycle number does not.
    SizeView(700, 500);
    CKivoBpnView* v = OpenNetworkView();
    ASSERT_NE(v, nullptr);
    QWidget* start = qntest::QtOf(frame->m_bpnBar.GetDlgItem(ID_BPN_START));
    ASSERT_NE(start, nullptr);
    CRect client;
    v->GetClientRect(&client);
    ASSERT_GE(client.Width(), 600);
    // The error graph and the cycle text lie in the top band.
    const CRect band(0, 0, client.right, std::min<int>(client.bottom, 160));
    SetBarText(IDC_BPN_CYCLE, "100000000");
    // Both ways of ending are tried in turn on the same view and the same cycle count.
    for (const bool byStop : {true, false}) {
        SCOPED_TRACE(byStop ? "ended by Stop" : "ended after its cycles");
        StdoutCapture quiet;
        Command(ID_BPN_START);
        // The idle update a mouse move would cause: Start greys while training runs.
        frame->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE);
        ASSERT_FALSE(start->isEnabled());
        ASSERT_TRUE(PumpUntil([&] { return v->m_currentCycle.load() >= 3; }));
        const std::vector<COLORREF> early = Shown(v, band);
        // The band must change within 5 seconds, or the view does not repaint while training.
        EXPECT_TRUE(PumpUntil([&] { return Shown(v, band) != early; }, 5000))
            << "the window stood still while training went on";
        if (byStop)
            Command(ID_BPN_STOP);
        else
            v->SetNumberOfCycle(1); // ends after the cycle it runs
        ASSERT_TRUE(WaitIdle(v));
        // The end's message has been handled once Start is enabled again;
        // what it left to paint is painted by UpdateWindow.
        ASSERT_TRUE(PumpUntil([&] { return start->isEnabled(); }, 5000));
        v->UpdateWindow();
        // What the window shows at the end must match a full repaint done afterwards.
        const std::vector<COLORREF> shown = Shown(v, client);
        v->Invalidate(FALSE);
        v->UpdateWindow();
        EXPECT_TRUE(shown == Shown(v, client)) << "the window does not show the last state";
    }
}

// The output neurons' class names, drawn beside them in the network font,
// do not overlap: their rows are a name's height apart, and the output graph
// spans the same rows.
TEST_F(KivoBpnTest, OutputNamesDoNotOverlap)
{
    for (const char* name : {"filled circle", "filled square", "filled cross", "filled plus"})
        AddClass(name);
    CKivoBpnView* v = OpenNetworkView();
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->m_outputRects.size(), 4u);
    CClientDC dc(v);
    CFont font;
    font.CreatePointFont(70, "Times New Romaned");
    CFont* old = dc.SelectObject(&font);
    std::vector<CRect> labels;
    for (int o = 0; o < 4; ++o) {
        const CRect& r = v->m_outputRects[o];
        // Each name box starts at its output's right edge, 4 pixels above its top, sized to the
        // text in that font.
        labels.emplace_back(CPoint(r.right, r.top - 4), dc.GetTextExtent(Doc()->GetClass(o)->m_name));
    }
    dc.SelectObject(old);
    for (int o = 1; o < 4; ++o) {
        CRect both;
        // Neighbouring name boxes may not intersect.
        EXPECT_FALSE(both.IntersectRect(labels[o - 1], labels[o])) << o;
    }
    const CRect graph = v->m_outputGraph.GetDrawingRect();
    EXPECT_EQ(graph.top, 162);
    // The graph spans four output rows, each as high as the distance between two rows.
    EXPECT_EQ(graph.Height(), 4 * (v->m_outputRects[1].top - v->m_outputRects[0].top));
}
