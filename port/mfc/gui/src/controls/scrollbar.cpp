/*
 * Wraps a QScrollBar as a scroll bar control that only reports what the user does. Its range, page
 * and position are set through CScrollBar::SetScrollInfo, which writes the shadow and then calls
 * Apply to copy it to the widget. User actions become WM_HSCROLL or WM_VSCROLL codes to the parent
 * while the bar snaps back to the recorded position. applying_ keeps Apply's own widget changes
 * from being reported as user actions. Getters read the shadow from any thread; setting requires
 * the GUI thread.
 */
#include "ctlimpl.h"

#include "../guibridge.h"

#include "qnmfcgui/commctrl.h"

#include <QScrollBar>

#include <algorithm>

namespace qn::gui {
namespace {

// SCROLLINFO's range includes the page: the thumb reaches nMax - nPage + 1.
class ScrollBar : public ControlImpl {
public:
    ScrollBar(QWidget* host, DWORD style)
        : vertical_((style & SBS_VERT) != 0), bar_(new QScrollBar(vertical_ ? Qt::Vertical : Qt::Horizontal, host))
    {
        {
            std::lock_guard g(lock);
            state.lo = 0;
            state.hi = 0;
            state.page = 0;
        }
        Apply();
        // The original does not move the thumb itself: the owner answers
        // the scroll code with SetScrollPos. So the bar goes back to the
        // recorded position after reporting what the user asked for.
        QObject::connect(bar_, &QScrollBar::actionTriggered, [this](int action) {
            if (applying_)
                return;
            UINT code;
            switch (action) {
            case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
            case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
            case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
            case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
            case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
            case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
            case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
            default: return;
            }
            // When actionTriggered fires, the slider already holds the position the action asks
            // for. Only dragging keeps it; other actions put the bar back to the shadow position
            // and report that.
            const int track = bar_->sliderPosition();
            int pos;
            {
                std::lock_guard g(lock);
                pos = state.pos;
            }
            applying_ = true;
            bar_->setSliderPosition(code == SB_THUMBTRACK ? track : pos);
            applying_ = false;
            Scroll(vertical_, code, code == SB_THUMBTRACK ? track : pos);
            // Each discrete action is followed by SB_ENDSCROLL; a drag ends in sliderReleased.
            if (code != SB_THUMBTRACK)
                Scroll(vertical_, SB_ENDSCROLL, 0);
        });
        QObject::connect(bar_, &QScrollBar::sliderReleased, [this] {
            Scroll(vertical_, SB_THUMBPOSITION, bar_->sliderPosition());
            Scroll(vertical_, SB_ENDSCROLL, 0);
            // Apply then shows the shadow's position, which the owner may have changed in answer
            // to SB_THUMBPOSITION.
            Apply();
        });
    }
    QWidget* Widget() const override { return bar_; }

    bool Proc(UINT, WPARAM, LPARAM, LRESULT*) override { return false; }

    void Apply()
    {
        ControlState st;
        {
            std::lock_guard g(lock);
            st = state;
        }
        applying_ = true;
        // Qt's maximum is the last thumb position: lo 0, hi 99 and page 10 give a Qt range of
        // 0..90 with page step 10. A page of 0 is shown as 1.
        bar_->setRange(st.lo, std::max(st.lo, st.hi - std::max(st.page - 1, 0)));
        bar_->setPageStep(std::max(st.page, 1));
        bar_->setValue(st.pos);
        applying_ = false;
    }

    const bool vertical_;
    QScrollBar* bar_;
    bool applying_ = false;
};

} // namespace

std::shared_ptr<ControlImpl> MakeScrollBar(QWidget* host, DWORD style) { return std::make_shared<ScrollBar>(host, style); }

} // namespace qn::gui

IMPLEMENT_DYNAMIC(CScrollBar, CWnd)

using qn::gui::ControlOf;

namespace {
qn::gui::ScrollBar* BarOf(const std::shared_ptr<qn::gui::ControlImpl>& c)
{
    return dynamic_cast<qn::gui::ScrollBar*>(c.get());
}
} // namespace

BOOL CScrollBar::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return QnCreateControl(this, "ScrollBar", "", dwStyle, rect, pParentWnd, nID);
}

int CScrollBar::SetScrollPos(int nPos, BOOL)
{
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, nPos, 0};
    // The old position is read from the shadow before the change so it can be returned.
    const int old = GetScrollPos();
    SetScrollInfo(&si);
    return old;
}

void CScrollBar::SetScrollRange(int nMinPos, int nMaxPos, BOOL)
{
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE, nMinPos, nMaxPos, 0, 0, 0};
    SetScrollInfo(&si);
}

BOOL CScrollBar::SetScrollInfo(LPSCROLLINFO si, BOOL)
{
    auto c = ControlOf(m_hWnd);
    auto* bar = BarOf(c);
    // Apply touches the widget, so calls from other threads fail and change nothing.
    if (!bar || !si || !qn::gui::IsGuiThread())
        return FALSE;
    {
        std::lock_guard g(c->lock);
        auto& st = c->state;
        if (si->fMask & SIF_RANGE) {
            st.lo = si->nMin;
            st.hi = std::max(si->nMin, si->nMax);
        }
        // The page is capped at the range's size: range 0..99 with nPage 500 keeps page 100.
        if (si->fMask & SIF_PAGE)
            st.page = static_cast<int>(std::min<UINT>(si->nPage, static_cast<UINT>(st.hi - st.lo + 1)));
        if (si->fMask & SIF_POS)
            st.pos = si->nPos;
        // Whichever fields were set, the position ends between lo and the last thumb position: pos
        // 95 with range 0..99 and page 10 becomes 90.
        st.pos = std::clamp(st.pos, st.lo, std::max(st.lo, st.hi - std::max(st.page - 1, 0)));
    }
    bar->Apply();
    return TRUE;
}

int CScrollBar::GetScrollPos() const
{
    auto c = ControlOf(m_hWnd);
    if (!c)
        return 0;
    std::lock_guard g(c->lock);
    return c->state.pos;
}

void CScrollBar::GetScrollRange(int* lpMinPos, int* lpMaxPos) const
{
    auto c = ControlOf(m_hWnd);
    if (!c)
        return;
    std::lock_guard g(c->lock);
    if (lpMinPos)
        *lpMinPos = c->state.lo;
    if (lpMaxPos)
        *lpMaxPos = c->state.hi;
}

BOOL CScrollBar::GetScrollInfo(LPSCROLLINFO si, UINT nMask) const
{
    auto c = ControlOf(m_hWnd);
    if (!c || !si)
        return FALSE;
    std::lock_guard g(c->lock);
    si->fMask = nMask;
    si->nMin = c->state.lo;
    si->nMax = c->state.hi;
    si->nPage = static_cast<UINT>(c->state.page);
    si->nPos = c->state.pos;
    // Every field is filled whatever nMask asks, and the tracking position is the recorded one.
    si->nTrackPos = c->state.pos;
    return TRUE;
}
