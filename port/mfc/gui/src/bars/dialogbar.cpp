// CDialogBar: a dialog template's controls on a docked bar; their commands
// reach the frame through CControlBar; idle updates enable, check and name
// them through the frame's update handlers.
#include "qnmfcgui/bars.h"
#include "qnmfcgui/controls.h"
#include "qnmfcgui/winapi.h"

#include "../dlgtemplate.h"
#include "../wndtable.h"
#include "prompt.h"

#include <QWidget>

#include <cstdlib>

namespace {

// The update object of one control of the bar.
class CControlCmdUI : public CCmdUI {
public:
    void Enable(BOOL bOn) override
    {
        CCmdUI::Enable(bOn);
        if (m_pOther && (m_pOther->IsWindowEnabled() != 0) != (bOn != 0))
            m_pOther->EnableWindow(bOn);
    }
    void SetCheck(int nCheck) override
    {
        CCmdUI::SetCheck(nCheck);
        if (auto* button = dynamic_cast<CButton*>(m_pOther); button && button->GetCheck() != nCheck)
            button->SetCheck(nCheck);
    }
    void SetText(LPCTSTR lpszText) override
    {
        CCmdUI::SetText(lpszText);
        CString now;
        if (m_pOther) {
            m_pOther->GetWindowText(now);
            if (now != lpszText)
                m_pOther->SetWindowText(lpszText);
        }
    }
};

// Push buttons are disabled when nobody handles their command; check
// boxes, radio buttons, group boxes and other controls keep their state.
bool DisabledWithoutHandler(CWnd* w)
{
    if (!dynamic_cast<CButton*>(w))
        return false;
    const DWORD type = w->GetStyle() & BS_TYPEMASK;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

} // namespace

IMPLEMENT_DYNAMIC(CDialogBar, CControlBar)

BEGIN_MESSAGE_MAP(CDialogBar, CControlBar)
ON_WM_PAINT()
END_MESSAGE_MAP()

CDialogBar::CDialogBar() = default;
CDialogBar::~CDialogBar() = default;

BOOL CDialogBar::Create(CWnd* pParentWnd, LPCTSTR lpszTemplateName, UINT nStyle, UINT nID)
{
    if (!lpszTemplateName)
        return FALSE;
    if (IS_INTRESOURCE(lpszTemplateName))
        return Create(pParentWnd, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(lpszTemplateName)), nStyle, nID);
    const char* name = lpszTemplateName[0] == '#' ? lpszTemplateName + 1 : lpszTemplateName;
    return Create(pParentWnd, static_cast<UINT>(std::strtoul(name, nullptr, 10)), nStyle, nID);
}

BOOL CDialogBar::Create(CWnd* pParentWnd, UINT nIDTemplate, UINT nStyle, UINT nID)
{
    const QN_DLGTEMPLATE* t = QnFindDialog(nullptr, nIDTemplate);
    if (!t || !pParentWnd)
        return FALSE;
    const SIZE size = qn::gui::TemplateSize(t);
    m_sizeDefault = size;
    if (!CreateBar(pParentWnd, nStyle | WS_CHILD | WS_VISIBLE, nID, CRect(0, 0, size.cx, size.cy)))
        return FALSE;
    m_controls.clear();
    qn::gui::CreateTemplateControls(this, t, m_controls);
    // With tool tips, a control whose id has a string shows the tip part.
    if (m_dwStyle & CBRS_TOOLTIPS)
        for (const auto& c : m_controls) {
            const CString tip = PromptPart(static_cast<UINT>(c->GetDlgCtrlID()), 1);
            auto s = qn::gui::WndTable::Find(c->GetSafeHwnd());
            if (!tip.IsEmpty() && s && s->widget)
                s->widget->setToolTip(QString::fromLatin1(static_cast<LPCTSTR>(tip)));
        }
    if (CFrameWnd* frame = GetDockingFrame())
        frame->RecalcLayout();
    return ::IsWindow(m_hWnd);
}

CSize CDialogBar::CalcFixedLayout(BOOL, BOOL bHorz)
{
    return bHorz ? CSize(32767, m_sizeDefault.cy) : CSize(m_sizeDefault.cx, 32767);
}

void CDialogBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler)
{
    std::vector<HWND> children;
    for (const auto& w : qn::gui::WndTable::All()) {
        std::lock_guard lock(qn::gui::WndTable::Lock());
        if (w->parent == m_hWnd && w->id > 0)
            children.push_back(w->hwnd);
    }
    for (HWND h : children) {
        CWnd* child = CWnd::FromHandle(h);
        if (!child)
            continue;
        CControlCmdUI ui;
        ui.m_nID = static_cast<UINT>(child->GetDlgCtrlID());
        ui.m_pOther = child;
        ui.DoUpdate(pTarget, bDisableIfNoHndler && DisabledWithoutHandler(child));
    }
}

void CDialogBar::OnPaint()
{
    CPaintDC dc(this);
    DrawBackground(&dc);
}
