// The network view: the image to recognise, the input image as the network
// sees it, the neurons and axons shaded by value and weight, the class
// names, a sliding graph of the training error and a graph of the outputs.
// It is also the trainer: training runs on the trainer's own thread, which
// calls OnTrainStep after every sample.
//
// Threads. The GUI thread owns everything but what is listed here.
// - m_errorGraph is fed by the trainer thread and drawn by the GUI thread,
//   both under m_graphLock.
// - While training runs, painting never reads the network: it draws the
//   snapshot (m_snapshot, under m_snapshotLock) that the trainer thread
//   copies between samples when the GUI has asked for one
//   (m_snapshotWanted).
// - Repaints asked for by the trainer thread are coalesced: at most one
//   posted message is pending (m_repaintPending).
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
    void TakeSnapshot(Snapshot& s) const;
    void Layout(CDC* pDC);
    void DrawNetwork(CDC* pDC, const Snapshot& s);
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
    LRESULT OnTrainerRepaint(WPARAM, LPARAM);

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
    std::mutex m_graphLock;
    mutable std::mutex m_snapshotLock;
    Snapshot m_snapshot;
    std::atomic<bool> m_snapshotWanted{true};
    std::atomic<bool> m_repaintPending{false};
    HWND m_hWndSafe = nullptr; // for posting from the trainer thread

    std::mutex m_holdLock;
    std::condition_variable m_holdChanged;
    bool m_holdWanted = false;
    bool m_held = false;
};
