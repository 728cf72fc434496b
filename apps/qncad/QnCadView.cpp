/*
 * Implements the canvas view, which draws the pipeline and turns mouse gestures into edits. A
 * press records a hit-test copy with SetSelection, sets m_mode and takes capture. Each move erases
 * the inverted frame or band at its old place and redraws it at the new one. The release commits
 * the change and marks the document only if something actually changed. Every later use of the
 * selection first goes through Selection(), which drops anything that has since been removed from
 * the pipeline. The update handlers disable editing commands while the pipeline runs, and the
 * clipboard holds one block of "key dll" text in the document's own format.
 */
#include "QnCadView.h"

#include "IconMenu.h"
#include "QnCadDoc.h"
#include "QnCadLink.h"
#include "QnCadPipeline.h"
#include "QnCadProcessor.h"
#include "ShareClientDC.h"
#include "qnbase/dibdc.h"
#include "resource.h"

#include <cstdio>
#include <cstring>

#include <algorithm>

namespace {

// The resource ID of the cursor the constructor loads; it is shown while a link is being connected
// from a pin.
constexpr UINT kConnectCursor = 101;
// The clipboard block, and the longest word a paste reads back.
constexpr int kClipBlockSize = 255;
// With both words at this maximum, the block needs 99 + 1 + 99 + 1 = 200 bytes, which fits the
// 255-byte block.
constexpr int kClipWordMax = 99;
// The smallest box a resize leaves a display node: its frame, label, pins
// (two on the left for DisplayOver) and handle stay apart and hittable.
constexpr int kMinNodeWidth = 50;
constexpr int kMinNodeHeight = 36;

// A handle dragged above or left of the node's corner gave an inverted
// rectangle that nothing could hit any more: the box is normalised and
// kept at least the minimum size from its top-left corner.
CRect ResizedBox(const CRect& box)
{
    CRect r(box);
    // Example: a box from (100,100) to (60,80) first normalises to (60,80)-(100,100); its width of
    // 40 is raised so right becomes 110, and its height of 20 is raised so bottom becomes 116.
    r.NormalizeRect();
    r.right = std::max(r.right, r.left + kMinNodeWidth);
    r.bottom = std::max(r.bottom, r.top + kMinNodeHeight);
    return r;
}

// Node labels are drawn in the DC's current font. The window's default
// (the bold system font) makes "DisplayThrough" wider than its node's label
// box, so canvas DCs use the GUI font, in which every built-in label fits.
class CCanvasFont {
public:
    // SelectObject returns the font that was selected before; the destructor puts it back so the
    // DC leaves in the state it arrived in.
    explicit CCanvasFont(CDC* pDC) : m_pDC(pDC), m_hOld(pDC->SelectObject(GetStockObject(DEFAULT_GUI_FONT))) {}
    ~CCanvasFont()
    {
        // When the selection returned null, there is nothing to restore.
        if (m_hOld)
            m_pDC->SelectObject(m_hOld);
    }
    // Copying is deleted so that the old font is restored exactly once.
    CCanvasFont(const CCanvasFont&) = delete;
    CCanvasFont& operator=(const CCanvasFont&) = delete;

private:
    CDC* m_pDC;
    HGDIOBJ m_hOld;
};

} // namespace

// Lets the document template create the view at run time.
IMPLEMENT_DYNCREATE(CQnCadView, CScrollView)

BEGIN_MESSAGE_MAP(CQnCadView, CScrollView)
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_RBUTTONUP()
ON_WM_CONTEXTMENU()
ON_NOTIFY_RANGE(TTN_NEEDTEXT, 0, 0xFFFFFFFFu, OnToolTipText)
ON_COMMAND(ID_PROC_CONFIG_CTX, OnProcessorConfigContext)
ON_COMMAND(ID_PROC_CONFIG, OnProcessorConfig)
ON_COMMAND(ID_PROC_PROPERTIES_CTX, OnProcessorProperties)
ON_COMMAND(ID_PROC_PROPERTIES, OnProcessorProperties)
ON_COMMAND(ID_EDIT_DELETE, OnEditDelete)
ON_COMMAND(ID_EDIT_COPY, OnEditCopy)
ON_COMMAND(ID_EDIT_CUT, OnEditCut)
ON_COMMAND(ID_EDIT_PASTE, OnEditPaste)
ON_COMMAND(ID_PROC_REMOVELINKS, OnRemoveAllLinks)
ON_COMMAND(ID_LINK_REMOVE, OnRemoveLink)
ON_COMMAND(ID_LINK_CONFIG, OnConfigLink)
ON_UPDATE_COMMAND_UI(ID_PROC_CONFIG_CTX, OnUpdateConfig)
ON_UPDATE_COMMAND_UI(ID_PROC_CONFIG, OnUpdateConfig)
ON_UPDATE_COMMAND_UI(ID_PROC_PROPERTIES_CTX, OnUpdateBodySelected)
ON_UPDATE_COMMAND_UI(ID_PROC_PROPERTIES, OnUpdateBodySelected)
ON_UPDATE_COMMAND_UI(ID_EDIT_DELETE, OnUpdateBodySelected)
ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, OnUpdateBodySelected)
ON_UPDATE_COMMAND_UI(ID_EDIT_CUT, OnUpdateBodySelected)
ON_UPDATE_COMMAND_UI(ID_PROC_REMOVELINKS, OnUpdateBodySelected)
ON_UPDATE_COMMAND_UI(ID_EDIT_PASTE, OnUpdatePaste)
ON_UPDATE_COMMAND_UI(ID_LINK_REMOVE, OnUpdateLinkCommand)
ON_UPDATE_COMMAND_UI(ID_LINK_CONFIG, OnUpdateLinkCommand)
END_MESSAGE_MAP()

CQnCadView::CQnCadView()
{
    // Without an application object the cursor stays null, and the destructor then skips it.
    if (CWinApp* app = AfxGetApp())
        m_hConnectCursor = app->LoadCursor(kConnectCursor);
}

CQnCadView::~CQnCadView()
{
    if (m_hConnectCursor)
        DestroyCursor(m_hConnectCursor);
}

CQnCadDoc* CQnCadView::GetDocument() const
{
    // Null when the view has no document or the document is not a CQnCadDoc.
    return dynamic_cast<CQnCadDoc*>(m_pDocument);
}

bool CQnCadView::Running()
{
    CQnCadDoc* doc = GetDocument();
    // Without a document the graph counts as not running, so editing stays allowed.
    return doc && doc->Pipeline().IsRunning();
}

// Selection

const SQnPointQuery* CQnCadView::Selection()
{
    // Returns null until a click has stored a hit.
    if (!m_bSelected)
        return nullptr;
    CQnCadDoc* doc = GetDocument();
    if (!doc) {
        ClearSelection();
        return nullptr;
    }
    // A record with a node must still find that node in the pipeline; a record with no node is
    // kept only if it selects a link.
    CQnCadPipeline& pipeline = doc->Pipeline();
    // A node or link removed since the click is no longer selected.
    if (m_selection.m_pProcessor ? !pipeline.FindProcessor(m_selection.m_pProcessor)
                                 : m_selection.m_area != eLink) {
        ClearSelection();
        return nullptr;
    }
    // If the link is gone, a link selection is cleared entirely, while a pin or body selection
    // keeps its node and only drops the stale link pointer.
    if (m_selection.m_pLink && !pipeline.FindLink(m_selection.m_pLink)) {
        if (m_selection.m_area == eLink) {
            ClearSelection();
            return nullptr;
        }
        m_selection.m_pLink = nullptr;
    }
    return &m_selection;
}

CQnCadProcessor* CQnCadView::SelectedBody()
{
    const SQnPointQuery* sel = Selection();
    // Pins and the resize handle also carry a node, but only a hit on the body counts here.
    return sel && sel->m_area == eProcessor ? sel->m_pProcessor : nullptr;
}

void CQnCadView::ClearSelection()
{
    // Both the record and the flag are reset, so Selection returns null until the next
    // SetSelection.
    m_selection.InvalidIt();
    m_bSelected = false;
}

void CQnCadView::SetSelection(const SQnPointQuery* hit)
{
    // A null or missed hit clears the selection. A hit is copied, so later hit tests (such as
    // those made by hover) cannot change it.
    if (hit && hit->m_bHit) {
        m_selection = *hit;
        m_bSelected = true;
    } else {
        ClearSelection();
    }
}

// Coordinates and inverted drawing

CPoint CQnCadView::ToCanvas(CPoint point)
{
    // OnPrepareDC moves the DC origin by the scroll position, so DPtoLP adds the scroll offset.
    // For example, if the view is scrolled 200 down, client point (10,10) becomes canvas point
    // (10,210).
    CShareClientDC dc(this);
    OnPrepareDC(&dc);
    dc.DPtoLP(&point);
    return point;
}

void CQnCadView::DrawFocusFrame(CDC* pDC, const CRect& rect)
{
    // An empty rectangle draws nothing, so both calls of an erase/draw pair skip it and the pair
    // stays balanced.
    if (rect.IsRectEmpty())
        return;
    CRect r = rect;
    // Three focus rectangles, each one pixel further out, make a three-pixel frame. Each is drawn
    // by XOR, so repeating the call with the same rectangle removes it.
    pDC->DrawFocusRect(&r);
    r.InflateRect(1, 1);
    pDC->DrawFocusRect(&r);
    r.InflateRect(1, 1);
    pDC->DrawFocusRect(&r);
}

void CQnCadView::DrawFocusFrame(const CRect& rect)
{
    CShareClientDC dc(this);
    OnPrepareDC(&dc);
    DrawFocusFrame(&dc, rect);
}

void CQnCadView::DrawRubberBand(CDC* pDC, CPoint a, CPoint b)
{
    // A zero-length band is skipped. On the first move of a connection the erase therefore does
    // nothing, because the press set both ends to the same point.
    if (a == b)
        return;
    // m is the x midway between the ends. For a=(10,0) and b=(50,40), m is 30, so the control
    // points (30,0) and (30,40) give an S-curve that leaves and enters horizontally.
    const int m = (a.x < b.x ? a.x : b.x) + (a.x > b.x ? a.x - b.x : b.x - a.x) / 2;
    const POINT points[4] = {{a.x, a.y}, {m, a.y}, {m, b.y}, {b.x, b.y}};
    CPen pen(PS_DASHDOTDOT, 0, RGB(0, 0, 0));
    CPen* oldPen = pDC->SelectObject(&pen);
    // NOTXOR drawing makes a second identical call restore the pixels; the old pen and mix mode
    // are put back afterwards.
    const int oldRop = pDC->SetROP2(R2_NOTXORPEN);
    pDC->PolyBezier(points, 4);
    pDC->SetROP2(oldRop);
    pDC->SelectObject(oldPen);
}

void CQnCadView::DrawRubberBand(CPoint a, CPoint b)
{
    CShareClientDC dc(this);
    OnPrepareDC(&dc);
    DrawRubberBand(&dc, a, b);
}

// Placing and hints

void CQnCadView::PlaceNode(CQnCadProcessor* node, CPoint point, bool bCentre)
{
    CQnCadDoc* doc = GetDocument();
    if (!node || !doc)
        return;
    // With bCentre, the centre of the node's current rectangle is subtracted. For a ViewRect of
    // (0,0)-(80,40) and a canvas point of (200,100), SetViewPosition receives (160,80).
    point = ToCanvas(point);
    if (bCentre) {
        const CRect& r = node->ViewRect();
        point.x -= (r.left + r.right) / 2;
        point.y -= (r.top + r.bottom) / 2;
    }
    node->SetViewPosition(point);
    {
        CShareClientDC dc(this);
        OnPrepareDC(&dc);
        // The block closes before the DC does, so the old font is reselected into a live DC.
        CCanvasFont font(&dc);
        node->DrawSelf(&dc);
    }
    doc->UpdateStatusPanes();
}

CString CQnCadView::HintText(CPoint point)
{
    CString text;
    CQnCadDoc* doc = GetDocument();
    if (!doc)
        return text;
    CPoint canvas = ToCanvas(point);
    // The returned record belongs to the model and is rewritten by the next hit test, so it is
    // read right here and not kept.
    const SQnPointQuery* hit = doc->Pipeline().QueryPoint(canvas);
    if (!hit || !hit->m_bHit)
        return text;
    CQnCadProcessor* node = hit->m_pProcessor;
    switch (hit->m_area) {
    case eProcessor:
        // The node's name and its ID number, the same pair the other pin and handle texts use.
        text.Format("%s:%d", static_cast<LPCTSTR>(node->Name()), node->IdNumber());
        break;
    case eInputPin:
        text.Format("InputPin of %s:%d", static_cast<LPCTSTR>(node->Name()), node->IdNumber());
        break;
    case eOutputPin:
        text.Format("OutputPin of %s:%d", static_cast<LPCTSTR>(node->Name()), node->IdNumber());
        break;
    case eResizeHandle:
        text.Format("ResizeHandler of %s:%d", static_cast<LPCTSTR>(node->Name()), node->IdNumber());
        break;
    case eLink:
        // A link hit reports the link's own ID and size rather than a node's.
        text.Format("Link:%d, Size:%d", hit->m_pLink->IdNumber(), hit->m_pLink->Size());
        break;
    default:
        break;
    }
    return text;
}

// The mouse

void CQnCadView::OnLButtonDown(UINT nFlags, CPoint point)
{
    CQnCadDoc* doc = GetDocument();
    if (!doc)
        return;
    CPoint canvas = ToCanvas(point);
    // The old focus frame is erased while the old selection is still known, because only a second
    // draw at the same place removes it.
    if (CQnCadProcessor* node = SelectedBody())
        DrawFocusFrame(node->ViewRect());
    SetSelection(doc->Pipeline().QueryPoint(canvas));
    const SQnPointQuery* sel = Selection();
    if (!sel)
        return;
    // Node threads read the nodes' rectangles and pins while the graph
    // runs, so a running graph is not edited: the press only selects.
    if (Running()) {
        m_mode = eNone;
        CScrollView::OnLButtonDown(nFlags, point);
        return;
    }
    switch (sel->m_area) {
    case eProcessor:
        m_mode = eMoving;
        // m_dragOffset keeps where inside the node the press landed. For a press at (130,70) on a
        // node whose top-left is (100,50), the offset is (30,20), and the frame then follows the
        // cursor without jumping.
        m_workRect = sel->m_pProcessor->ViewRect();
        DrawFocusFrame(m_workRect);
        m_dragOffset = canvas - m_workRect.TopLeft();
        m_capturing = 1;
        SetCapture();
        CQnCadDoc::SetStatusText(0, "Moving Processor..");
        break;
    case eInputPin:
    case eOutputPin:
        m_mode = eConnecting;
        ::SetCursor(m_hConnectCursor);
        // A degenerate rectangle: its top-left stays at the press point, and its bottom-right
        // tracks the cursor as the band's free end.
        m_workRect.SetRect(canvas.x, canvas.y, canvas.x, canvas.y);
        m_capturing = 1;
        SetCapture();
        CQnCadDoc::SetStatusText(0, "Connecting Link...");
        break;
    case eResizeHandle:
        m_mode = eResizing;
        m_workRect = sel->m_pProcessor->ViewRect();
        DrawFocusFrame(m_workRect);
        m_capturing = 1;
        SetCapture();
        CQnCadDoc::SetStatusText(0, "Resizing Processor's View..");
        break;
    default:
        // A press on a link or on empty canvas starts no drag but keeps the new selection for the
        // link commands.
        m_mode = eNone;
        break;
    }
    CScrollView::OnLButtonDown(nFlags, point);
}

void CQnCadView::OnMouseMove(UINT nFlags, CPoint point)
{
    // Dragging happens only while this view holds the capture that the press took; otherwise the
    // move only updates hover hints.
    if (m_capturing && GetCapture() == this) {
        const CPoint canvas = ToCanvas(point);
        switch (m_mode) {
        case eConnecting:
            // The band is erased at its old end, the end is moved to the cursor, and the band is
            // drawn again.
            DrawRubberBand(m_workRect.TopLeft(), m_workRect.BottomRight());
            m_workRect.right = canvas.x;
            m_workRect.bottom = canvas.y;
            DrawRubberBand(m_workRect.TopLeft(), m_workRect.BottomRight());
            break;
        case eMoving: {
            ::SetCursor(::LoadCursor(nullptr, IDC_SIZEALL));
            // The frame is erased where it was, rebuilt at the cursor minus the press offset with
            // the same size, and drawn again.
            DrawFocusFrame(m_workRect);
            const CSize size = m_workRect.Size();
            const CPoint topLeft = canvas - m_dragOffset;
            m_workRect.SetRect(topLeft.x, topLeft.y, topLeft.x + size.cx, topLeft.y + size.cy);
            DrawFocusFrame(m_workRect);
            break;
        }
        case eResizing:
            ::SetCursor(::LoadCursor(nullptr, IDC_SIZENWSE));
            DrawFocusFrame(m_workRect);
            m_workRect.right = canvas.x;
            m_workRect.bottom = canvas.y;
            // The same clamp as on release, so the frame shown is the box that ResizeViewRect will
            // receive.
            m_workRect = ResizedBox(m_workRect);
            DrawFocusFrame(m_workRect);
            break;
        default:
            break;
        }
    } else {
        // The flag makes "Ready..." be written once when the cursor leaves an object, instead of
        // on every move over empty canvas.
        const CString hint = HintText(point);
        if (!hint.IsEmpty()) {
            CQnCadDoc::SetStatusText(0, hint);
            m_bHintShown = true;
        } else if (m_bHintShown) {
            CQnCadDoc::SetStatusText(0, "Ready...");
            m_bHintShown = false;
        }
    }
    CScrollView::OnMouseMove(nFlags, point);
}

bool CQnCadView::EndConnect(CPoint canvas)
{
    bool linked = false;
    CQnCadDoc* doc = GetDocument();
    // The last band is erased before anything is drawn for the new link.
    DrawRubberBand(m_workRect.TopLeft(), m_workRect.BottomRight());
    // The source is the pin stored at the press; Selection returns null if its node was removed
    // meanwhile.
    const SQnPointQuery* from = Selection();
    const SQnPointQuery* hit = doc->Pipeline().QueryPoint(canvas);
    // A release over nothing makes no link and shows no message.
    if (from && hit && hit->m_bHit) {
        SQnCadLinkInfo source;
        source.m_pProcessor = from->m_pProcessor;
        source.m_pinNumber = from->m_pinNumber;
        source.m_pinType = from->m_area;
        SQnCadLinkInfo destination;
        destination.m_pProcessor = hit->m_pProcessor;
        destination.m_pinNumber = hit->m_pinNumber;
        destination.m_pinType = hit->m_area;
        // On success the new link takes the document's default maximum size, wait limit and wait
        // time, and is drawn at once. A null result shows the message instead.
        if (CQnCadLink* link = doc->Pipeline().NewLink(&source, &destination, false)) {
            CQnCadLink& defaults = doc->DefaultLink();
            link->SetMaxSize(defaults.GetMaxSize());
            link->SetWaitLimit(defaults.GetWaitLimit());
            link->SetWaitMilliSec(defaults.GetWaitMilliSec());
            CShareClientDC dc(this);
            OnPrepareDC(&dc);
            link->DrawSelf(&dc);
            linked = true;
        } else {
            AfxMessageBox("Can't Connect, because\n1)Pin is already connected or\n2)You tried to link input to "
                          "input\n or output to output");
        }
    }
    ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
    // The selection is cleared whether or not a link was made, so the next press starts fresh.
    ClearSelection();
    return linked;
}

void CQnCadView::OnLButtonUp(UINT nFlags, CPoint point)
{
    CQnCadDoc* doc = GetDocument();
    if (doc && m_capturing && GetCapture() == this) {
        CQnCadDoc::SetStatusText(0, "Ready..");
        // Capture is released before the mode's work, and m_capturing is reset so later moves only
        // show hints.
        m_capturing = 0;
        ReleaseCapture();
        // Only a drag that changed the graph marks the document: a plain
        // click on a node, a move back to where it was, a resize the node
        // refuses or a connection that was not made leave it as it was.
        bool changed = false;
        const CPoint canvas = ToCanvas(point);
        switch (m_mode) {
        case eConnecting:
            changed = EndConnect(canvas);
            break;
        case eMoving:
            DrawFocusFrame(m_workRect);
            if (const SQnPointQuery* sel = Selection()) {
                CPoint topLeft = m_workRect.TopLeft();
                // A move is applied only when the top-left differs, so a press and release in
                // place leaves the node and the document untouched.
                changed = topLeft != sel->m_pProcessor->ViewRect().TopLeft();
                if (changed)
                    sel->m_pProcessor->SetViewPosition(topLeft);
            }
            ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
            // The whole canvas is repainted so that the picture at the node's old place goes away.
            Invalidate();
            break;
        case eResizing:
            DrawFocusFrame(m_workRect);
            if (const SQnPointQuery* sel = Selection()) {
                const CRect before = sel->m_pProcessor->ViewRect();
                // ResizeViewRect may accept a different box, so the change is judged by comparing
                // the node's rectangle before and after the call.
                CRect box = ResizedBox(m_workRect);
                sel->m_pProcessor->ResizeViewRect(box);
                changed = sel->m_pProcessor->ViewRect() != before;
            }
            ClearSelection();
            ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
            Invalidate();
            break;
        default:
            break;
        }
        if (changed)
            doc->SetModifiedFlag();
    }
    // The status panes are refreshed on every release, dragging or not.
    if (doc)
        doc->UpdateStatusPanes();
    CScrollView::OnLButtonUp(nFlags, point);
}

void CQnCadView::OnRButtonUp(UINT nFlags, CPoint point)
{
    if (CQnCadDoc* doc = GetDocument()) {
        CPoint canvas = ToCanvas(point);
        // A right click moves the selection the same way a left press does, with the focus frame
        // redrawn, so the context menu that follows acts on the clicked object.
        if (CQnCadProcessor* node = SelectedBody())
            DrawFocusFrame(node->ViewRect());
        SetSelection(doc->Pipeline().QueryPoint(canvas));
        if (CQnCadProcessor* node = SelectedBody())
            DrawFocusFrame(node->ViewRect());
    }
    CScrollView::OnRButtonUp(nFlags, point);
}

void CQnCadView::OnContextMenu(CWnd*, CPoint pos)
{
    CIconMenu menu;
    if (!menu.LoadMenu(IDR_CANVAS_CONTEXT))
        return;
    menu.LoadToolbarIcons(IDR_TOOLBAR_ICONS);
    CMenu* popup = menu.GetSubMenu(0);
    if (!popup)
        return;
    // Both coordinates are -1 when the menu is asked for from the keyboard. The menu then opens 5
    // pixels inside the top-left corner of the client area, in screen coordinates.
    if (pos.x == -1 && pos.y == -1) {
        CRect client;
        GetClientRect(&client);
        ClientToScreen(&client);
        pos = client.TopLeft() + CPoint(5, 5);
    }
    // The menu's commands go to the top-level window when there is one, otherwise to this view.
    CWnd* owner = GetTopLevelParent();
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, pos.x, pos.y, owner ? owner : this);
}

void CQnCadView::OnToolTipText(UINT, NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* info = reinterpret_cast<NMTTDISPINFO*>(pNMHDR);
    // The hint is computed from the current cursor position, converted to client coordinates as
    // HintText expects.
    POINT cursor;
    if (!GetCursorPos(&cursor))
        return;
    ScreenToClient(&cursor);
    const CString hint = HintText(cursor);
    if (hint.IsEmpty())
        return;
    // The text is cut to the size of szText and always terminated; with no hint the notification
    // is left unanswered.
    std::snprintf(info->szText, sizeof info->szText, "%s", static_cast<LPCTSTR>(hint));
    info->lpszText = info->szText;
    *pResult = 0;
}

// Drawing, updates, scrolling

void CQnCadView::ResetScrollSizes()
{
    CQnCadDoc* doc = GetDocument();
    // Without a document the canvas is 1000 by 1000 pixels.
    const CSize total = doc ? CSize(doc->m_canvasWidth, doc->m_canvasHeight) : CSize(1000, 1000);
    SetScrollSizes(MM_TEXT, total);
}

void CQnCadView::OnInitialUpdate()
{
    CScrollView::OnInitialUpdate();
    // A new or reopened document starts with no drag, no capture and no selection.
    m_mode = eNone;
    m_capturing = 0;
    ClearSelection();
    ResetScrollSizes();
    if (CQnCadDoc* doc = GetDocument())
        doc->UpdateStatusPanes();
    // The tool tip is created only once. LPSTR_TEXTCALLBACK makes it request its text through
    // TTN_NEEDTEXT, which OnToolTipText answers.
    if (!m_toolTip.GetSafeHwnd() && m_toolTip.Create(this))
        m_toolTip.AddTool(this, LPSTR_TEXTCALLBACK);
}

void CQnCadView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint)
{
    // The document's canvas size can change with any update, so the scroll range is reset first.
    ResetScrollSizes();
    CScrollView::OnUpdate(pSender, lHint, pHint);
}

void CQnCadView::OnDraw(CDC* pDC)
{
    CQnCadDoc* doc = GetDocument();
    if (!doc)
        return;
    {
        CCanvasFont font(pDC);
        // The focus frame is drawn after the pipeline, so the nodes do not paint over it.
        doc->Pipeline().DrawSelf(pDC);
    }
    if (CQnCadProcessor* node = SelectedBody())
        DrawFocusFrame(pDC, node->ViewRect());
    doc->UpdateStatusPanes();
}

BOOL CQnCadView::OnScroll(UINT nScrollCode, UINT nPos, BOOL bDoScroll)
{
    // Display nodes draw straight into the window; a scroll must repaint
    // all of it rather than move their pictures along.
    if (bDoScroll && Running())
        Invalidate();
    return CScrollView::OnScroll(nScrollCode, nPos, bDoScroll);
}

LRESULT CQnCadView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The request is caught here before normal dispatch. The stop runs only while the pipeline
    // runs, so a repeated post does nothing; the message is still passed on to the base class.
    if (message == WM_QNCAD_STOP) {
        CQnCadDoc* doc = GetDocument();
        if (doc && doc->Pipeline().IsRunning())
            doc->OnPipelineStop();
    }
    return CScrollView::WindowProc(message, wParam, lParam);
}

// Printing

namespace {
// Nodes further out than this (a damaged document) do not grow the printed
// picture any more.
constexpr LONG kMaxPrintedCanvas = 30000;
} // namespace

BOOL CQnCadView::OnPreparePrinting(CPrintInfo* pInfo)
{
    // Shows the print dialog and sets up the printer DC.
    return DoPreparePrinting(pInfo);
}

void CQnCadView::OnBeginPrinting(CDC*, CPrintInfo*) {}

void CQnCadView::OnEndPrinting(CDC*, CPrintInfo*) {}

void CQnCadView::OnPrint(CDC* pDC, CPrintInfo*)
{
    CQnCadDoc* doc = GetDocument();
    if (!doc || doc->m_canvasWidth <= 0 || doc->m_canvasHeight <= 0)
        return;
    // The picture covers the canvas and every node: a display node resized
    // past the document's width or height was cut off on the page.
    int width = doc->m_canvasWidth;
    int height = doc->m_canvasHeight;
    for (int i = 0; i < doc->Pipeline().NumberOfProcessor(); ++i)
        if (CQnCadProcessor* node = doc->Pipeline().GetProcessor(i)) {
            const CRect r = node->ViewRect();
            // The +1 covers the last pixel column or row, and the result is capped at
            // kMaxPrintedCanvas.
            width = std::max(width, static_cast<int>(std::min<LONG>(r.right + 1, kMaxPrintedCanvas)));
            height = std::max(height, static_cast<int>(std::min<LONG>(r.bottom + 1, kMaxPrintedCanvas)));
        }
    const int pageWidth = pDC->GetDeviceCaps(HORZRES);
    // The page height keeps the picture's proportions and corrects for the device's pixel aspect.
    // For 1200x600 on a page 4800 pixels wide with equal DPI on both axes, it is 2400.
    const double scaled = static_cast<double>(height) * pDC->GetDeviceCaps(LOGPIXELSY) * pageWidth /
                          (static_cast<double>(width) * pDC->GetDeviceCaps(LOGPIXELSX));
    const int pageHeight = static_cast<int>(scaled);
    // The graph is drawn off-screen at canvas size and then stretched to the page width. If the
    // bitmap cannot be made, nothing is printed.
    CDibDC myDC;
    if (!myDC.Create(pDC, width, height)) {
        std::fprintf(stderr, "fail to create myDC\n");
        return;
    }
    // Covers the whole bitmap with the DC's current pen and brush before the nodes are drawn.
    myDC.Rectangle(0, 0, width, height);
    {
        CCanvasFont font(&myDC);
        doc->Pipeline().DrawSelf(&myDC);
    }
    myDC.StretchBltTo(pDC, 0, 0, pageWidth, pageHeight, SRCCOPY);
}

// Node and link commands

void CQnCadView::OnUpdateConfig(CCmdUI* pCmdUI)
{
    CQnCadProcessor* node = SelectedBody();
    // Enabled only for a selected body whose node has a dialog, and only while the graph is
    // stopped.
    pCmdUI->Enable(!Running() && node && node->HasConfigDialog());
}

void CQnCadView::OnUpdateBodySelected(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(!Running() && SelectedBody() != nullptr);
}

void CQnCadView::OnUpdatePaste(CCmdUI* pCmdUI)
{
    CQnCadDoc* doc = GetDocument();
    // Enabled only when the clipboard holds the document's own format.
    pCmdUI->Enable(doc && !Running() && IsClipboardFormatAvailable(doc->m_clipFormat));
}

void CQnCadView::OnUpdateLinkCommand(CCmdUI* pCmdUI)
{
    bool enable = false;
    if (!Running() && Selection()) {
        // The link commands read m_pLink from the selection. For a pin hit, it is filled in here
        // with the link on that pin, if there is one.
        switch (m_selection.m_area) {
        case eLink:
            enable = true;
            break;
        case eInputPin:
        case eOutputPin:
            // The two link commands then act on the pin's link.
            m_selection.m_pLink = m_selection.m_pProcessor->GetPinLink(m_selection.m_area, m_selection.m_pinNumber);
            enable = m_selection.m_pLink != nullptr;
            break;
        default:
            break;
        }
    }
    pCmdUI->Enable(enable);
}

// A setting changed in the node's dialog marks the document through the
// document's comparison of the nodes' records (CQnCadDoc::IsModified), so
// a dialog closed without a change leaves it unmarked.
void CQnCadView::OnProcessorConfigContext()
{
    // Runs the node's own dialog.
    if (CQnCadProcessor* node = SelectedBody())
        node->ConfigSelf();
}

void CQnCadView::OnProcessorConfig()
{
    if (CQnCadProcessor* node = SelectedBody())
        node->ConfigSelf();
}

void CQnCadView::OnProcessorProperties()
{
    if (CQnCadProcessor* node = SelectedBody())
        node->ShowPropertiesDialog();
}

void CQnCadView::RemoveSelectedNode()
{
    CQnCadProcessor* node = SelectedBody();
    if (!node)
        return;
    // The selection is cleared because the stored record still points at the removed node.
    GetDocument()->Pipeline().RemoveProcessor(node);
    ClearSelection();
    Invalidate();
    GetDocument()->SetModifiedFlag();
}

void CQnCadView::OnEditDelete()
{
    RemoveSelectedNode();
}

void CQnCadView::OnEditCut()
{
    // The node is removed only after a successful copy, so a refused copy loses nothing.
    if (CopySelectionToClipboard())
        RemoveSelectedNode();
}

void CQnCadView::OnEditCopy()
{
    CopySelectionToClipboard();
}

void CQnCadView::OnRemoveAllLinks()
{
    CQnCadProcessor* node = SelectedBody();
    if (!node)
        return;
    CQnCadPipeline& pipeline = GetDocument()->Pipeline();
    // Every linked input and output pin has its link removed; pins without a link are skipped.
    for (int i = 0; i < node->NumberOfInputPin(); ++i)
        if (CQnCadLink* link = node->GetPinLink(eInputPin, i))
            pipeline.RemoveLink(link);
    for (int i = 0; i < node->NumberOfOutputPin(); ++i)
        if (CQnCadLink* link = node->GetPinLink(eOutputPin, i))
            pipeline.RemoveLink(link);
    ClearSelection();
    Invalidate();
    GetDocument()->SetModifiedFlag();
}

void CQnCadView::OnRemoveLink()
{
    const SQnPointQuery* sel = Selection();
    if (!sel || !sel->m_pLink)
        return;
    // Works for a link selection and for a pin whose link OnUpdateLinkCommand stored.
    GetDocument()->Pipeline().RemoveLink(sel->m_pLink);
    ClearSelection();
    Invalidate();
    GetDocument()->SetModifiedFlag();
}

void CQnCadView::OnConfigLink()
{
    const SQnPointQuery* sel = Selection();
    CQnCadLink* link = sel ? sel->m_pLink : nullptr;
    // The selection is cleared before the dialog runs. The three settings are compared afterwards,
    // so an unchanged dialog leaves the document unmarked.
    ClearSelection();
    if (!link)
        return;
    const int size = link->GetMaxSize(), limit = link->GetWaitLimit();
    const DWORD wait = link->GetWaitMilliSec();
    link->Config();
    if (link->GetMaxSize() != size || link->GetWaitLimit() != limit || link->GetWaitMilliSec() != wait)
        GetDocument()->SetModifiedFlag();
}

// The clipboard

// A class key and DLL name that do not fit the 255-byte block, or a word
// longer than a paste can read back, are refused rather than cut: a cut
// name would make a different node, or none.
bool CQnCadView::CopySelectionToClipboard()
{
    CQnCadProcessor* node = SelectedBody();
    CQnCadDoc* doc = GetDocument();
    if (!node || !doc)
        return false;
    const CString key = node->Name();
    const CString dll = node->DllName();
    // Example: a 60-character key and a 40-character DLL name need 60 + 1 + 40 + 1 = 102 bytes and
    // pass. Blanks are refused because a paste splits the text on them.
    if (key.IsEmpty() || dll.IsEmpty() || key.GetLength() > kClipWordMax || dll.GetLength() > kClipWordMax ||
        key.GetLength() + 1 + dll.GetLength() + 1 > kClipBlockSize || key.FindOneOf(" \t\r\n") >= 0 ||
        dll.FindOneOf(" \t\r\n") >= 0) {
        std::fprintf(stderr, "CQnCadView::OnEditCopy: \"%s %s\" does not fit the clipboard, not copied\n",
                     static_cast<LPCTSTR>(key), static_cast<LPCTSTR>(dll));
        return false;
    }
    // The block is zeroed before writing, so the text is always terminated inside its 255 bytes.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, kClipBlockSize);
    if (!block)
        return false;
    if (auto* text = static_cast<char*>(GlobalLock(block))) {
        std::memset(text, 0, kClipBlockSize);
        std::snprintf(text, kClipBlockSize, "%s %s", static_cast<LPCTSTR>(key), static_cast<LPCTSTR>(dll));
        GlobalUnlock(block);
    }
    if (!OpenClipboard(GetSafeHwnd())) {
        AfxMessageBox("Clipboard is locked by another application");
        GlobalFree(block);
        return false;
    }
    EmptyClipboard();
    // After a successful SetClipboardData the system owns the block; only a failed hand-over frees
    // it here.
    if (!SetClipboardData(doc->m_clipFormat, block))
        GlobalFree(block);
    CloseClipboard();
    return true;
}

namespace {

// Splits "key dll" into two words of at most kClipWordMax characters; false
// for anything else (no terminator inside the block, a missing or too long
// word).
bool ReadClipWords(const char* data, SIZE_T size, CString& key, CString& dll)
{
    // GlobalSize can exceed the size that was asked for, so the terminator is searched for only
    // within both limits.
    const SIZE_T limit = size < static_cast<SIZE_T>(kClipBlockSize) ? size : static_cast<SIZE_T>(kClipBlockSize);
    const void* end = std::memchr(data, 0, limit);
    if (!end)
        return false;
    const char* p = data;
    const char* stop = static_cast<const char*>(end);
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    CString* words[2] = {&key, &dll};
    for (CString* word : words) {
        // Leading blanks are skipped and the word runs to the next blank; any text after the
        // second word is ignored. "Key  lib.dll" gives the key "Key" and the DLL name "lib.dll".
        while (p < stop && isBlank(*p))
            ++p;
        const char* start = p;
        while (p < stop && !isBlank(*p))
            ++p;
        const int length = static_cast<int>(p - start);
        if (length == 0 || length > kClipWordMax)
            return false;
        *word = CString(start, length);
    }
    return true;
}

} // namespace

void CQnCadView::OnEditPaste()
{
    CQnCadDoc* doc = GetDocument();
    if (!doc)
        return;
    if (!OpenClipboard(GetSafeHwnd())) {
        AfxMessageBox("Clipboard is locked by another application");
        return;
    }
    CString key;
    CString dll;
    bool ok = false;
    // If the format is absent, ok stays false and no message is logged.
    if (HANDLE data = GetClipboardData(doc->m_clipFormat)) {
        if (const auto* text = static_cast<const char*>(GlobalLock(data))) {
            ok = ReadClipWords(text, GlobalSize(data), key, dll);
            GlobalUnlock(data);
        }
        if (!ok)
            std::fprintf(stderr, "CQnCadView::OnEditPaste: the clipboard does not hold a class key and a DLL name\n");
    }
    // The clipboard is closed before the node is created, so it is not held while the node loads.
    CloseClipboard();
    if (!ok)
        return;
    // If no node can be made, nothing is placed and the document stays unmarked.
    CQnCadProcessor* node = doc->Pipeline().NewProcessor(key, dll, false);
    if (!node)
        return;
    POINT cursor{0, 0};
    CRect client;
    GetClientRect(&client);
    // The node is centred under the cursor only when the cursor is inside the client area.
    // Otherwise its position is the canvas point at the top-left of the visible area.
    bool inside = GetCursorPos(&cursor) != FALSE;
    if (inside) {
        ScreenToClient(&cursor);
        inside = client.PtInRect(cursor) != FALSE;
    }
    if (inside)
        PlaceNode(node, cursor, true);
    else
        PlaceNode(node, CPoint(0, 0), false);
    doc->SetModifiedFlag();
}
