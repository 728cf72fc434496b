/*
 * A pipeline node whose worker loop takes one frame per input pin from that pin's link into the
 * input slot, lets ProcessCode fill the output slot, and hands those frames to the output links.
 * Each pin holds a link pointer and a square on the canvas, and the node uses these squares to
 * draw itself, answer hit tests, move, and save and load its layout. BeforeRun must pass, with
 * every pin linked, before QnProc starts. FreeSlotFrames releases leftover slot frames between
 * runs, using m_bInProcessCode to know whether the input frames still belong to the node.
 * ResizePins sizes the pin arrays and both slots together, so slot index i always matches pin i.
 */
#include "QnCadProcessor.h"

#include "AutoFont.h"
#include "QnCadLink.h"
#include "QnCadProcessorPropertiesDlg.h"
#include "QnCoreUtil.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Where a node without pins of one kind points callers that ask for one.
CRect& NoPinRect()
{
    // One rect per thread, emptied on every call, so a value a caller wrote through an earlier
    // returned reference does not reach the next caller.
    thread_local CRect rect;
    rect.SetRectEmpty();
    return rect;
}

// Four ints in the order left, top, right, bottom, the same order ReadRect reads them back.
void WriteRect(CArchive& ar, const CRect& r) { ar << static_cast<int>(r.left) << static_cast<int>(r.top) << static_cast<int>(r.right) << static_cast<int>(r.bottom); }

// Canvas coordinates a record may hold: far beyond any canvas, yet small
// enough that drawing and moving a node (midpoints, offsets by a few pixels,
// a drag across the canvas) stay inside an int.
constexpr int kLargestCoordinate = 1 << 24;

// A coordinate beyond that is damage.
CRect ReadRect(CArchive& ar)
{
    int l, t, r, b;
    ar >> l >> t >> r >> b;
    // Each side is checked against ±16,777,216 (1 << 24). For example, a left of 20,000,000 throws
    // badIndex before any CRect is built.
    for (int v : {l, t, r, b})
        if (v < -kLargestCoordinate || v > kLargestCoordinate)
            AfxThrowArchiveException(CArchiveException::badIndex);
    return CRect(l, t, r, b);
}

} // namespace

CQnCadProcessor::CQnCadProcessor()
    : m_idNumber(-1),
      m_frameCount(0),
      m_pWndView(NULL),
      m_hasConfigDialog(false),
      m_redrawAfterProcess(false),
      m_description("No description's provided, abstract QnCAD processor generates this text")
{
    // Name and run priority go through the base class accessors, so they are set in the body
    // rather than the initializer list.
    Name() = "AbstractQnCadProcessor";
    SetRunPriority(0);
    SetWnd(NULL);
}

CQnCadProcessor::~CQnCadProcessor()
{
    // Frames still held in the slots are freed before the pin arrays are emptied.
    FreeSlotFrames();
    m_inputPins.RemoveAll();
    m_outputPins.RemoveAll();
}

// A node with no pins passes both loops. For any other node, the first unlinked pin is reported on
// stderr and in a message box, and the run is refused.
bool CQnCadProcessor::BeforeRun()
{
    if (!CQnThreadHandler::BeforeRun()) {
        fprintf(stderr, "%s based class returns false\n", (LPCTSTR)Name());
        return false;
    }
    for (int i = 0; i < NumberOfInputPin(); ++i) {
        if (m_inputPins[i].m_pLink == NULL) {
            fprintf(stderr, "%s input pin no %d has no connection\n", (LPCTSTR)Name(), i);
            MessageBoxPrintf("[%s] input pin no [%d] has no connection\n", (LPCTSTR)Name(), i);
            return false;
        }
    }
    for (int i = 0; i < NumberOfOutputPin(); ++i) {
        if (m_outputPins[i].m_pLink == NULL) {
            fprintf(stderr, "%s output pin no %d has no connection\n", (LPCTSTR)Name(), i);
            MessageBoxPrintf("[%s] output pin no [%d] has no connection\n", (LPCTSTR)Name(), i);
            return false;
        }
    }
    // Reached only after every check passes, so a refused start leaves the slots as they were.
    FreeSlotFrames();
    return true;
}

// What the slots hold between runs: frames a refused call left in the
// output slots (handed on by the next cycle of a run, nobody's after it),
// and, when ProcessCode never returned (it threw or faulted), the input
// frames it had been given. Each is freed once: an input passed on to an
// output slot is in both. After a call that returned, the input slots only
// name frames the node has taken over.
void CQnCadProcessor::FreeSlotFrames()
{
    std::vector<CDib*> frames;
    const auto take = [&frames](CQnImageSlot& slot, bool owned) {
        for (int i = 0; i < slot.GetSize(); ++i) {
            CDib* frame = slot.GetAt(i);
            if (owned && frame != NULL && std::find(frames.begin(), frames.end(), frame) == frames.end())
                frames.push_back(frame);
            slot.SetAt(i, NULL, false);
        }
    };
    // Input frames go on the delete list only while the flag says ProcessCode was entered and not
    // left. Otherwise the input slots are just cleared.
    take(m_inputSlot, m_bInProcessCode);
    take(m_outputSlot, true);
    // The input slot is now empty, so the flag is cleared to match. The next QnProc cycle sets it
    // again.
    m_bInProcessCode = false;
    for (CDib* frame : frames)
        delete frame;
}

unsigned CQnCadProcessor::QnProc()
{
    fprintf(stderr, "CQnCadProcessor %s started\n", (LPCTSTR)Name());
    // The frame count restarts at 0 on every run. The loop returns only through a stop request.
    m_frameCount.store(0, std::memory_order_relaxed);
    for (;;) {
        if (RequestStop()) {
            fprintf(stderr, "CQnCadProcessor %s stopped\n", (LPCTSTR)Name());
            return 0;
        }
        // If any pin gave no frame, ProcessCode is skipped and the next cycle starts again at the
        // stop check.
        if (!RemoveInputQueue()) {
            m_inputSlot.ClearAll(false);
            continue;
        }
        // The flag covers exactly the ProcessCode call, so if the call throws, FreeSlotFrames sees
        // the inputs as still held.
        m_bInProcessCode = true;
        const bool taken = ProcessCode();
        m_bInProcessCode = false;
        // A false return means ProcessCode refused the inputs. AddOutputQueue is skipped, so no
        // outputs are queued and the frame count does not rise.
        if (!taken) {
            // The refused inputs are deleted here; an output slot naming
            // one of them would hand a freed frame on.
            for (int o = 0; o < m_outputSlot.GetSize(); ++o)
                for (int i = 0; i < m_inputSlot.GetSize(); ++i)
                    if (m_outputSlot.GetAt(o) != NULL && m_outputSlot.GetAt(o) == m_inputSlot.GetAt(i))
                        m_outputSlot.SetAt(o, NULL, false);
            m_inputSlot.ClearAll(false);
            continue;
        }
        AddOutputQueue();
    }
}

// Pins are asked in order. Once one yields no frame, the later pins are not asked and their slots
// stay NULL. For example, with three pins where pin 1 yields nothing, slot 0 holds a frame, slots
// 1 and 2 are NULL, and the result is false. With no pins the result is true.
bool CQnCadProcessor::RemoveInputQueue()
{
    bool delivered = true;
    for (int i = 0; i < NumberOfInputPin(); ++i) {
        // Every slot is cleared first, including those after a failed pin, so no frame from the
        // previous cycle is left in it.
        m_inputSlot.SetAt(i, NULL, false);
        if (!delivered)
            continue;
        CQnCadLink* link = m_inputPins[i].m_pLink;
        CDib* frame = link != NULL ? link->Remove(true, this) : NULL;
        if (frame == NULL)
            delivered = false;
        else
            m_inputSlot.SetAt(i, frame, false);
    }
    return delivered;
}

// The frame is deleted here when it is invalid, the pin is unlinked, or the link refuses it, so it
// is not simply dropped. The slot is cleared in every case.
void CQnCadProcessor::AddOutputQueue()
{
    for (int i = 0; i < NumberOfOutputPin(); ++i) {
        CDib* frame = m_outputSlot.GetAt(i);
        if (frame == NULL)
            continue;
        CQnCadLink* link = m_outputPins[i].m_pLink;
        if (!frame->IsValid() || link == NULL || !link->Add(frame, true, this))
            delete frame;
        m_outputSlot.SetAt(i, NULL, false);
    }
    // Counts cycles, not frames: one per call, however many outputs were sent. A relaxed order is
    // enough because the value is only read as a number by FrameCount.
    m_frameCount.fetch_add(1, std::memory_order_relaxed);
}

void CQnCadProcessor::DrawSelf(CDC* pDC)
{
    // The box is inset 10 px on each side to leave room for the pins. For example, a view from x 0
    // to 100 gives a body from 10 to 90.
    CRect body(m_viewRect.left + 10, m_viewRect.top, m_viewRect.right - 10, m_viewRect.bottom);
    pDC->Rectangle(&body);

    // The canvas's other labels (display nodes, the counter) are in the
    // sans face of the DC; a named node's name in the serif default stood
    // out among them. The box is still measured in the serif face, whose
    // name is wider, so the name keeps its margins.
    CAutoFont font(CString("Arial"));
    font.SetHeight(15);
    font.SetWeight(10);
    CFont* oldFont = pDC->SelectObject(&font);
    // A transparent background keeps the text from painting a fill over the box. The old mode and
    // font are restored afterwards.
    const int oldMode = pDC->SetBkMode(TRANSPARENT);
    pDC->DrawText(Name(), &body, DT_CENTER);
    pDC->SetBkMode(oldMode);
    pDC->SelectObject(oldFont);

    // COLORREF is 0x00BBGGRR, so input pins are red and output pins blue.
    for (int i = 0; i < NumberOfInputPin(); ++i)
        DrawIoPin(pDC, m_inputPins[i].m_rect, 0x000000FF);
    for (int i = 0; i < NumberOfOutputPin(); ++i)
        DrawIoPin(pDC, m_outputPins[i].m_rect, 0x00FF0000);
}

// For rect (0,0,10,10): mid is 5, the triangle is (2,0),(10,5),(2,10) and points right, and a stub
// line runs from (0,5) to (2,5). The old brush is selected back before the local brush is
// destroyed.
void CQnCadProcessor::DrawIoPin(CDC* pDC, CRect& rect, COLORREF color)
{
    CBrush brush;
    brush.CreateSolidBrush(color);
    CBrush* oldBrush = pDC->SelectObject(&brush);
    const int mid = (rect.top + rect.bottom) / 2;
    const POINT triangle[3] = {{rect.left + 2, rect.top}, {rect.right, mid}, {rect.left + 2, rect.bottom}};
    pDC->Polygon(triangle, 3);
    pDC->MoveTo(rect.left, mid);
    pDC->LineTo(rect.left + 2, mid);
    pDC->SelectObject(oldBrush);
}

// LoadSelf reads these fields in exactly this order, so any change here must be made there too.
// The redraw flag is written as an int, 0 or 1.
bool CQnCadProcessor::SaveSelf(CArchive& ar)
{
    ar << Name();
    ar << GetRunPriority();
    ar << static_cast<int>(m_redrawAfterProcess ? 1 : 0);
    ar << m_idNumber;
    ar << NumberOfInputPin() << NumberOfOutputPin();
    WriteRect(ar, m_viewRect);
    WriteRect(ar, m_resizeHandleRect);
    for (int i = 0; i < NumberOfInputPin(); ++i)
        WriteRect(ar, m_inputPins[i].m_rect);
    for (int i = 0; i < NumberOfOutputPin(); ++i)
        WriteRect(ar, m_outputPins[i].m_rect);
    return true;
}

// A damaged record throws a CArchiveException rather than returning false.
bool CQnCadProcessor::LoadSelf(CArchive& ar)
{
    CString name;
    int priority, redraw, id, nIn, nOut;
    // Only a stored 1 turns redraw on; any other value reads as off.
    ar >> name >> priority >> redraw >> id >> nIn >> nOut;
    const CRect view = ReadRect(ar);
    const CRect handle = ReadRect(ar);
    // The counts size arrays: a negative one, or more squares than the rest
    // of the file holds, is a damaged record.
    if (nIn < 0 || nOut < 0)
        AfxThrowArchiveException(CArchiveException::badIndex);
    // 16 is the bytes one square takes: four 4-byte ints. For example, 3 inputs and 2 outputs
    // expect 80 bytes still to come.
    ar.CheckCount(static_cast<DWORD_PTR>(nIn) + static_cast<DWORD_PTR>(nOut), 16);
    // A class that moves frames by a fixed pin layout would leak or lose
    // frames on other counts (or find no slot where it expects one).
    if (m_bFixedPinCounts && (nIn != NumberOfInputPin() || nOut != NumberOfOutputPin())) {
        fprintf(stderr, "CQnCadProcessor::LoadSelf() %s has %d input and %d output pins, the record %d and %d\n",
                (LPCTSTR)Name(), NumberOfInputPin(), NumberOfOutputPin(), nIn, nOut);
        AfxThrowArchiveException(CArchiveException::badIndex);
    }

    // Every square is read before anything changes: a damaged one leaves
    // the node as it was.
    std::vector<CRect> pins;
    // The counts are summed as size_t, and only after they have been checked.
    pins.reserve(static_cast<std::size_t>(nIn) + static_cast<std::size_t>(nOut));
    for (int i = 0; i < nIn + nOut; ++i)
        pins.push_back(ReadRect(ar));

    Name() = name;
    SetRunPriority(priority);
    m_redrawAfterProcess = (redraw == 1);
    m_idNumber = id;
    m_viewRect = view;
    m_resizeHandleRect = handle;
    // ResizePins also resizes both slots, so the pin squares are assigned only after it runs.
    ResizePins(nIn, nOut);
    for (int i = 0; i < nIn; ++i)
        m_inputPins[i].m_rect = pins[i];
    for (int i = 0; i < nOut; ++i)
        m_outputPins[i].m_rect = pins[nIn + i];
    return true;
}

// The base node has nothing to configure and reports success.
bool CQnCadProcessor::ConfigSelf() { return true; }

// The base node cannot be resized with the mouse.
bool CQnCadProcessor::CanMouseResizeViewRect() { return false; }

// Moves the top-left corner to point and shifts every pin by the same amount. For example, a view
// at (50,40) moved to (80,30) gives dx 30 and dy -10.
void CQnCadProcessor::SetViewPosition(CPoint& point)
{
    const int dx = point.x - m_viewRect.left;
    const int dy = point.y - m_viewRect.top;
    m_viewRect.OffsetRect(dx, dy);
    for (int i = 0; i < NumberOfInputPin(); ++i)
        m_inputPins[i].m_rect.OffsetRect(dx, dy);
    for (int i = 0; i < NumberOfOutputPin(); ++i)
        m_outputPins[i].m_rect.OffsetRect(dx, dy);
    // A node that has a resize handle gets it rebuilt as a 10×10 square in the new bottom-right
    // corner. An empty handle stays empty.
    if (!m_resizeHandleRect.IsRectEmpty())
        m_resizeHandleRect.SetRect(m_viewRect.right - 10, m_viewRect.bottom - 10, m_viewRect.right, m_viewRect.bottom);
}

void CQnCadProcessor::ResizeViewRect(CRect&) {}

int CQnCadProcessor::NumberOfInputPin() const { return static_cast<int>(m_inputPins.GetSize()); }

int CQnCadProcessor::NumberOfOutputPin() const { return static_cast<int>(m_outputPins.GetSize()); }

// The number of cycles QnProc completed in the current run.
int CQnCadProcessor::FrameCount() const { return m_frameCount.load(std::memory_order_relaxed); }

// Returns a reference so that callers can assign the id.
int& CQnCadProcessor::IdNumber() { return m_idNumber; }

CRect& CQnCadProcessor::ViewRect() { return m_viewRect; }

CRect CQnCadProcessor::GetResizeHandleRect() const { return m_resizeHandleRect; }

CString& CQnCadProcessor::GetDescription() { return m_description; }

bool CQnCadProcessor::HasConfigDialog() const { return m_hasConfigDialog; }

bool& CQnCadProcessor::RedrawAfterProcess() { return m_redrawAfterProcess; }

void CQnCadProcessor::SetViewWnd(CWnd* window) { m_pWndView = window; }

CWnd* CQnCadProcessor::GetViewWnd() const { return m_pWndView; }

// A link can be set only on an unlinked pin. Passing NULL on an in-range pin always unlinks it.
bool CQnCadProcessor::SetInputPinLinkQueue(int pinNo, CQnCadLink* link)
{
    if (pinNo < 0 || pinNo >= NumberOfInputPin()) {
        fprintf(stderr, "CQnCadProcessor::SetInputPinLinkQueue() iPinNo %d is out of range\n", pinNo);
        return false;
    }
    if (m_inputPins[pinNo].m_pLink != NULL && link != NULL) {
        fprintf(stderr, "CQnCadProcessor::SetInputPinLinkQueue() pin %d is already linked\n", pinNo);
        return false;
    }
    m_inputPins[pinNo].m_pLink = link;
    return true;
}

// Same rules as for input pins.
bool CQnCadProcessor::SetOutputPinLinkQueue(int pinNo, CQnCadLink* link)
{
    if (pinNo < 0 || pinNo >= NumberOfOutputPin()) {
        fprintf(stderr, "CQnCadProcessor::SetOutputPinLinkQueue() iPinNo %d is out of range\n", pinNo);
        return false;
    }
    if (m_outputPins[pinNo].m_pLink != NULL && link != NULL) {
        fprintf(stderr, "CQnCadProcessor::SetOutputPinLinkQueue() pin %d is already linked\n", pinNo);
        return false;
    }
    m_outputPins[pinNo].m_pLink = link;
    return true;
}

// Area types other than the two pin kinds are refused without a log.
bool CQnCadProcessor::SetPinLinkQueue(EAreaType type, int pinNo, CQnCadLink* link)
{
    if (type == eInputPin)
        return SetInputPinLinkQueue(pinNo, link);
    if (type == eOutputPin)
        return SetOutputPinLinkQueue(pinNo, link);
    return false;
}

// An unknown area type or an out-of-range pin is logged and reads as unlinked.
bool CQnCadProcessor::IsPinLinked(EAreaType type, int pinNo)
{
    if (type == eInputPin && pinNo >= 0 && pinNo < NumberOfInputPin())
        return m_inputPins[pinNo].m_pLink != NULL;
    if (type == eOutputPin && pinNo >= 0 && pinNo < NumberOfOutputPin())
        return m_outputPins[pinNo].m_pLink != NULL;
    fprintf(stderr, "CQnCadProcessor::IsPinLinked wrong pinType or iPinNo %d is out of range\n", pinNo);
    return false;
}

CQnCadLink* CQnCadProcessor::GetPinLink(EAreaType type, int pinNo)
{
    if (type == eInputPin && pinNo >= 0 && pinNo < NumberOfInputPin())
        return m_inputPins[pinNo].m_pLink;
    if (type == eOutputPin && pinNo >= 0 && pinNo < NumberOfOutputPin())
        return m_outputPins[pinNo].m_pLink;
    fprintf(stderr, "CQnCadProcessor::GetPinLink wrong pinType or iPinNo %d is out of range\n", pinNo);
    return NULL;
}

// An out-of-range number gets pin 0's square, or the shared empty rect when there are no inputs. A
// write through the returned reference therefore lands there.
CRect& CQnCadProcessor::InputPinRect(int pinNo)
{
    if (pinNo < 0 || pinNo >= NumberOfInputPin()) {
        fprintf(stderr, "CQnCadProcessor::InputPinRect() iPinNo %d is out of range\n", pinNo);
        return NumberOfInputPin() > 0 ? m_inputPins[0].m_rect : NoPinRect();
    }
    return m_inputPins[pinNo].m_rect;
}

CRect& CQnCadProcessor::OutputPinRect(int pinNo)
{
    if (pinNo < 0 || pinNo >= NumberOfOutputPin()) {
        fprintf(stderr, "CQnCadProcessor::OutputPinRect() iPinNo %d is out of range\n", pinNo);
        return NumberOfOutputPin() > 0 ? m_outputPins[0].m_rect : NoPinRect();
    }
    return m_outputPins[pinNo].m_rect;
}

// Any other area type gets the view rect itself.
CRect& CQnCadProcessor::PinRect(EAreaType type, int pinNo)
{
    if (type == eInputPin)
        return InputPinRect(pinNo);
    if (type == eOutputPin)
        return OutputPinRect(pinNo);
    fprintf(stderr, "CQnCadProcessor::PinRect pinType is not eOutputPin || eInputPin\n");
    return m_viewRect;
}

// One query object is reused for every call. The returned pointer stays the same and its contents
// are overwritten by the next call. The resize handle wins over pins, and input pins are checked
// before output pins.
SQnPointQuery* CQnCadProcessor::QueryPoint(CPoint& point)
{
    m_pointQuery.InvalidIt();
    // The query is already marked invalid, so a miss outside the view leaves no earlier hit
    // behind.
    if (!m_viewRect.PtInRect(point))
        return NULL;
    m_pointQuery.m_bHit = true;
    m_pointQuery.m_pProcessor = this;
    m_pointQuery.m_area = eProcessor;
    if (m_resizeHandleRect.PtInRect(point)) {
        m_pointQuery.m_area = eResizeHandle;
        return &m_pointQuery;
    }
    for (int i = 0; i < NumberOfInputPin(); ++i) {
        if (m_inputPins[i].m_rect.PtInRect(point)) {
            m_pointQuery.m_area = eInputPin;
            m_pointQuery.m_pinNumber = i;
            return &m_pointQuery;
        }
    }
    for (int i = 0; i < NumberOfOutputPin(); ++i) {
        if (m_outputPins[i].m_rect.PtInRect(point)) {
            m_pointQuery.m_area = eOutputPin;
            m_pointQuery.m_pinNumber = i;
            return &m_pointQuery;
        }
    }
    return &m_pointQuery;
}

// Pins are stacked 14 px apart, each 10 px tall. For example, a 60×16 text extent with nIn 1 and
// nOut 3 gives a view of (0,0,65,52) and outputs at x 55–65, y 0–10, 14–24 and 28–38.
void CQnCadProcessor::Setup(const char* name, const char* description, int nIn, int nOut)
{
    ResizePins(nIn, nOut);
    Name() = name;
    m_description = description;

    CSize extent;
    {
        // The braces release the DC and restore its font before the layout uses the measured
        // extent.
        CClientDC dc(AfxGetMainWnd());
        CAutoFont font;
        font.SetHeight(20);
        font.SetWeight(15);
        CFont* oldFont = dc.SelectObject(&font);
        extent = dc.GetTextExtent(Name());
        dc.SelectObject(oldFont);
    }
    const int larger = nIn > nOut ? nIn : nOut;
    // Up to two pins fit in the text height plus 10. Above that, each pin of the longer side adds
    // 12 px.
    if (larger <= 2)
        m_viewRect.SetRect(0, 0, extent.cx + 5, extent.cy + 10);
    else
        m_viewRect.SetRect(0, 0, extent.cx + 5, extent.cy + 12 * larger);
    for (int i = 0; i < nIn; ++i)
        m_inputPins[i].m_rect.SetRect(0, 14 * i, 10, 14 * i + 10);
    for (int i = 0; i < nOut; ++i)
        m_outputPins[i].m_rect.SetRect(extent.cx - 5, 14 * i, extent.cx + 5, 14 * i + 10);
}

void CQnCadProcessor::SetNumberOfInputOutputPin(int nIn, int nOut) { ResizePins(nIn, nOut); }

// A negative count becomes zero. The slots are sized from the resulting pin counts, not from the
// arguments.
void CQnCadProcessor::ResizePins(int nIn, int nOut)
{
    m_outputPins.SetSize(nOut < 0 ? 0 : nOut);
    m_inputPins.SetSize(nIn < 0 ? 0 : nIn);
    m_inputSlot.SetSize(NumberOfInputPin());
    m_outputSlot.SetSize(NumberOfOutputPin());
}

void CQnCadProcessor::SetInputPinRect(int pinNo, CRect& rect)
{
    if (pinNo < 0 || pinNo >= NumberOfInputPin()) {
        fprintf(stderr, "CQnCadProcessor::SetInputPinRect() iPinNo is out of range\n");
        return;
    }
    m_inputPins[pinNo].m_rect = rect;
}

void CQnCadProcessor::SetOutputPinRect(int pinNo, CRect& rect)
{
    if (pinNo < 0 || pinNo >= NumberOfOutputPin()) {
        fprintf(stderr, "CQnCadProcessor::SetOutputPinRect() iPinNo is out of range\n");
        return;
    }
    m_outputPins[pinNo].m_rect = rect;
}

CDib* CQnCadProcessor::GetDibFromInputSlot(int pinNo) { return m_inputSlot.GetAt(pinNo); }

// Passes on whatever the slot's SetAt returns.
bool CQnCadProcessor::SetDibToOutputSlot(int pinNo, CDib* frame) { return m_outputSlot.SetAt(pinNo, frame, false); }

// Turns canvas coordinates into client coordinates when the view scrolls. For example, a scroll
// position of (100,20) moves (150,50,…) to (50,30,…). NormalizeRect then makes left ≤ right and
// top ≤ bottom. Without a view the rect is returned untouched.
void CQnCadProcessor::RecalcDrawingRect(CRect& rect)
{
    if (m_pWndView == NULL)
        return;
    if (const CScrollView* view = dynamic_cast<const CScrollView*>(m_pWndView)) {
        const CPoint scroll = view->GetScrollPosition();
        rect.OffsetRect(-scroll.x, -scroll.y);
    }
    rect.NormalizeRect();
}

// Modal, so it returns only after the dialog closes.
void CQnCadProcessor::ShowPropertiesDialog()
{
    CQnCadProcessorPropertiesDlg dlg(this, NULL);
    dlg.DoModal();
}

// PostMessage returns at once, so the caller does not wait for the view's thread. There is nothing
// to post to without a live view window.
void CQnCadProcessor::RequestPipelineToStop()
{
    if (m_pWndView == NULL)
        return;
    const HWND window = m_pWndView->GetSafeHwnd();
    if (::IsWindow(window) == 1)
        ::PostMessage(window, WM_USER + 1, 0, 0);
}
