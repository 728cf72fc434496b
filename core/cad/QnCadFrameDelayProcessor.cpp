/*
 * Delays each frame by one step. Every frame that arrives is held, and the frame held before it
 * goes out in its place, so the output trails the input by one frame. At the first frame of a run
 * nothing is held yet, so a new 24-bit frame of the arriving frame's size goes out instead.
 * BeforeRun and AfterStop free whatever frame is held, so each run starts from that blank frame.
 */
#include "QnCadFrameDelayProcessor.h"

#include "QnCadBuildInRegistry.h"
#include "qnbase.h"

QN_CAD_BUILDIN_CLASS("FrameDelay", CQnCadFrameDelayProcessor);

CQnCadFrameDelayProcessor::CQnCadFrameDelayProcessor() : m_first(true), m_pHeldFrame(NULL) {
    Name() = "FrameDelay";
    m_description = "Delay image from its input pin, the image will not be queued out until there "
                    "is a next image "
                    "arrive at the input pin";
    SetNumberOfInputOutputPin(1, 1);
    m_viewRect.SetRect(0, 0, 42, 24);
    CRect in(0, 8, 8, 16);
    CRect out(34, 8, 42, 16);
    SetInputPinRect(0, in);
    SetOutputPinRect(0, out);
}

CQnCadFrameDelayProcessor::~CQnCadFrameDelayProcessor() {
    FreeHeldFrame();
}

void CQnCadFrameDelayProcessor::FreeHeldFrame() {
    // Nulling after the delete lets the destructor call this again after AfterStop without
    // deleting the same frame twice.
    delete m_pHeldFrame;
    m_pHeldFrame = NULL;
}

bool CQnCadFrameDelayProcessor::BeforeRun() {
    if (!CQnCadProcessor::BeforeRun())
        return false;
    FreeHeldFrame();
    // With m_first set again, the next run's first frame gets a new blank frame sized to that
    // run's frames.
    m_first = true;
    return true;
}

bool CQnCadFrameDelayProcessor::AfterStop() {
    // The last frame of a run never leaves; keeping it until the next run
    // would hold a whole frame per node for nothing.
    FreeHeldFrame();
    return CQnCadProcessor::AfterStop();
}

bool CQnCadFrameDelayProcessor::ProcessCode() {
    CDib* frame = GetDibFromInputSlot(0);
    if (m_first) {
        m_pHeldFrame = new CDib;
        m_pHeldFrame->Create24Bits(frame->Width(), frame->Height());
        m_first = false;
    }
    // The held frame goes out and the arriving one is kept. Frames A, B and C arriving send out
    // the blank frame, then A, then B, while C stays held.
    SetDibToOutputSlot(0, m_pHeldFrame);
    m_pHeldFrame = frame;
    return true;
}

void CQnCadFrameDelayProcessor::DrawSelf(CDC* pDC) {
    const int l = m_viewRect.left;
    const int t = m_viewRect.top;
    pDC->MoveTo(l + 9, t);
    pDC->LineTo(l + 33, t);
    pDC->LineTo(l + 33, t + 24);
    pDC->LineTo(l + 9, t + 24);
    pDC->LineTo(l + 9, t);
    pDC->MoveTo(l + 17, t + 4);
    pDC->LineTo(l + 17, t + 20);
    pDC->MoveTo(l + 17, t + 12);
    pDC->LineTo(l + 32, t + 12);
    DrawIoPin(pDC, OutputPinRect(0), 0x00FF0000);
    DrawIoPin(pDC, InputPinRect(0), 0x000000FF);
}
