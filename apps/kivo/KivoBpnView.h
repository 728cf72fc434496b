// The network view: the image to recognise, the input image as the network
// sees it, the neurons and axons shaded by value and weight, the class
// names, a sliding graph of the training error and a graph of the outputs.
// It is also the trainer: training runs on the trainer's own thread, which
// calls OnTrainStep after every sample.
//
// Threads. The GUI thread owns everything but what is listed here.
// - The trainer thread never draws and never waits for the GUI. Per sample
//   it leaves the error in a small ring (m_errors, under m_errorLock) that
//   the GUI feeds into m_errorGraph when it paints; the ring keeps the last
//   values the graph can show, so the graph is the same as if every sample
//   had been drawn.
// - While training runs, painting never reads the network: it draws its own
//   copy of a snapshot that the trainer thread fills between samples when
//   the GUI has asked for one (m_snapshotWanted) and hands over under
//   m_snapshotLock by swapping buffers, so neither thread holds the lock
//   while it copies or draws.
// - The GUI repaints at a bounded rate (a timer, only when samples went by)
//   and only the visible part; when training ends the trainer thread posts
//   one message, after its running flag dropped, so the last state is drawn
//   and the command states (Start, Stop) are brought up to date at once.
// - HoldTrainer/ReleaseTrainer park the trainer thread at the next sample
//   boundary (inside OnTrainStep) while the document writes the network.
#pragma once

#include "LineGraph.h"
#include "SampleImage.h"
#include "SlidingGraph.h"
#include "neuronkit.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

class CKivoDoc;

class CKivoBpnView : public CScrollView, public CBackpropagateTrainer {
    DECLARE_DYNCREATE(CKivoBpnView)
public:
    CKivoBpnView();
    ~CKivoBpnView() override;

    CKivoDoc* GetDocument() const;
    bool IsIdle() const { return m_bRunning.load() != 1; }

    void OnInitialUpdate() override;
    void OnDraw(CDC* pDC) override;
    BOOL OnTrainStep(double error, int cycle, int sample, int samples) override;
    // The base's, then the message that says training has ended.
    DWORD ThreadHandlerProc() override;
    // The frame hands files dropped on it to the current view.
    void OnDropFiles(HDROP hDropInfo);

    // Parks the trainer thread at its next sample boundary (returns once it
    // is parked or not training); ReleaseTrainer lets it go on. GUI thread.
    void HoldTrainer();
    void ReleaseTrainer();

    // The grey level of a value and of a weight (0 black .. 255 white).
    static int ValueGrey(double value);
    static int WeightGrey(double weight);

    int m_selectedNeuron = -1;
    int m_scrollWidth = 100;
    int m_scrollHeight = 100;
    BOOL m_layoutNeeded = TRUE;
    BOOL m_allAxons = FALSE;
    std::vector<CRect> m_inputRects;
    std::vector<CRect> m_outputRects;
    std::vector<CRect> m_hiddenRects;
    CSampleImage m_imageItem;
    CSlidingLineGraph m_errorGraph;
    CLineGraph m_outputGraph;
    std::atomic<int> m_currentCycle{0};

protected:
    // What painting reads of the network while the trainer changes it.
    struct Snapshot {
        std::vector<double> activations; // by neuron id
        std::vector<double> inputHidden;  // [input][hidden]
        std::vector<double> hiddenOutput; // [hidden][output]
        std::vector<double> outputs;
        bool valid = false;
    };
    // With `weights` false the axon weights are left out (empty).
    void TakeSnapshot(Snapshot& s, bool weights) const;
    // What painting draws now: `idle` filled from the network when not
    // training, else the trainer's latest snapshot (GUI thread).
    const Snapshot& CurrentSnapshot(Snapshot& idle);
    bool AxonsShown() const;
    // Everything of the view that lies in `area` (logical coordinates),
    // drawn over the window colour.
    void DrawArea(CDC* dc, const CRect& area, const Snapshot& s);
    // While training: only the parts training changes, drawn now.
    void RepaintProgress();
    void Layout(CDC* pDC);
    // Draws what lies in `area` (logical coordinates).
    void DrawNetwork(CDC* pDC, const Snapshot& s, const CRect& area);
    void SetInfoText();
    CString BarText(UINT id);
    // Pairs made and checked against the network; false after the message.
    bool PreparePairs();
    bool ReadTrainingSettings();

    int OnCreate(LPCREATESTRUCT lpcs);
    void OnDestroy();
    BOOL OnEraseBkgnd(CDC* pDC);
    void OnRButtonUp(UINT nFlags, CPoint point);
    void OnContextMenu(CWnd* pWnd, CPoint point);
    LRESULT OnTrainerEnded(WPARAM, LPARAM);
    void OnTimer(UINT_PTR nIDEvent);
    // GUI thread: the errors the trainer left since the last call, into the
    // error graph; true when there were any.
    bool FeedErrorGraph();
    // The GUI's command states (bars, menus) brought up to date now.
    void UpdateCommandStates();

    void OnSetup();
    void OnReinit();
    void OnSave();
    void OnStart();
    void OnStop();
    void OnRun();
    void OnStepThrough();
    void OnInspector();
    void OnAllAxons();
    void OnPasteImage();
    void OnAddToSamples();
    void OnUpdateIdle(CCmdUI* pCmdUI);
    void OnUpdateStop(CCmdUI* pCmdUI);
    void OnUpdateRun(CCmdUI* pCmdUI);
    void OnUpdateInspector(CCmdUI* pCmdUI);
    void OnUpdateAllAxons(CCmdUI* pCmdUI);
    void OnUpdatePasteImage(CCmdUI* pCmdUI);
    void OnUpdateDisabled(CCmdUI* pCmdUI);

    DECLARE_MESSAGE_MAP()

private:
    // The error graph's window: the last values it accepts (0 .. 0.9), as
    // many as it shows, and whether the newest error was beyond them.
    static constexpr int kErrorPoints = 50;
    struct ErrorRing {
        double values[kErrorPoints] = {};
        unsigned long long accepted = 0; // values ever put in
        unsigned long long fed = 0;      // of those, given to the graph (GUI)
        bool overflow = false;           // the newest error was beyond 0.9
        unsigned long long samples = 0;  // every error, for the repaint timer
    };
    CFont m_networkFont; // GUI thread
    std::mutex m_errorLock;
    ErrorRing m_errors;
    unsigned long long m_paintedSamples = 0; // GUI thread

    std::mutex m_snapshotLock;
    Snapshot m_snapshot;         // handed over, under m_snapshotLock
    bool m_snapshotFresh = false; // under m_snapshotLock
    Snapshot m_trainerSnapshot;  // trainer thread's buffer
    Snapshot m_paintSnapshot;    // GUI thread's copy, drawn while training
    std::atomic<bool> m_snapshotWanted{true};
    std::atomic<bool> m_snapshotWeights{true}; // axons are drawn: copy weights
    HWND m_hWndSafe = nullptr; // for posting from the trainer thread

    std::atomic<bool> m_holdAsked{false}; // read per sample without the lock
    std::mutex m_holdLock;
    std::condition_variable m_holdChanged;
    bool m_holdWanted = false;
    bool m_held = false;
};
