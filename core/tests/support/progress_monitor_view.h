// What a test sees of the "Progress Monitor" box that a call under test
// shows while it waits. GUI thread only (call it from a CStepWindow step).
#pragma once

#include "../../../commondlg/QnCommonDlgIds.h"
#include "ProgressMonitorDlg.h"

#include <string>

struct ProgressMonitorView {
    std::string text;
    bool stopEnabled = false;
    int lower = -1;
    int upper = -1;

    // Reads the open monitor; false, leaving the view as it was, while none
    // is open.
    bool Read()
    {
        auto* monitor = dynamic_cast<CProgressMonitorDlg*>(CWnd::FromHandle(::FindWindow(nullptr, "Progress Monitor")));
        if (monitor == nullptr)
            return false;
        text = (LPCTSTR)monitor->m_strInfoText;
        stopEnabled = monitor->GetDlgItem(IDC_PM_STOP)->IsWindowEnabled() != FALSE;
        monitor->m_ctlProgress.GetRange(lower, upper);
        return true;
    }
};
