#include "KivoBpnView.h"

#include "BpnDialogs.h"
#include "ClassListBox.h"
#include "KivoDoc.h"
#include "SampleDialogs.h"
#include "SampleProgressDlg.h"
#include "resource.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

IMPLEMENT_DYNCREATE(CKivoBpnView, CScrollView)

namespace {

constexpr UINT kTrainerEnded = WM_APP + 0x4B2;
constexpr UINT_PTR kRepaintTimer = 0x4B2;
// While training, at most this often (ms) the view shows the trainer's
// progress: a person sees it move, and the GUI takes little from the trainer.
constexpr UINT kRepaintInterval = 100;
// The error graph's range; an error above it shows the graph's overflow text.
constexpr double kErrorMin = 0.0;
constexpr double kErrorMax = 0.9;
constexpr int kNeuronSize = 5;
constexpr int kRowPitch = 6;
constexpr int kImageWidth = 100;
constexpr int kImageHeight = 150;
constexpr int kErrorGraphWidth = 350;
constexpr int kRowsTop = 160;

class WaitCursor {
public:
    WaitCursor() : m_old(::SetCursor(::LoadCursor(nullptr, IDC_WAIT))) {}
    ~WaitCursor() { ::SetCursor(m_old); }

private:
    HCURSOR m_old;
};

COLORREF Grey(int n) { return RGB(n, n, n); }

} // namespace

BEGIN_MESSAGE_MAP(CKivoBpnView, CScrollView)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_ERASEBKGND()
ON_WM_RBUTTONUP()
ON_WM_CONTEXTMENU()
ON_WM_DROPFILES()
ON_WM_TIMER()
ON_MESSAGE(kTrainerEnded, OnTrainerEnded)
ON_COMMAND(ID_BPN_SETUP, OnSetup)
ON_COMMAND(ID_BPN_REINIT, OnReinit)
ON_COMMAND(ID_BPN_SAVE, OnSave)
ON_COMMAND(ID_BPN_START, OnStart)
ON_COMMAND(ID_BPN_STOP, OnStop)
ON_COMMAND(ID_BPN_RUN, OnRun)
ON_COMMAND(ID_BPN_STEP_THROUGH, OnStepThrough)
ON_COMMAND(ID_BPN_INSPECTOR, OnInspector)
ON_COMMAND(ID_BPN_ALL_AXONS, OnAllAxons)
ON_COMMAND(ID_SAMPLE_PASTE_IMAGE, OnPasteImage)
ON_COMMAND(ID_BPN_ADD_TO_SAMPLES, OnAddToSamples)
ON_UPDATE_COMMAND_UI(ID_BPN_SETUP, OnUpdateIdle)
ON_UPDATE_COMMAND_UI(ID_BPN_REINIT, OnUpdateIdle)
ON_UPDATE_COMMAND_UI(ID_BPN_SAVE, OnUpdateIdle)
ON_UPDATE_COMMAND_UI(ID_BPN_START, OnUpdateIdle)
ON_UPDATE_COMMAND_UI(ID_BPN_STEP_THROUGH, OnUpdateIdle)
ON_UPDATE_COMMAND_UI(ID_BPN_STOP, OnUpdateStop)
ON_UPDATE_COMMAND_UI(ID_BPN_RUN, OnUpdateRun)
ON_UPDATE_COMMAND_UI(ID_BPN_ADD_TO_SAMPLES, OnUpdateRun)
ON_UPDATE_COMMAND_UI(ID_BPN_INSPECTOR, OnUpdateInspector)
ON_UPDATE_COMMAND_UI(ID_BPN_ALL_AXONS, OnUpdateAllAxons)
ON_UPDATE_COMMAND_UI(ID_SAMPLE_PASTE_IMAGE, OnUpdatePasteImage)
ON_UPDATE_COMMAND_UI(ID_BPN_AXON_INSPECTOR, OnUpdateDisabled)
END_MESSAGE_MAP()

CKivoBpnView::CKivoBpnView()
{
    const CRect r(0, 0, 10, 10);
    m_errorGraph.Create(kErrorMin, kErrorMax, r, kErrorPoints);
    m_errorGraph.SetBkColor(RGB(0, 0, 0));
    m_errorGraph.SetLineColor(RGB(0, 255, 0));
    m_errorGraph.SetDrawMinMax(true);
    m_errorGraph.SetSlideToRight();
    m_outputGraph.Create(r);
    m_outputGraph.SetBkColor(RGB(0, 0, 0));
    m_outputGraph.SetViewVertically();
    m_outputGraph.SetEraseBk(false);
    m_outputGraph.SetDrawMinMax(false);
}

CKivoBpnView::~CKivoBpnView()
{
    // The base destructor would stop the thread after this object's members
    // are gone; a callback must never see them half destroyed.
    Stop();
}

CKivoDoc* CKivoBpnView::GetDocument() const { return dynamic_cast<CKivoDoc*>(m_pDocument); }

int CKivoBpnView::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CScrollView::OnCreate(lpcs) == -1)
        return -1;
    m_hWndSafe = m_hWnd;
    return 0;
}

void CKivoBpnView::OnDestroy()
{
    // Before anything of the view goes: stop and join the trainer, whose
    // callbacks use the graphs, the window and the network.
    ReleaseTrainer();
    Stop();
    KillTimer(kRepaintTimer);
    TheSampleProgressDlg().Close();
    CScrollView::OnDestroy();
}

BOOL CKivoBpnView::OnEraseBkgnd(CDC*) { return TRUE; }

CString CKivoBpnView::BarText(UINT id)
{
    CString text;
    if (CFrameWnd* frame = GetParentFrame())
        if (CWnd* bar = frame->GetDlgItem(IDC_BPN_BAR))
            bar->GetDlgItemText(id, text);
    return text;
}

void CKivoBpnView::SetInfoText()
{
    CKivoRecognizer& net = GetDocument()->m_recognizer;
    CString text;
    text.Format("InputSize %d\nHiddenSize %d\nOutputSize %d", net.m_nInputs, net.m_nNeurons - net.m_nOutputs - net.m_nInputs,
                net.m_nOutputs);
    if (CFrameWnd* frame = GetParentFrame())
        if (CWnd* bar = frame->GetDlgItem(IDC_BPN_BAR))
            bar->SetDlgItemText(IDC_BPN_INFO, text);
}

void CKivoBpnView::OnInitialUpdate()
{
    CScrollView::OnInitialUpdate();
    SetScrollSizes(MM_TEXT, CSize(100, 100));
    CKivoDoc* doc = GetDocument();
    if (doc->m_setupNeeded == 1) {
        CBpnSetupDlg dlg(&doc->m_recognizer, this);
        dlg.m_forced = TRUE;
        dlg.m_inputWidth = doc->m_imgWidth;
        dlg.m_inputHeight = doc->m_imgHeight;
        dlg.m_hidden = std::max(1, doc->GetClassCount());
        dlg.m_outputs = std::max(1, doc->GetClassCount());
        dlg.DoModal();
        doc->m_imgWidth = dlg.m_inputWidth;
        doc->m_imgHeight = dlg.m_inputHeight;
        doc->m_setupNeeded = 0;
        doc->m_recognizer.Randomize(-0.5, 0.5);
        m_layoutNeeded = TRUE;
    }
    SetInfoText();
}

// ------------------------------------------------------------------ drawing

int CKivoBpnView::ValueGrey(double value)
{
    // 850 / 3 (283.33...) exactly, so that 0.9 gives 255 and is drawn black.
    return (255 - static_cast<int>(value * (850.0 / 3.0))) & 0xFF;
}

int CKivoBpnView::WeightGrey(double weight)
{
    return static_cast<BYTE>(255 - static_cast<int>((weight + 0.5) * 255));
}

void CKivoBpnView::TakeSnapshot(Snapshot& s, bool weights) const
{
    const CKivoRecognizer& net = const_cast<CKivoBpnView*>(this)->GetDocument()->m_recognizer;
    const int inputs = net.m_nInputs, outputs = net.m_nOutputs, hidden = net.HiddenCount();
    s.activations.resize(net.m_nNeurons);
    for (int id = 0; id < net.m_nNeurons; ++id)
        s.activations[id] = net.m_pNeurons[id]->m_activation.Get();
    // The weights are most of the network and drawn only with axons.
    s.inputHidden.resize(weights ? static_cast<std::size_t>(inputs) * hidden : 0);
    s.hiddenOutput.resize(weights ? static_cast<std::size_t>(hidden) * outputs : 0);
    for (int i = 0; weights && i < inputs; ++i)
        for (int h = 0; h < hidden; ++h)
            s.inputHidden[static_cast<std::size_t>(i) * hidden + h] = net.InputHiddenAxon(i, h)->m_weight.Get();
    for (int h = 0; weights && h < hidden; ++h)
        for (int o = 0; o < outputs; ++o)
            s.hiddenOutput[static_cast<std::size_t>(h) * outputs + o] = net.HiddenOutputAxon(h, o)->m_weight.Get();
    s.outputs.resize(outputs);
    for (int o = 0; o < outputs; ++o)
        s.outputs[o] = net.OutputValue(o);
    s.valid = true;
}

void CKivoBpnView::Layout(CDC* pDC)
{
    CKivoDoc* doc = GetDocument();
    CKivoRecognizer& net = doc->m_recognizer;
    CFont font;
    font.CreatePointFont(40, "Times New Romaned");
    CFont* old = pDC->SelectObject(&font);
    int widest = 0;
    for (CKivoSample* s : doc->m_classes)
        widest = std::max(widest, static_cast<int>(pDC->GetTextExtent(s->m_name).cx));
    pDC->SelectObject(old);
    const int inputWidth = doc->m_recognizer.m_imgWidth;
    const int length = widest + inputWidth + kErrorGraphWidth + kImageWidth + 10;
    const int hidden = net.HiddenCount();
    // Output neurons carry their class names: their rows are at least a
    // name's height apart, or the names ("filled circle", "filled square")
    // overlap at the neurons' pitch.
    if (!m_networkFont.GetSafeHandle())
        m_networkFont.CreatePointFont(70, "Times New Romaned");
    old = pDC->SelectObject(&m_networkFont);
    const int outputPitch = std::max(kRowPitch, static_cast<int>(pDC->GetTextExtent(CString("Ag")).cy));
    pDC->SelectObject(old);
    m_scrollWidth = length;
    m_scrollHeight = std::max(kRowPitch * std::max(net.m_nInputs, hidden), outputPitch * net.m_nOutputs) + kRowsTop;
    SetScrollSizes(MM_TEXT, CSize(m_scrollWidth, m_scrollHeight));
    m_imageItem.m_rect = CRect(0, 0, kImageWidth, kImageHeight);
    m_errorGraph.SetDrawingRect(CRect(kImageWidth + 10, 0, kImageWidth + 10 + kErrorGraphWidth, kImageHeight), true);
    auto column = [](std::vector<CRect>& rects, int count, int x, int pitch) {
        rects.resize(count);
        for (int i = 0; i < count; ++i)
            rects[i] = CRect(x, kRowsTop + pitch * i, x + kNeuronSize, kRowsTop + kNeuronSize + pitch * i);
    };
    column(m_inputRects, net.m_nInputs, inputWidth + 5, kRowPitch);
    column(m_hiddenRects, hidden, (length - widest) / 2 - 50, kRowPitch);
    column(m_outputRects, net.m_nOutputs, length - widest - 100, outputPitch);
    m_outputGraph.SetDrawingRect(CRect(length - 85, 162, length + 15, outputPitch * net.m_nOutputs + 162), true);
    m_layoutNeeded = FALSE;
}

void CKivoBpnView::DrawNetwork(CDC* pDC, const Snapshot& s, const CRect& area)
{
    CKivoDoc* doc = GetDocument();
    CKivoRecognizer& net = doc->m_recognizer;
    const int inputs = net.m_nInputs, hidden = net.HiddenCount(), outputs = net.m_nOutputs;
    if (static_cast<int>(s.activations.size()) != net.m_nNeurons ||
        static_cast<int>(m_inputRects.size()) != inputs || static_cast<int>(m_hiddenRects.size()) != hidden ||
        static_cast<int>(m_outputRects.size()) != outputs)
        return;

    // The input image as the network sees it.
    const int width = net.m_imgWidth > 0 ? net.m_imgWidth : 1;
    const int top = inputs > 0 ? m_inputRects[0].top : kRowsTop;
    for (int i = 0; i < inputs; ++i)
        if (area.PtInRect(CPoint(i % width, top + i / width)))
            pDC->SetPixel(i % width, top + i / width, Grey(ValueGrey(s.activations[net.InputNeuronId(i)])));

    // Only what the area shows is drawn: a large network is thousands of
    // rows, of which a window shows a few hundred. A shape touches the
    // pixels of its bounding box, edges included.
    auto visible = [&](int left, int top, int right, int bottom) {
        return left <= area.right && right >= area.left && top <= area.bottom && bottom >= area.top;
    };

    // Made once: a network is drawn part by part several times a second.
    if (!m_networkFont.GetSafeHandle())
        m_networkFont.CreatePointFont(70, "Times New Romaned");
    CFont* oldFont = pDC->SelectObject(&m_networkFont);
    const int oldMode = pDC->SetBkMode(TRANSPARENT);
    CPen redPen(PS_SOLID, 1, RGB(255, 0, 0));

    auto neuron = [&](int id, const CRect& r) {
        if (!visible(r.left, r.top, r.right, r.bottom))
            return;
        const CNeuron* n = net.Neuron(id);
        if (n && n->m_frozen) {
            CBrush* oldBrush = static_cast<CBrush*>(pDC->SelectStockObject(NULL_BRUSH));
            pDC->Rectangle(r);
            pDC->SelectObject(oldBrush);
            CPen* oldPen = pDC->SelectObject(&redPen);
            pDC->MoveTo(r.left, r.top);
            pDC->LineTo(r.right, r.bottom);
            pDC->MoveTo(r.right, r.top);
            pDC->LineTo(r.left, r.bottom);
            pDC->SelectObject(oldPen);
        } else {
            CBrush brush(Grey(ValueGrey(s.activations[id])));
            CBrush* oldBrush = pDC->SelectObject(&brush);
            pDC->Ellipse(r);
            pDC->SelectObject(oldBrush);
        }
    };
    auto shows = [&](int id) {
        const CNeuron* n = net.Neuron(id);
        return n && n->m_showAxons;
    };
    // A snapshot taken before axons were asked for has no weights yet.
    const bool weights = s.inputHidden.size() == static_cast<std::size_t>(inputs) * hidden &&
                         s.hiddenOutput.size() == static_cast<std::size_t>(hidden) * outputs;
    auto axon = [&](const CRect& from, const CRect& to, double weight) {
        const int y0 = (from.top + from.bottom) / 2, y1 = (to.top + to.bottom) / 2;
        if (!visible(std::min(from.right, to.left), std::min(y0, y1), std::max(from.right, to.left), std::max(y0, y1)))
            return;
        CPen pen(PS_SOLID, 1, Grey(WeightGrey(weight)));
        CPen* oldPen = pDC->SelectObject(&pen);
        pDC->MoveTo(from.right, (from.top + from.bottom) / 2);
        pDC->LineTo(to.left, (to.top + to.bottom) / 2);
        pDC->SelectObject(oldPen);
    };

    for (int i = 0; i < inputs; ++i) {
        const int id = net.InputNeuronId(i);
        neuron(id, m_inputRects[i]);
        for (int h = 0; h < hidden; ++h)
            if (weights && (m_allAxons || shows(id) || shows(net.HiddenNeuronId(h))))
                axon(m_inputRects[i], m_hiddenRects[h], s.inputHidden[static_cast<std::size_t>(i) * hidden + h]);
    }
    for (int h = 0; h < hidden; ++h) {
        const int id = net.HiddenNeuronId(h);
        neuron(id, m_hiddenRects[h]);
        if (h == 0) {
            for (int o = 0; o < outputs; ++o) {
                neuron(net.OutputNeuronId(o), m_outputRects[o]);
                if (CKivoSample* c = doc->GetClass(o)) {
                    const CPoint at(m_outputRects[o].right, m_outputRects[o].top - 4);
                    const CSize extent = pDC->GetTextExtent(c->m_name);
                    if (visible(at.x, at.y, at.x + extent.cx, at.y + extent.cy))
                        pDC->TextOut(at.x, at.y, c->m_name);
                }
            }
        }
        for (int o = 0; o < outputs; ++o)
            if (weights && (m_allAxons || shows(id) || shows(net.OutputNeuronId(o))))
                axon(m_hiddenRects[h], m_outputRects[o], s.hiddenOutput[static_cast<std::size_t>(h) * outputs + o]);
    }
    pDC->SetBkMode(oldMode);
    pDC->SelectObject(oldFont);
}

void CKivoBpnView::OnDraw(CDC* pDC)
{
    // A network made again since the last layout (a set-up that ran while
    // this view painted behind its dialog) needs its rectangles anew.
    const CKivoRecognizer& net = GetDocument()->m_recognizer;
    if (static_cast<int>(m_inputRects.size()) != net.m_nInputs ||
        static_cast<int>(m_hiddenRects.size()) != net.HiddenCount() ||
        static_cast<int>(m_outputRects.size()) != net.m_nOutputs)
        m_layoutNeeded = TRUE;
    if (m_layoutNeeded) {
        CClientDC measure(this);
        Layout(&measure);
    }
    // Only the part being painted, in logical coordinates: the whole
    // network can be thousands of pixels high, a window shows a part.
    CRect area;
    if (!pDC->GetClipBox(&area)) {
        GetClientRect(&area);
        area.OffsetRect(GetScrollPosition());
    }
    if (area.IsRectEmpty())
        return;
    Snapshot idle;
    const Snapshot& s = CurrentSnapshot(idle);
    FeedErrorGraph();
    DrawArea(pDC, area, s);
}

const CKivoBpnView::Snapshot& CKivoBpnView::CurrentSnapshot(Snapshot& idle)
{
    // Idle: the network itself. Training: the latest snapshot the trainer
    // handed over (the buffers are swapped, nothing is copied under the
    // lock), and ask for a fresh one at the next sample, weights only when
    // axons are drawn.
    if (IsIdle()) {
        TakeSnapshot(idle, true);
        return idle;
    }
    {
        std::lock_guard<std::mutex> lock(m_snapshotLock);
        if (m_snapshotFresh) {
            std::swap(m_snapshot, m_paintSnapshot);
            m_snapshotFresh = false;
        }
    }
    m_snapshotWeights.store(AxonsShown());
    m_snapshotWanted.store(true);
    return m_paintSnapshot;
}

bool CKivoBpnView::AxonsShown() const
{
    if (m_allAxons)
        return true;
    // The flags are the GUI's (the inspector sets them); training leaves them.
    const CKivoRecognizer& net = const_cast<CKivoBpnView*>(this)->GetDocument()->m_recognizer;
    for (int id = 0; id < net.m_nNeurons; ++id)
        if (const CNeuron* n = net.Neuron(id); n && n->m_showAxons)
            return true;
    return false;
}

void CKivoBpnView::DrawArea(CDC* dc, const CRect& area, const Snapshot& s)
{
    // Straight into the window's surface: it is shown only once painting
    // returns, so there is nothing to flicker, and a copy through a memory
    // bitmap would cost as much as the drawing.
    CRect client;
    GetClientRect(&client);
    auto touches = [&area](const CRect& r) {
        CRect common;
        return common.IntersectRect(area, r) != FALSE;
    };
    dc->FillSolidRect(area, ::GetSysColor(COLOR_WINDOW));
    const CRect bar(0, kImageHeight + 2, client.Width(), kImageHeight + 5);
    if (touches(bar))
        dc->FillSolidRect(bar, RGB(0, 0, 0));
    if (touches(m_imageItem.m_rect))
        m_imageItem.Draw(dc);
    if (s.valid)
        DrawNetwork(dc, s, area);
    if (touches(m_errorGraph.GetDrawingRect()))
        m_errorGraph.Draw(dc);
    if (s.valid && !s.outputs.empty() && touches(m_outputGraph.GetDrawingRect())) {
        m_outputGraph.SetData(s.outputs.data(), static_cast<int>(s.outputs.size()), true);
        m_outputGraph.Draw(dc);
    }
    // Text is drawn over what is there: only where the area was filled.
    CString cycle;
    cycle.Format("  Cycle # %d", m_currentCycle.load());
    const CSize extent = dc->GetTextExtent(cycle);
    if (touches(CRect(CPoint(450, kImageHeight - 15), extent))) {
        const int oldMode = dc->SetBkMode(TRANSPARENT);
        dc->TextOut(450, kImageHeight - 15, cycle);
        dc->SetBkMode(oldMode);
    }
}

void CKivoBpnView::RepaintProgress()
{
    if (m_layoutNeeded || m_inputRects.empty() || m_hiddenRects.empty() || m_outputRects.empty()) {
        Invalidate(FALSE);
        return;
    }
    // What training changes, in logical coordinates: the error graph and
    // the cycle text right of the image; the input picture; the neuron
    // columns (with axons shown, the band between them); the output graph.
    // Each is drawn on its own: one rectangle around them all would be most
    // of the window, blank space included.
    CRect visible;
    GetClientRect(&visible);
    visible.OffsetRect(GetScrollPosition());
    const CKivoRecognizer& net = GetDocument()->m_recognizer;
    const int width = net.m_imgWidth > 0 ? net.m_imgWidth : 1;
    const int inputTop = m_inputRects[0].top;
    auto column = [](const std::vector<CRect>& rects) {
        return CRect(rects.front().left - 1, rects.front().top - 1, rects.back().right + 1, rects.back().bottom + 1);
    };
    // The error graph, and the cycle text whole (it may reach past the
    // graph's bottom).
    CRect top = m_errorGraph.GetDrawingRect();
    {
        CClientDC measure(this);
        CString cycle;
        cycle.Format("  Cycle # %d", m_currentCycle.load());
        top.UnionRect(top, CRect(CPoint(450, kImageHeight - 15), measure.GetTextExtent(cycle)));
    }
    std::vector<CRect> parts = {
        top,
        CRect(0, inputTop, width, inputTop + (net.m_nInputs + width - 1) / width),
        m_outputGraph.GetDrawingRect(),
    };
    Snapshot idle;
    const Snapshot& s = CurrentSnapshot(idle);
    if (AxonsShown()) {
        const CRect in = column(m_inputRects), out = column(m_outputRects);
        parts.push_back(CRect(in.left, std::min(in.top, out.top), out.right, std::max({in.bottom, out.bottom,
                                                                                       column(m_hiddenRects).bottom})));
    } else {
        parts.push_back(column(m_inputRects));
        parts.push_back(column(m_hiddenRects));
        parts.push_back(column(m_outputRects));
    }
    FeedErrorGraph();
    CClientDC dc(this);
    OnPrepareDC(&dc);
    for (CRect part : parts)
        if (part.IntersectRect(part, visible))
            DrawArea(&dc, part, s);
}

bool CKivoBpnView::FeedErrorGraph()
{
    double values[kErrorPoints];
    int count = 0;
    bool overflow = false;
    {
        std::lock_guard<std::mutex> lock(m_errorLock);
        if (m_errors.samples == m_paintedSamples)
            return false;
        m_paintedSamples = m_errors.samples;
        // The graph keeps its last kErrorPoints values: older ones would
        // scroll out again unseen.
        const unsigned long long fresh = m_errors.accepted - m_errors.fed;
        count = static_cast<int>(std::min<unsigned long long>(fresh, kErrorPoints));
        for (int k = 0; k < count; ++k)
            values[k] = m_errors.values[(m_errors.accepted - count + k) % kErrorPoints];
        m_errors.fed = m_errors.accepted;
        overflow = m_errors.overflow;
    }
    for (int k = 0; k < count; ++k)
        m_errorGraph.AddData(values[k]);
    if (overflow)
        m_errorGraph.AddData(kErrorMax + 1e-9); // shows the graph's overflow text
    return true;
}

// ------------------------------------------------------------------ training

BOOL CKivoBpnView::OnTrainStep(double error, int cycle, int sample, int samples)
{
    // What the error graph would take of this error: only values in its
    // range move it; the newest being beyond shows its overflow text.
    const double value = error <= kErrorMax ? error : kErrorMax + 1e-9;
    const bool accepted = value >= kErrorMin && value <= kErrorMax;
    {
        std::lock_guard<std::mutex> lock(m_errorLock);
        if (accepted)
            m_errors.values[m_errors.accepted++ % kErrorPoints] = value;
        m_errors.overflow = !accepted;
        ++m_errors.samples;
    }
    m_currentCycle = cycle;
    if (m_bRunning.load() == 1) {
        // The trainer's own thread: nothing is drawn here; the GUI repaints
        // on its timer from what is left for it.
        if (m_snapshotWanted.load(std::memory_order_relaxed) && m_snapshotWanted.exchange(false)) {
            TakeSnapshot(m_trainerSnapshot, m_snapshotWeights.load(std::memory_order_relaxed));
            std::lock_guard<std::mutex> lock(m_snapshotLock);
            std::swap(m_snapshot, m_trainerSnapshot);
            m_snapshotFresh = true;
        }
        // One line per cycle (its last sample): a line per sample costs the
        // trainer as much as a small network's learning step, and a console
        // showing them costs the GUI more.
        if (sample + 1 == samples)
            std::printf("sample %d   error = %f   loop = %d\n", sample, error, cycle);
    } else {
        // Step Through on the GUI thread: draw now, move the bar, one line
        // per sample.
        CClientDC dc(this);
        OnPrepareDC(&dc);
        OnDraw(&dc);
        TheSampleProgressDlg().StepIt();
        std::printf("sample %d   error = %f   loop = %d\n", sample, error, cycle);
    }
    // A document save waits for the network to stand still.
    if (m_holdAsked.load(std::memory_order_acquire)) {
        std::unique_lock<std::mutex> lock(m_holdLock);
        if (m_holdWanted) {
            m_held = true;
            m_holdChanged.notify_all();
            m_holdChanged.wait(lock, [this] { return !m_holdWanted; });
            m_held = false;
        }
    }
    return TRUE;
}

DWORD CKivoBpnView::ThreadHandlerProc()
{
    const DWORD result = CBackpropagateTrainer::ThreadHandlerProc();
    // The running flag is down now: the GUI, woken by this message, sees the
    // training ended. The view's OnDestroy joins this thread before the
    // window goes, so the handle is still the view's.
    ::PostMessage(m_hWndSafe, kTrainerEnded, 0, 0);
    return result;
}

LRESULT CKivoBpnView::OnTrainerEnded(WPARAM, LPARAM)
{
    // A training started since has its own end to come.
    if (!IsIdle())
        return 0;
    KillTimer(kRepaintTimer);
    Invalidate(FALSE);
    UpdateCommandStates();
    return 0;
}

void CKivoBpnView::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kRepaintTimer) {
        CScrollView::OnTimer(nIDEvent);
        return;
    }
    bool moved;
    {
        std::lock_guard<std::mutex> lock(m_errorLock);
        moved = m_errors.samples != m_paintedSamples;
    }
    if (IsIdle()) {
        KillTimer(kRepaintTimer);
        Invalidate(FALSE);
    } else if (moved) {
        RepaintProgress();
    }
}

void CKivoBpnView::UpdateCommandStates()
{
    // What the idle loop does, now: the end of training is no input, so
    // nothing else would wake it and the buttons would keep their
    // training states until the mouse moved.
    if (CFrameWnd* frame = GetParentFrame()) {
        frame->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
        frame->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE);
    }
}

void CKivoBpnView::HoldTrainer()
{
    std::unique_lock<std::mutex> lock(m_holdLock);
    if (IsIdle())
        return;
    m_holdWanted = true;
    m_holdAsked.store(true, std::memory_order_release);
    // The training thread may end before its next sample: look again now
    // and then rather than wait for a callback that never comes.
    while (!m_held && !IsIdle())
        m_holdChanged.wait_for(lock, std::chrono::milliseconds(20));
}

void CKivoBpnView::ReleaseTrainer()
{
    std::lock_guard<std::mutex> lock(m_holdLock);
    m_holdWanted = false;
    m_holdAsked.store(false, std::memory_order_release);
    m_holdChanged.notify_all();
}

bool CKivoBpnView::ReadTrainingSettings()
{
    m_learningRate = std::atof(BarText(IDC_BPN_STEP));
    m_momentum = std::atof(BarText(IDC_BPN_MOM));
    std::printf("Step = %f\n", m_learningRate);
    std::printf("Mom = %f\n", m_momentum);
    return true;
}

bool CKivoBpnView::PreparePairs()
{
    CKivoDoc* doc = GetDocument();
    CKivoRecognizer& net = doc->m_recognizer;
    if (doc->m_pairsStale) {
        WaitCursor wait;
        if (!doc->GenerateTrainingPairs(doc->m_imgWidth, doc->m_imgHeight, net.m_nOutputs, doc->m_pairs)) {
            KivoMessageBoxPrintf("Trainer does not start");
            return false;
        }
        doc->m_pairsStale = 0;
    }
    // The last line of defence: pairs that do not fit the network would be
    // read and written out of bounds.
    bool fits = doc->GetClassCount() <= net.m_nOutputs && doc->m_pairs.GetSize() > 0;
    for (int i = 0; fits && i < doc->m_pairs.GetSize(); ++i)
        fits = doc->m_pairs[i].m_input.GetSize() == net.m_nInputs &&
               doc->m_pairs[i].m_target.GetSize() == net.m_nOutputs;
    if (!fits) {
        std::printf("training pairs do not fit the network (%d inputs, %d outputs)\n", net.m_nInputs, net.m_nOutputs);
        KivoMessageBoxPrintf("Trainer does not start");
        return false;
    }
    return true;
}

void CKivoBpnView::OnStart()
{
    if (!IsIdle())
        return;
    const int cycles = std::atoi(BarText(IDC_BPN_CYCLE));
    SetNumberOfCycle(cycles);
    std::printf("Cycles = %d\n", cycles);
    ReadTrainingSettings();
    if (!PreparePairs())
        return;
    CKivoDoc* doc = GetDocument();
    doc->SetModifiedFlag(TRUE);
    Setup(&doc->m_recognizer, &doc->m_pairs);
    m_snapshotWanted = true;
    if (Start())
        SetTimer(kRepaintTimer, kRepaintInterval, nullptr);
}

void CKivoBpnView::OnStop() { Stop(); }

void CKivoBpnView::OnStepThrough()
{
    if (!IsIdle())
        return;
    ReadTrainingSettings();
    if (!PreparePairs())
        return;
    CKivoDoc* doc = GetDocument();
    doc->SetModifiedFlag(TRUE);
    Setup(&doc->m_recognizer, &doc->m_pairs);
    CSampleProgressDlg& progress = TheSampleProgressDlg();
    progress.Show(this);
    progress.SetText("Steping Through each sample....");
    progress.SetRange(0, doc->m_pairs.GetSize());
    progress.SetPos(0);
    progress.SetStep(1);
    {
        WaitCursor wait;
        TrainACycle();
    }
    progress.Close();
}

void CKivoBpnView::OnRun()
{
    if (!IsIdle() || !m_imageItem.IsLoaded())
        return;
    CKivoDoc* doc = GetDocument();
    CKivoRecognizer& net = doc->m_recognizer;
    if (net.m_imgWidth * net.m_imgHeight != net.m_nInputs || doc->GetClassCount() > net.m_nOutputs) {
        std::printf("the network (%d inputs, %d outputs) does not fit a %d x %d image and %d classes\n",
                    net.m_nInputs, net.m_nOutputs, net.m_imgWidth, net.m_imgHeight, doc->GetClassCount());
        return;
    }
    const int result = net.Recognise(&m_imageItem.m_image);
    if (CKivoSample* c = doc->GetClass(result))
        std::printf("possible output --> %s", c->m_name.GetString());
    Invalidate(FALSE);
}

void CKivoBpnView::OnSetup()
{
    if (!IsIdle())
        return;
    if (AfxMessageBox("BPN will forget what it has learned\nOK to go ahead?", MB_OKCANCEL) != IDOK)
        return;
    CKivoDoc* doc = GetDocument();
    doc->SetModifiedFlag(TRUE);
    CKivoRecognizer& net = doc->m_recognizer;
    CBpnSetupDlg dlg(&net, this);
    dlg.m_inputWidth = doc->m_imgWidth;
    dlg.m_inputHeight = doc->m_imgHeight;
    dlg.m_hidden = net.m_nNeurons - net.m_nOutputs - net.m_nInputs;
    dlg.m_outputs = net.m_nOutputs;
    // The neuron table may shrink: an old selection would point past it.
    m_selectedNeuron = -1;
    if (dlg.DoModal() != IDOK)
        return;
    const bool sizeChanged = dlg.m_inputWidth != doc->m_imgWidth || dlg.m_inputHeight != doc->m_imgHeight;
    doc->m_imgWidth = dlg.m_inputWidth;
    doc->m_imgHeight = dlg.m_inputHeight;
    doc->m_setupNeeded = 0;
    net.Randomize(-0.5, 0.5);
    SetInfoText();
    m_layoutNeeded = TRUE;
    if (sizeChanged)
        doc->m_pairsStale = 1;
    Invalidate(FALSE);
}

void CKivoBpnView::OnReinit()
{
    if (!IsIdle())
        return;
    if (AfxMessageBox("BPN will forget what it has learned\nOK to go ahead?", MB_OKCANCEL) != IDOK)
        return;
    GetDocument()->SetModifiedFlag(TRUE);
    GetDocument()->m_recognizer.Randomize(-0.5, 0.5);
    Invalidate(FALSE);
}

void CKivoBpnView::OnSave()
{
    if (!IsIdle())
        return;
    CFileDialog dlg(FALSE, "cog", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                    "Recognizer File(*.cog)|*.cog|All Files (*.*)|*.*||", this);
    if (dlg.DoModal() != IDOK)
        return;
    const CString path = dlg.GetPathName();
    const bool ok =
        KivoWriteFileAtomically(path, [this](FILE* f) { return GetDocument()->m_recognizer.WriteStream(f); });
    if (!ok)
        KivoMessageBoxPrintf("Fail to save\nFile --> %s", path.GetString());
}

void CKivoBpnView::OnInspector()
{
    CKivoRecognizer& net = GetDocument()->m_recognizer;
    if (!IsIdle() || m_selectedNeuron < 0 || m_selectedNeuron >= net.m_nNeurons)
        return;
    CNeuronInspectorDlg dlg(&net, m_selectedNeuron, this);
    if (dlg.DoModal() == IDOK)
        Invalidate(FALSE);
}

void CKivoBpnView::OnAllAxons()
{
    m_allAxons = !m_allAxons;
    Invalidate(FALSE);
}

void CKivoBpnView::OnPasteImage()
{
    if (!IsIdle())
        return;
    if (!m_imageItem.PasteFromClipboard(this))
        return;
    m_imageItem.m_path = "paste-image.bmp";
    CClientDC dc(this);
    OnPrepareDC(&dc);
    m_imageItem.Draw(&dc);
}

void CKivoBpnView::OnAddToSamples()
{
    if (!IsIdle() || !m_imageItem.IsLoaded())
        return;
    CAddImageToClassDlg dlg(GetDocument(), &m_imageItem, -1, this);
    if (dlg.DoModal() == IDOK) {
        GetDocument()->m_pairsStale = 1;
        GetDocument()->m_relayout = 1;
    }
}

void CKivoBpnView::OnUpdateIdle(CCmdUI* pCmdUI) { pCmdUI->Enable(IsIdle()); }

void CKivoBpnView::OnUpdateStop(CCmdUI* pCmdUI) { pCmdUI->Enable(!IsIdle()); }

void CKivoBpnView::OnUpdateRun(CCmdUI* pCmdUI) { pCmdUI->Enable(IsIdle() && m_imageItem.IsLoaded()); }

void CKivoBpnView::OnUpdateInspector(CCmdUI* pCmdUI) { pCmdUI->Enable(IsIdle() && m_selectedNeuron >= 0); }

void CKivoBpnView::OnUpdateAllAxons(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(TRUE);
    pCmdUI->SetCheck(m_allAxons ? 1 : 0);
}

void CKivoBpnView::OnUpdatePasteImage(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(IsIdle() && ::IsClipboardFormatAvailable(CF_DIB));
}

void CKivoBpnView::OnUpdateDisabled(CCmdUI* pCmdUI) { pCmdUI->Enable(FALSE); }

// ------------------------------------------------------------------ mouse

void CKivoBpnView::OnRButtonUp(UINT nFlags, CPoint point)
{
    CKivoRecognizer& net = GetDocument()->m_recognizer;
    const CPoint p = point + GetScrollPosition();
    m_selectedNeuron = -1;
    for (std::size_t i = 0; i < m_inputRects.size() && m_selectedNeuron < 0; ++i)
        if (m_inputRects[i].PtInRect(p))
            m_selectedNeuron = net.InputNeuronId(static_cast<int>(i));
    for (std::size_t i = 0; i < m_hiddenRects.size() && m_selectedNeuron < 0; ++i)
        if (m_hiddenRects[i].PtInRect(p))
            m_selectedNeuron = net.HiddenNeuronId(static_cast<int>(i));
    for (std::size_t i = 0; i < m_outputRects.size() && m_selectedNeuron < 0; ++i)
        if (m_outputRects[i].PtInRect(p))
            m_selectedNeuron = net.OutputNeuronId(static_cast<int>(i));
    if (m_selectedNeuron < 0)
        std::printf("free click\n");
    CScrollView::OnRButtonUp(nFlags, point);
}

void CKivoBpnView::OnContextMenu(CWnd*, CPoint point)
{
    if (point.x == -1 && point.y == -1) {
        CRect client;
        GetClientRect(&client);
        ClientToScreen(&client);
        point = client.TopLeft() + CPoint(5, 5);
    }
    CMenu menu;
    if (!menu.LoadMenu(IDR_BPN_POPUP))
        return;
    CWnd* owner = GetParentFrame();
    if (CMenu* popup = menu.GetSubMenu(0))
        popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, point.x, point.y, owner ? owner : this);
}

void CKivoBpnView::OnDropFiles(HDROP hDropInfo)
{
    const UINT count = ::DragQueryFile(hDropInfo, 0xFFFFFFFF, nullptr, 0);
    if (count > 0) {
        // The whole name: a cut one names another file.
        const UINT length = ::DragQueryFile(hDropInfo, 0, nullptr, 0);
        std::vector<char> name(length + 1, '\0');
        ::DragQueryFile(hDropInfo, 0, name.data(), length + 1);
        m_imageItem.m_image.Free();
        m_imageItem.SetFile(KivoFullPath(name.data()), 1);
        CClientDC dc(this);
        OnPrepareDC(&dc);
        m_imageItem.Draw(&dc);
        Invalidate(FALSE);
    }
    ::DragFinish(hDropInfo);
}
