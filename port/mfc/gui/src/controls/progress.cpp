/*
 * Wraps a QProgressBar as a progress control whose range, position and step live in the shadow.
 * Proc applies each PBM_ message to the shadow under the lock and returns the old value. It then
 * keeps lo <= hi and pos inside the range, and copies the result to the bar after the lock is
 * released. The CProgressCtrl getters read the shadow directly from any thread.
 */
#include "ctlimpl.h"

#include "qnmfcgui/commctrl.h"

#include <QProgressBar>

#include <algorithm>

namespace qn::gui {
namespace {

class Progress : public ControlImpl {
public:
    Progress(QWidget* host, DWORD style) : bar_(new QProgressBar(host))
    {
        bar_->setOrientation((style & PBS_VERTICAL) ? Qt::Vertical : Qt::Horizontal);
        bar_->setTextVisible(false);
        bar_->setRange(0, 100);
        bar_->setValue(0);
        std::lock_guard g(lock);
        state.lo = 0;
        state.hi = 100;
        state.step = 10;
    }
    QWidget* Widget() const override { return bar_; }

    bool Proc(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        int lo, hi, pos;
        {
            std::lock_guard g(lock);
            switch (message) {
            // The old range comes back packed as low and high words; the new one is read as the
            // two unsigned 16-bit halves of lParam.
            case PBM_SETRANGE:
                *result = MAKELRESULT(state.lo, state.hi);
                state.lo = LOWORD(lParam);
                state.hi = HIWORD(lParam);
                break;
            case PBM_SETRANGE32:
                *result = MAKELRESULT(state.lo, state.hi);
                state.lo = static_cast<int>(wParam);
                state.hi = static_cast<int>(lParam);
                break;
            case PBM_SETPOS:
                *result = state.pos;
                state.pos = static_cast<int>(wParam);
                break;
            case PBM_DELTAPOS:
                *result = state.pos;
                state.pos += static_cast<int>(wParam);
                break;
            case PBM_SETSTEP:
                *result = state.step;
                state.step = static_cast<int>(wParam);
                break;
            case PBM_STEPIT:
                *result = state.pos;
                state.pos += state.step;
                // Stepping past hi wraps by the overshoot: lo 0, hi 100, pos 95 and step 10 give
                // 105, then 5.
                if (state.pos > state.hi)
                    state.pos = state.lo + (state.pos - state.hi);
                break;
            case PBM_GETPOS:
                *result = state.pos;
                // Reading returns before the checks, so the bar is not touched.
                return true;
            default:
                return false;
            }
            // A range given upside down collapses to its lower end, and any position, such as one
            // set before the range, is clamped: pos 150 with range 0..100 becomes 100.
            if (state.hi < state.lo)
                state.hi = state.lo;
            state.pos = std::clamp(state.pos, state.lo, state.hi);
            lo = state.lo;
            hi = state.hi;
            pos = state.pos;
        }
        // Copies are taken under the lock, so the widget is updated without holding it.
        bar_->setRange(lo, hi);
        bar_->setValue(pos);
        return true;
    }

private:
    QProgressBar* bar_;
};

} // namespace

std::shared_ptr<ControlImpl> MakeProgress(QWidget* host, DWORD style) { return std::make_shared<Progress>(host, style); }

} // namespace qn::gui

IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)

BOOL CProgressCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return QnCreateControl(this, "msctls_progress32", "", dwStyle, rect, pParentWnd, nID);
}

void CProgressCtrl::SetRange(short nLower, short nUpper) { SendMessage(PBM_SETRANGE, 0, MAKELPARAM(nLower, nUpper)); }
void CProgressCtrl::SetRange32(int nLower, int nUpper) { SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(nLower), nUpper); }
int CProgressCtrl::SetPos(int nPos) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(nPos), 0)); }
int CProgressCtrl::OffsetPos(int nPos) { return static_cast<int>(SendMessage(PBM_DELTAPOS, static_cast<WPARAM>(nPos), 0)); }
int CProgressCtrl::SetStep(int nStep) { return static_cast<int>(SendMessage(PBM_SETSTEP, static_cast<WPARAM>(nStep), 0)); }
int CProgressCtrl::StepIt() { return static_cast<int>(SendMessage(PBM_STEPIT, 0, 0)); }

int CProgressCtrl::GetPos() const
{
    auto c = qn::gui::ControlOf(m_hWnd);
    if (!c)
        return 0;
    std::lock_guard g(c->lock);
    return c->state.pos;
}

void CProgressCtrl::GetRange(int& nLower, int& nUpper) const
{
    // Both ends are 0 when the window has no control.
    nLower = nUpper = 0;
    auto c = qn::gui::ControlOf(m_hWnd);
    if (!c)
        return;
    std::lock_guard g(c->lock);
    nLower = c->state.lo;
    nUpper = c->state.hi;
}
