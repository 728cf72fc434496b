/*
 * Pass-through node that counts the frames of a run and can ask the pipeline to stop at a limit.
 * BeforeRun zeroes the count; each ProcessCode writes "count of limit" in a box on the view,
 * passes the frame on, then either requests the stop or raises the count. The limit is an atomic
 * set by the config dialog or on load and read once per frame; any value not above zero means no
 * limit. It is saved after the base class's data.
 */
#include "QnCadFrameCounterProcessor.h"

#include "AutoFont.h"
#include "ParameterDlg.h"
#include "QnCadBuildInRegistry.h"
#include "ShareClientDC.h"

#include <climits>
#include <cstdlib>

QN_CAD_BUILDIN_CLASS("FrameCounter", CQnCadFrameCounterProcessor);

// The limit starts at -1, no limit; the text box starts where a view at the origin would put it.
CQnCadFrameCounterProcessor::CQnCadFrameCounterProcessor()
    : m_limit(-1), m_count(0), m_textRect(9, 0, 63, 22) {
    Name() = "FrameCounter";
    m_description = "Count number of frames since the process started. You can use FrameCounter to "
                    "stop process "
                    "when a particular number of frames is reached. The number can be setted with "
                    "the config button";
    m_hasConfigDialog = true;
    SetNumberOfInputOutputPin(1, 1);
    // The view is 72x22, with 8-pixel pin squares at the top-left and top-right corners.
    m_viewRect.SetRect(0, 0, 72, 22);
    CRect in(0, 0, 8, 8);
    CRect out(64, 0, 72, 8);
    SetInputPinRect(0, in);
    SetOutputPinRect(0, out);
}

CQnCadFrameCounterProcessor::~CQnCadFrameCounterProcessor() {}

bool CQnCadFrameCounterProcessor::BeforeRun() {
    if (!CQnCadProcessor::BeforeRun())
        return false;
    // The count is reset only when the base class agrees to run.
    m_count = 0;
    return true;
}

bool CQnCadFrameCounterProcessor::ProcessCode() {
    CDib* frame = GetDibFromInputSlot(0);
    const int limit = m_limit.load(std::memory_order_relaxed);
    // Keeps the box 9 pixels in from the view's left edge at its top, so a view at (100, 50) puts
    // it at (109, 50, 163, 72).
    m_textRect.OffsetRect(m_viewRect.left + 9 - m_textRect.left, m_viewRect.top - m_textRect.top);
    CString text;
    // The text shows the count before this frame adds to it, so the first frame shows "0 of
    // limit".
    text.Format("%d of %d", m_count, limit);
    if (m_pWndView != NULL) {
        CShareClientDC dc(m_pWndView);
        CRect box = m_textRect;
        RecalcDrawingRect(box);
        dc.Rectangle(&box);
        CAutoFont font(CString("Times New Roman"));
        font.SetHeight(10);
        font.SetWeight(8);
        CFont* oldFont = dc.SelectObject(&font);
        dc.DrawText(text, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        // The old font is selected back before the CAutoFont is destroyed at the end of the block.
        dc.SelectObject(oldFont);
    }
    // The frame goes on before the check, so even the one that triggers the stop reaches
    // downstream. With limit 3, frames one to three show 0, 1 and 2 of 3 and raise the count to 3;
    // the fourth shows "3 of 3" and requests the stop.
    SetDibToOutputSlot(0, frame);
    // Without a limit a long run would overflow the count; it stays at the
    // largest int instead.
    if (limit > 0 && m_count >= limit)
        RequestPipelineToStop();
    else if (m_count < INT_MAX)
        ++m_count;
    return true;
}

void CQnCadFrameCounterProcessor::DrawSelf(CDC* pDC) {
    const int l = m_viewRect.left;
    const int t = m_viewRect.top;
    // The outline runs 9 pixels in from each side, so the pin squares at 0..8 and 64..72 sit
    // outside it.
    pDC->MoveTo(l + 9, t);
    pDC->LineTo(l + 63, t);
    pDC->LineTo(l + 63, t + 22);
    pDC->LineTo(l + 9, t + 22);
    pDC->LineTo(l + 9, t);
    CRect label(l + 10, t + 1, l + 62, t + 21);
    pDC->DrawText(CString("counter"), &label, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    DrawIoPin(pDC, OutputPinRect(0), 0x00FF0000);
    DrawIoPin(pDC, InputPinRect(0), 0x000000FF);
}

bool CQnCadFrameCounterProcessor::SaveSelf(CArchive& ar) {
    CQnCadProcessor::SaveSelf(ar);
    // Written after the base class's data; LoadSelf reads it back in the same order.
    ar << m_limit.load(std::memory_order_relaxed);
    return true;
}

bool CQnCadFrameCounterProcessor::LoadSelf(CArchive& ar) {
    CQnCadProcessor::LoadSelf(ar);
    int limit = 0;
    ar >> limit;
    m_limit.store(limit, std::memory_order_relaxed);
    return true;
}

void CQnCadFrameCounterProcessor::SetLimitFromText(const char* text) {
    // As atoi, but a number beyond int does not wrap into some other limit.
    const long value = std::strtol(text, NULL, 10);
    // Negatives become -1 and values above INT_MAX become INT_MAX: "-5" gives -1, while "abc" or
    // an empty text gives 0, which also means no limit.
    m_limit.store(value < 0 ? -1 : value > INT_MAX ? INT_MAX : static_cast<int>(value),
                  std::memory_order_relaxed);
}

bool CQnCadFrameCounterProcessor::ConfigSelf() {
    CParameterDlg dlg;
    dlg.SetTitle("FrameCounter limit");
    dlg.SetInfoText("enter number of frames limit, -1 for no limit");
    dlg.SetNumberOfParameter(1);
    // The dialog opens showing the current limit as text.
    dlg.BufferValue().Format("%d", m_limit.load(std::memory_order_relaxed));
    // Any button ends the dialog; the text it accepted last is the limit.
    dlg.DoModal();
    SetLimitFromText(dlg.GetBufferValue());
    return true;
}
