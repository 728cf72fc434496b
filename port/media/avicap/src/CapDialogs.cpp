/*
 * Registers three dialog templates with the GUI layer and answers the capture window's source,
 * format and compression questions with them. Each Ask function turns its choices into text lines,
 * then either hands them to the hook installed with QnCapSetDialogHook or runs CChoiceDlg modally;
 * a hook, when set, replaces the window entirely. CChoiceDlg fills one drop-down list and, only
 * when given a control vector, also shows and checks a value for the selected entry. The hook is
 * shared state guarded by g_hookLock and copied out before it is called.
 */
#include "CapDialogs.h"

#include "qnavicap.h"

#include <cstdlib>
#include <mutex>

namespace qncap {
namespace {

// Template ids must match the entries of kDialogs below, and the control ids the items inside each
// template; CChoiceDlg finds its list, value and range fields by these.
enum : UINT { IDD_CAP_SOURCE = 7901, IDD_CAP_FORMAT = 7902, IDD_CAP_COMPRESSION = 7903 };
enum : int { IDC_CAP_LIST = 1001, IDC_CAP_VALUE = 1002, IDC_CAP_RANGE = 1003 };

// Coordinates and sizes are in dialog units; -1 marks static labels the code never looks up. The
// range label starts empty and is filled by ShowValue.
const QN_DLGITEM kSource[] = {
    {"Static", "Control:", -1, 7, 9, 40, 8, SS_LEFT, nullptr},
    {"ComboBox", "", IDC_CAP_LIST, 50, 7, 130, 80, CBS_DROPDOWNLIST | WS_TABSTOP, nullptr},
    {"Static", "Value:", -1, 7, 27, 40, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_CAP_VALUE, 50, 25, 50, 12, ES_AUTOHSCROLL | WS_TABSTOP, nullptr},
    {"Static", "", IDC_CAP_RANGE, 105, 27, 75, 8, SS_LEFT, nullptr},
    {"Button", "OK", IDOK, 76, 45, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, nullptr},
    {"Button", "Cancel", IDCANCEL, 130, 45, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, nullptr},
};
const QN_DLGITEM kFormat[] = {
    {"Static", "Format:", -1, 7, 9, 40, 8, SS_LEFT, nullptr},
    {"ComboBox", "", IDC_CAP_LIST, 50, 7, 130, 80, CBS_DROPDOWNLIST | WS_TABSTOP, nullptr},
    {"Button", "OK", IDOK, 76, 27, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, nullptr},
    {"Button", "Cancel", IDCANCEL, 130, 27, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, nullptr},
};
const QN_DLGITEM kCompression[] = {
    {"Static", "Compressor:", -1, 7, 9, 45, 8, SS_LEFT, nullptr},
    {"ComboBox", "", IDC_CAP_LIST, 55, 7, 125, 40, CBS_DROPDOWNLIST | WS_TABSTOP, nullptr},
    {"Button", "OK", IDOK, 76, 27, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, nullptr},
    {"Button", "Cancel", IDCANCEL, 130, 27, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, nullptr},
};
const DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER;
// Each entry pairs a template id with its item table; the heights differ because only the source
// dialog has the value row.
const QN_DLGTEMPLATE kDialogs[] = {
    {IDD_CAP_SOURCE, "Video Source", kStyle, 0, 0, 187, 66, "MS Shell Dlg", 8, 0, kSource, QN_COUNTOF(kSource)},
    {IDD_CAP_FORMAT, "Video Format", kStyle, 0, 0, 187, 48, "MS Shell Dlg", 8, 0, kFormat, QN_COUNTOF(kFormat)},
    {IDD_CAP_COMPRESSION, "Video Compression", kStyle, 0, 0, 187, 48, "MS Shell Dlg", 8, 0, kCompression,
     QN_COUNTOF(kCompression)},
};
// Only the dialog table is supplied; the other resource kinds are given as empty.
const QN_RESOURCES kResources = {"qnavicap", kDialogs, QN_COUNTOF(kDialogs), nullptr, 0, nullptr, 0, nullptr, 0,
                                 nullptr, 0, nullptr, 0};
QN_REGISTER_RESOURCES(kResources);

// Guards g_hook only; Hook copies the hook out so it runs without the lock held.
std::mutex g_hookLock;
// Empty until QnCapSetDialogHook installs one; an empty hook means the real dialogs are shown.
QnCapDialogHook g_hook;

QnCapDialogHook Hook()
{
    std::lock_guard lock(g_hookLock);
    return g_hook;
}

// The single line of the compression dialog; AskCompression succeeds only when this line, index 0,
// is chosen.
const char kUncompressed[] = "Full Frames (Uncompressed)";

// One list to choose from, and for the source dialog a value.
class CChoiceDlg : public CDialog {
public:
    // controls is non-null only for the source dialog, where its entries match lines one to one;
    // the dialog keeps the pointer, so the vector must outlive DoModal.
    CChoiceDlg(UINT id, CWnd* owner, std::vector<std::string> lines, int current, const std::vector<Control>* controls)
        : CDialog(id, owner), m_lines(std::move(lines)), m_current(current), m_controls(controls)
    {
    }
    // Index of the line selected on OK; -1 until then and after Cancel.
    int m_chosen = -1;
    // Written only on OK in the source dialog, after the range check.
    int m_value = 0;

protected:
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        auto* list = static_cast<CComboBox*>(GetDlgItem(IDC_CAP_LIST));
        for (const std::string& l : m_lines)
            list->AddString(l.c_str());
        // A current of -1, as AskFormat passes when the active format is not listed, selects the
        // first line.
        list->SetCurSel(m_current >= 0 ? m_current : 0);
        ShowValue();
        return TRUE;
    }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        // Changing the selection reloads the value and range of the newly chosen control; other
        // commands go to the base class so OK and Cancel still work.
        if (LOWORD(wParam) == IDC_CAP_LIST && HIWORD(wParam) == CBN_SELCHANGE) {
            ShowValue();
            return TRUE;
        }
        return CDialog::OnCommand(wParam, lParam);
    }
    void OnOK() override
    {
        m_chosen = static_cast<CComboBox*>(GetDlgItem(IDC_CAP_LIST))->GetCurSel();
        if (m_controls && m_chosen >= 0) {
            CString text;
            GetDlgItemText(IDC_CAP_VALUE, text);
            const Control& c = (*m_controls)[static_cast<size_t>(m_chosen)];
            char* end = nullptr;
            // Base 10; end stays at the start of the text when nothing parses, which the check
            // below treats like an out-of-range number. Example: range 0 to 255 and text 300 shows
            // the message and returns without closing, so the user can correct it.
            const long v = std::strtol(text, &end, 10);
            if (end == static_cast<const char*>(text) || v < c.minimum || v > c.maximum) {
                CString msg;
                msg.Format("Please enter an integer between %d and %d.", c.minimum, c.maximum);
                AfxMessageBox(msg);
                return;
            }
            m_value = static_cast<int>(v);
        }
        CDialog::OnOK();
    }

private:
    void ShowValue()
    {
        // The format and compression dialogs have no value row to fill.
        if (!m_controls)
            return;
        const int i = static_cast<CComboBox*>(GetDlgItem(IDC_CAP_LIST))->GetCurSel();
        if (i < 0)
            return;
        const Control& c = (*m_controls)[static_cast<size_t>(i)];
        // Shows the control's value as read from the device, replacing whatever was typed for the
        // previously selected control.
        SetDlgItemInt(IDC_CAP_VALUE, static_cast<UINT>(c.value));
        CString range;
        range.Format("%d to %d", c.minimum, c.maximum);
        SetDlgItemText(IDC_CAP_RANGE, range);
    }
    std::vector<std::string> m_lines;
    int m_current;
    const std::vector<Control>* m_controls;
};

} // namespace

bool AskControl(CWnd* owner, const std::vector<Control>& controls, int* chosen, int* value)
{
    // Example line: a control named Brightness with value 128 reads Brightness=128.
    std::vector<std::string> lines;
    for (const Control& c : controls)
        lines.push_back(c.name + "=" + std::to_string(c.value));
    if (QnCapDialogHook hook = Hook()) {
        // The hook sees the first line as current and the first control's value; controls is never
        // empty here because SourceDialog returns before asking when it finds none.
        QnCapDialogRequest r{"source", lines, 0, controls.front().value};
        const int i = hook(r);
        // An index outside the list counts as cancel; otherwise the value read back from r is
        // clamped to the chosen control's range, so with minimum 0 and maximum 255 an answer of
        // 300 becomes 255.
        if (i < 0 || i >= static_cast<int>(controls.size()))
            return false;
        *chosen = i;
        *value = r.value < controls[static_cast<size_t>(i)].minimum   ? controls[static_cast<size_t>(i)].minimum
                 : r.value > controls[static_cast<size_t>(i)].maximum ? controls[static_cast<size_t>(i)].maximum
                                                                      : r.value;
        return true;
    }
    // Without a hook the dialog does its own range check in OnOK, so its value needs no clamping.
    CChoiceDlg dlg(IDD_CAP_SOURCE, owner, lines, 0, &controls);
    if (dlg.DoModal() != IDOK || dlg.m_chosen < 0)
        return false;
    *chosen = dlg.m_chosen;
    *value = dlg.m_value;
    return true;
}

int AskFormat(CWnd* owner, const std::vector<FormatChoice>& choices, int current)
{
    std::vector<std::string> lines;
    for (const FormatChoice& c : choices)
        lines.push_back(c.text);
    if (QnCapDialogHook hook = Hook()) {
        // The format hook gets the active line, or -1 when it is not listed, and no value.
        QnCapDialogRequest r{"format", lines, current, 0};
        const int i = hook(r);
        // Any answer outside the lines becomes -1, the same as cancel.
        return i >= 0 && i < static_cast<int>(lines.size()) ? i : -1;
    }
    CChoiceDlg dlg(IDD_CAP_FORMAT, owner, lines, current, nullptr);
    return dlg.DoModal() == IDOK ? dlg.m_chosen : -1;
}

bool AskCompression(CWnd* owner)
{
    if (QnCapDialogHook hook = Hook()) {
        // Only one choice exists, so the hook can only confirm it with 0 or decline.
        QnCapDialogRequest r{"compression", {kUncompressed}, 0, 0};
        return hook(r) == 0;
    }
    CChoiceDlg dlg(IDD_CAP_COMPRESSION, owner, {kUncompressed}, 0, nullptr);
    // Anything but IDOK, or no selection, gives false.
    return dlg.DoModal() == IDOK && dlg.m_chosen == 0;
}

} // namespace qncap

// Swaps under the lock and returns the previous hook so a caller can restore it; installing an
// empty hook brings the real dialogs back.
QnCapDialogHook QnCapSetDialogHook(QnCapDialogHook hook)
{
    std::lock_guard lock(qncap::g_hookLock);
    QnCapDialogHook old = std::move(qncap::g_hook);
    qncap::g_hook = std::move(hook);
    return old;
}
