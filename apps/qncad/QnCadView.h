// CQnCadView: the canvas, the right pane of the main frame. It draws the
// document's pipeline and edits it with the mouse: a press on a node's body
// moves it, on its resize handle resizes it, on a pin starts a link drawn
// as a rubber-band curve until the release. It carries the node and link
// commands, the clipboard, printing, hover hints and tool tips, and stops
// the pipeline when a node thread posts the stop request (WM_USER+1).
//
// Threads: GUI thread only; node threads reach it only by PostMessage and
// by drawing through their own DCs. Its own drawing goes through
// CShareClientDC, so it never overlaps a node's.
//
// Selection: the view keeps its own copy of the hit record of the last left
// or right click. The model's records are rewritten by every hit test (the
// hover hints make one on each mouse move), so a pointer to them would let
// hovering change what is selected. The copy is checked against the
// pipeline before use and cleared by every command that removes objects and
// by every initial update.
#pragma once

#include "QnCadTypes.h"
#include "qnmfcgui.h"

class CQnCadDoc;
class CQnCadProcessor;

// What node threads post to ask for the pipeline to stop.
#define WM_QNCAD_STOP (WM_USER + 1)

class CQnCadView : public CScrollView {
    DECLARE_DYNCREATE(CQnCadView)
public:
    // The drag the left button started.
    enum EMode { eNone = 0, eConnecting = 1, eMoving = 2, eResizing = 3 };

    CQnCadView();
    ~CQnCadView() override;

    CQnCadDoc* GetDocument() const;

    // Places a node at a point in client coordinates (centred on it when
    // bCentre), draws it at once and updates the status panes.
    void PlaceNode(CQnCadProcessor* node, CPoint point, bool bCentre);
    // The hover text for a point in client coordinates; empty over nothing.
    CString HintText(CPoint point);

    int Mode() const { return m_mode; }
    bool Capturing() const { return m_capturing != 0; }
    // The selection, or null when nothing (or something since removed) is
    // selected.
    const SQnPointQuery* Selection();
    // The outline being dragged (moving, resizing) or the press and end
    // points (connecting), in canvas coordinates.
    CRect WorkingRect() const { return m_workRect; }

    void OnDraw(CDC* pDC) override;
    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnScroll(UINT nScrollCode, UINT nPos, BOOL bDoScroll = TRUE) override;
    BOOL OnPreparePrinting(CPrintInfo* pInfo) override;
    void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo) override;
    void OnPrint(CDC* pDC, CPrintInfo* pInfo) override;
    void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo) override;

protected:
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    void OnRButtonUp(UINT nFlags, CPoint point);
    void OnContextMenu(CWnd* pWnd, CPoint pos);
    void OnToolTipText(UINT id, NMHDR* pNMHDR, LRESULT* pResult);

    void OnProcessorConfigContext();
    void OnProcessorConfig();
    void OnProcessorProperties();
    void OnEditDelete();
    void OnEditCopy();
    void OnEditCut();
    void OnEditPaste();
    void OnRemoveAllLinks();
    void OnRemoveLink();
    void OnConfigLink();
    void OnUpdateConfig(CCmdUI* pCmdUI);
    void OnUpdateBodySelected(CCmdUI* pCmdUI);
    void OnUpdatePaste(CCmdUI* pCmdUI);
    void OnUpdateLinkCommand(CCmdUI* pCmdUI);
    DECLARE_MESSAGE_MAP()

private:
    void ResetScrollSizes();
    // Client point to canvas point (scroll origin applied).
    CPoint ToCanvas(CPoint point);
    bool Running();
    // The selected node when the selection is a body, else null.
    CQnCadProcessor* SelectedBody();
    void ClearSelection();
    void SetSelection(const SQnPointQuery* hit);
    // Drawn by inversion: a second call removes what the first drew.
    void DrawFocusFrame(CDC* pDC, const CRect& rect);
    void DrawFocusFrame(const CRect& rect);
    void DrawRubberBand(CDC* pDC, CPoint a, CPoint b);
    void DrawRubberBand(CPoint a, CPoint b);
    // True when the release made a link.
    bool EndConnect(CPoint point);
    bool CopySelectionToClipboard();
    void RemoveSelectedNode();

    CSize m_dragOffset{0, 0};
    HCURSOR m_hConnectCursor = nullptr;
    int m_capturing = 0;
    CRect m_workRect;
    int m_mode = eNone;
    SQnPointQuery m_selection;
    bool m_bSelected = false;
    bool m_bHintShown = false;
    CToolTipCtrl m_toolTip;
};
