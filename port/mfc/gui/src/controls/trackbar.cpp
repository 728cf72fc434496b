/*
 * Backs CSliderCtrl with a Qt slider. The Trackbar control keeps range, page size and position in
 * the control's shared state under its lock. CSliderCtrl's getters read that state directly, while
 * the TBM_ setters update it and push it to the widget through Apply. Moves made by the user come
 * back through Qt signals and are passed to Scroll with TB_ codes. Changes made while a message is
 * being handled are kept quiet by inProc_. TickSlider limits how many ticks are drawn to about one
 * per pixel of the slider's length.
 */
#include "ctlimpl.h"

#include "qnmfcgui/commctrl.h"

#include <QSlider>

#include <algorithm>
#include <climits>

namespace qn::gui {
namespace {

// Ticks at most one a pixel along the slider, whatever its range and the
// frequency asked for: the style walks every tick of the range on each
// paint, and a range of billions would hold the GUI thread for minutes.
class TickSlider : public QSlider {
public:
    TickSlider(Qt::Orientation o, QWidget* parent) : QSlider(o, parent) {}
    // 0: the style chooses (one step or one page).
    void SetWantedInterval(int v)
    {
        wanted_ = v;
        Refit();
    }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QSlider::resizeEvent(e);
        Refit();
    }
    // A hidden widget learns its size late; the paint itself is what must
    // never see too many ticks.
    void paintEvent(QPaintEvent* e) override
    {
        Refit();
        QSlider::paintEvent(e);
    }
    void sliderChange(SliderChange change) override
    {
        QSlider::sliderChange(change);
        if (change == SliderRangeChange)
            Refit();
    }

private:
    void Refit()
    {
        // Computed in long long, because maximum minus minimum can overflow an int.
        const long long range = static_cast<long long>(maximum()) - minimum();
        const long long pixels = std::max(1, orientation() == Qt::Vertical ? height() : width());
        const long long least = wanted_ > 0 ? wanted_ : 1; // the style's finest choice
        int interval = wanted_;
        // A wanted interval of 0 is checked as if it were 1. Example: for a range 0..1,000,000 on
        // a 200-pixel slider with wanted_ 1, 1,000,000 > 200, so the interval becomes
        // (1,000,000+199)/200 = 5000, about 200 ticks. A range of 100 on the same slider keeps the
        // wanted interval.
        if (range / least > pixels)
            interval = static_cast<int>(std::min<long long>(INT_MAX, (range + pixels - 1) / pixels));
        // Refit runs on every paint, so the interval is set only when it changes.
        if (tickInterval() != interval)
            setTickInterval(interval);
    }

    int wanted_ = 0;
};

class Trackbar : public ControlImpl {
public:
    // slider_ is built from vertical_, which works only because vertical_ is declared first and so
    // is initialised first.
    Trackbar(QWidget* host, DWORD style)
        : vertical_((style & TBS_VERT) != 0), slider_(new TickSlider(vertical_ ? Qt::Vertical : Qt::Horizontal, host))
    {
        // The original's vertical trackbar has its minimum at the top.
        slider_->setInvertedAppearance(vertical_);
        // Keys and the mouse wheel keep their usual direction even when the vertical appearance is
        // inverted.
        slider_->setInvertedControls(false);
        slider_->setRange(0, 100);
        slider_->setPageStep(10);
        slider_->setTickPosition((style & TBS_NOTICKS) ? QSlider::NoTicks : QSlider::TicksBelow);
        // TBS_AUTOTICKS asks for a tick at every value; otherwise the style picks the spacing.
        slider_->SetWantedInterval((style & TBS_AUTOTICKS) ? 1 : 0);
        // The last action is remembered so that the valueChanged that follows can report it as a
        // TB_ code.
        QObject::connect(slider_, &QSlider::actionTriggered, [this](int action) { action_ = action; });
        QObject::connect(slider_, &QSlider::valueChanged, [this](int v) {
            {
                std::lock_guard g(lock);
                // pos follows the widget even for changes Apply makes, so the getters see any
                // value the widget clamped.
                state.pos = v;
            }
            // Changes caused while a message is handled send no notification back.
            if (inProc_)
                return;
            Scroll(vertical_, CodeOf(action_), v);
            // A key or page move ends at once with TB_ENDTRACK. For example, a page-down click
            // sends TB_PAGEDOWN with the new value, then TB_ENDTRACK with 0. A drag ends in
            // sliderReleased instead.
            if (!slider_->isSliderDown())
                Scroll(vertical_, TB_ENDTRACK, 0);
            // Reset so that a change with no fresh action falls through to TB_THUMBTRACK.
            action_ = QAbstractSlider::SliderNoAction;
        });
        QObject::connect(slider_, &QSlider::sliderReleased, [this] {
            // A release reports the final position, then ends tracking.
            Scroll(vertical_, TB_THUMBPOSITION, slider_->value());
            Scroll(vertical_, TB_ENDTRACK, 0);
        });
    }

    QWidget* Widget() const override { return slider_; }

    bool Proc(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        // Marks the widget changes Handle makes, so the valueChanged handler sends no scroll
        // notification for them.
        inProc_ = true;
        const bool handled = Handle(message, wParam, lParam, result);
        inProc_ = false;
        return handled;
    }

private:
    // A drag (SliderMove) and no action at all both map to TB_THUMBTRACK through the default case.
    static UINT CodeOf(int action)
    {
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd: return TB_LINEDOWN;
        case QAbstractSlider::SliderSingleStepSub: return TB_LINEUP;
        case QAbstractSlider::SliderPageStepAdd: return TB_PAGEDOWN;
        case QAbstractSlider::SliderPageStepSub: return TB_PAGEUP;
        case QAbstractSlider::SliderToMinimum: return TB_TOP;
        case QAbstractSlider::SliderToMaximum: return TB_BOTTOM;
        default: return TB_THUMBTRACK;
        }
    }

    // The widget is changed outside the lock: it signals valueChanged,
    // whose handler takes the lock.
    void Apply()
    {
        ControlState st;
        {
            std::lock_guard g(lock);
            st = state;
        }
        // The widget may clamp pos to the range, so the value it settles on is written back. For
        // example, range 0..50 with pos 80 leaves pos at 50.
        slider_->setRange(st.lo, st.hi);
        slider_->setPageStep(st.page);
        slider_->setValue(st.pos);
        std::lock_guard g(lock);
        state.pos = slider_->value();
    }

    bool Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
    {
        switch (message) {
        case TBM_GETPOS: {
            std::lock_guard g(lock);
            *result = state.pos;
            return true;
        }
        case TBM_GETRANGEMIN: {
            std::lock_guard g(lock);
            *result = state.lo;
            return true;
        }
        case TBM_GETRANGEMAX: {
            std::lock_guard g(lock);
            *result = state.hi;
            return true;
        }
        case TBM_GETPAGESIZE: {
            std::lock_guard g(lock);
            *result = state.page;
            return true;
        }
        case TBM_SETRANGE:
            {
                std::lock_guard g(lock);
                // TBM_SETRANGE packs both ends into lParam as signed 16-bit halves: lParam
                // 0x00C8FFF6 gives lo -10 and hi 200.
                state.lo = static_cast<short>(LOWORD(lParam));
                state.hi = static_cast<short>(HIWORD(lParam));
            }
            Apply();
            return true;
        case TBM_SETRANGEMIN:
            {
                std::lock_guard g(lock);
                // The single-end messages take a full int from lParam, so they reach values beyond
                // 16 bits.
                state.lo = static_cast<int>(lParam);
            }
            Apply();
            return true;
        case TBM_SETRANGEMAX:
            {
                std::lock_guard g(lock);
                state.hi = static_cast<int>(lParam);
            }
            Apply();
            return true;
        case TBM_SETPOS:
            {
                std::lock_guard g(lock);
                state.pos = static_cast<int>(lParam);
            }
            Apply();
            return true;
        case TBM_SETPAGESIZE:
            {
                std::lock_guard g(lock);
                *result = state.page;
                state.page = static_cast<int>(lParam);
            }
            Apply();
            return true;
        case TBM_SETTICFREQ:
            // wParam is the frequency; setting one shows ticks below even on a slider created with
            // TBS_NOTICKS.
            slider_->SetWantedInterval(static_cast<int>(wParam));
            if (slider_->tickPosition() == QSlider::NoTicks)
                slider_->setTickPosition(QSlider::TicksBelow);
            return true;
        case TBM_SETTIC:
            *result = TRUE;
            return true;
        default:
            // Other messages are reported as not handled.
            return false;
        }
    }

    const bool vertical_;
    TickSlider* slider_;
    int action_ = QAbstractSlider::SliderNoAction;
    bool inProc_ = false;
};

} // namespace

std::shared_ptr<ControlImpl> MakeTrackbar(QWidget* host, DWORD style) { return std::make_shared<Trackbar>(host, style); }

} // namespace qn::gui

IMPLEMENT_DYNAMIC(CSliderCtrl, CWnd)

using qn::gui::ControlOf;

BOOL CSliderCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return QnCreateControl(this, "msctls_trackbar32", "", dwStyle, rect, pParentWnd, nID);
}

// Each message runs Apply, so the widget gets the new minimum before the new maximum.
void CSliderCtrl::SetRange(int nMin, int nMax, BOOL bRedraw)
{
    SendMessage(TBM_SETRANGEMIN, FALSE, nMin);
    SendMessage(TBM_SETRANGEMAX, bRedraw, nMax);
}
void CSliderCtrl::SetRangeMin(int nMin, BOOL bRedraw) { SendMessage(TBM_SETRANGEMIN, bRedraw, nMin); }
void CSliderCtrl::SetRangeMax(int nMax, BOOL bRedraw) { SendMessage(TBM_SETRANGEMAX, bRedraw, nMax); }
void CSliderCtrl::SetPos(int nPos) { SendMessage(TBM_SETPOS, TRUE, nPos); }
// Returns the previous page size, taken from the TBM_SETPAGESIZE reply.
int CSliderCtrl::SetPageSize(int nSize) { return static_cast<int>(SendMessage(TBM_SETPAGESIZE, 0, nSize)); }
void CSliderCtrl::SetTicFreq(int nFreq) { SendMessage(TBM_SETTICFREQ, static_cast<WPARAM>(nFreq), 0); }
BOOL CSliderCtrl::SetTic(int nTic) { return static_cast<BOOL>(SendMessage(TBM_SETTIC, 0, nTic)); }

// The getters read the shared state under the control's lock instead of sending a message, and
// return 0 when the window has no control.
#define QN_TB_READ(field)           \
    auto c = ControlOf(m_hWnd);     \
    if (!c)                         \
        return 0;                   \
    std::lock_guard g(c->lock);     \
    return c->state.field

int CSliderCtrl::GetPos() const { QN_TB_READ(pos); }
int CSliderCtrl::GetRangeMin() const { QN_TB_READ(lo); }
int CSliderCtrl::GetRangeMax() const { QN_TB_READ(hi); }
int CSliderCtrl::GetPageSize() const { QN_TB_READ(page); }

void CSliderCtrl::GetRange(int& nMin, int& nMax) const
{
    // Both outputs are zeroed first, so a window without a control yields 0 and 0.
    nMin = nMax = 0;
    auto c = ControlOf(m_hWnd);
    if (!c)
        return;
    std::lock_guard g(c->lock);
    nMin = c->state.lo;
    nMax = c->state.hi;
}
