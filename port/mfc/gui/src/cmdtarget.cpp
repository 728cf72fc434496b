/*
 * Dispatches commands through static message maps. Each map is a table of entries ended by one
 * with no handler, linked to its base map, and FindEntry walks that chain from the most derived
 * map outward. OnCmdMsg turns a command or a routed notification into a lookup, then either calls
 * the handler or, when handler info is asked for, only reports the target. CCmdUI holds the
 * enable, check and text state of one command. DoUpdate routes it through OnCmdMsg and, if no
 * update handler called Enable, enables it only when a command handler exists.
 */
#include "qnmfcgui/cmdtarget.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

namespace {
const AFX_MSGMAP_ENTRY g_emptyEntries[] = {{0, 0, 0, 0, nullptr}};
const AFX_MSGMAP g_rootMap = {nullptr, &g_emptyEntries[0]};
} // namespace

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() { return &g_rootMap; }
const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_MSGMAP_ENTRY* CCmdTarget::FindEntry(const AFX_MSGMAP* map, UINT message, UINT code, UINT id)
{
    for (; map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e && e->pfn; ++e) {
            if (e->nMessage != message)
                continue;
            // Commands and notifications match on their code and an id range: an entry for ids 100
            // to 105 catches id 103. Any other message matches on the message alone, so the first
            // entry for it wins.
            if (message == WM_COMMAND || message == WM_NOTIFY || message == WM_REFLECT_BASE + WM_NOTIFY) {
                if (e->nCode == code && id >= e->nID && id <= e->nLastID)
                    return e;
            } else {
                return e;
            }
        }
        if (!map->pfnGetBaseMap)
            break;
    }
    return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    UINT message = WM_COMMAND;
    UINT code = static_cast<UINT>(nCode);
    // Notifications routed as commands carry WM_NOTIFY in the high word.
    if (HIWORD(static_cast<UINT>(nCode)) == WM_NOTIFY && nCode != static_cast<int>(CN_UPDATE_COMMAND_UI)) {
        message = WM_NOTIFY;
        code = LOWORD(static_cast<UINT>(nCode));
    }
    const AFX_MSGMAP_ENTRY* e = FindEntry(GetMessageMap(), message, code, nID);
    if (!e)
        return FALSE;
    // This is only a probe: the target is reported and the handler is not run.
    if (pHandlerInfo) {
        pHandlerInfo->pTarget = this;
        return TRUE;
    }
    AFX_MSGARGS a{message, 0, 0, nID, pExtra, 0};
    const BOOL handled = e->pfn(this, a);
    // An update handler that asked for ContinueRouting lets the next target answer.
    if (handled && nCode == static_cast<int>(CN_UPDATE_COMMAND_UI) && pExtra) {
        auto* ui = static_cast<CCmdUI*>(pExtra);
        if (ui->m_bContinueRouting) {
            ui->m_bContinueRouting = FALSE;
            return FALSE;
        }
    }
    return handled;
}

void CCmdUI::Enable(BOOL bOn)
{
    m_bEnabled = bOn;
    m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int nCheck) { m_nCheck = nCheck; }
void CCmdUI::SetRadio(BOOL bOn) { m_nCheck = bOn ? 1 : 0; }
void CCmdUI::SetText(LPCTSTR lpszText) { m_strText = lpszText; }

BOOL CCmdUI::DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler)
{
    if (m_nID == 0 || !pTarget)
        return TRUE;
    m_bEnableChanged = FALSE;
    const BOOL handled = pTarget->OnCmdMsg(m_nID, static_cast<int>(CN_UPDATE_COMMAND_UI), this, nullptr);
    // m_bEnableChanged was cleared above, so this detects whether the update handler called
    // Enable.
    if (bDisableIfNoHndler && !m_bEnableChanged) {
        AFX_CMDHANDLERINFO info{nullptr};
        Enable(pTarget->OnCmdMsg(m_nID, CN_COMMAND, this, &info));
    }
    return handled;
}
