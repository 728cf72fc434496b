/*
 * Builds the source's scan-settings dialog and the manager's source chooser as modal dialogs from
 * templates defined here and registered as resources named "twain_32". Both derive from
 * CHookedDialog, which posts itself a private message from OnInitDialog; when the modal loop
 * delivers it, the hook installed through QnTwainSetDialogHook (held in two atomics) gets the
 * dialog's kind and window and can drive it. RunSourceDialog fills the controls from a
 * SaneSettings, checks them on Scan, and writes them back only if every number is valid; while the
 * dialog exists it also publishes the window in `shown`. RunChooser lists the devices and returns
 * the picked index or -1.
 */
#include "dialogs.h"

#include "qntwaindsm.h"
#include "qnmfcgui.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace qn::twain {

namespace {

// Template ids; each dialog class passes one of them to CDialog, and the matching kDialogs entry
// carries the same id.
constexpr UINT IDD_SOURCE = 0x7A01;
constexpr UINT IDD_CHOOSER = 0x7A02;

// Positions and sizes are in dialog units. The combo boxes' height of 60 is the size of their open
// drop-down list.
const QN_DLGITEM kSourceItems[] = {
    {"Static", "Mode:", IDC_STATIC, 7, 9, 70, 8, SS_LEFT, nullptr},
    {"ComboBox", "", QN_TWAIN_IDC_MODE, 80, 7, 90, 60, CBS_DROPDOWNLIST | WS_TABSTOP, nullptr},
    {"Static", "Bits per sample:", IDC_STATIC, 7, 26, 70, 8, SS_LEFT, nullptr},
    {"ComboBox", "", QN_TWAIN_IDC_DEPTH, 80, 24, 90, 60, CBS_DROPDOWNLIST | WS_TABSTOP, nullptr},
    {"Static", "Resolution (dpi):", IDC_STATIC, 7, 43, 70, 8, SS_LEFT, nullptr},
    {"Edit", "", QN_TWAIN_IDC_RESOLUTION, 80, 41, 50, 12, WS_TABSTOP | ES_AUTOHSCROLL, nullptr},
    {"Button", "Area (mm)", IDC_STATIC, 7, 58, 163, 48, BS_GROUPBOX, nullptr},
    {"Static", "Left:", IDC_STATIC, 14, 72, 30, 8, SS_LEFT, nullptr},
    {"Edit", "", QN_TWAIN_IDC_LEFT, 46, 70, 36, 12, WS_TABSTOP | ES_AUTOHSCROLL, nullptr},
    {"Static", "Top:", IDC_STATIC, 92, 72, 30, 8, SS_LEFT, nullptr},
    {"Edit", "", QN_TWAIN_IDC_TOP, 127, 70, 36, 12, WS_TABSTOP | ES_AUTOHSCROLL, nullptr},
    {"Static", "Width:", IDC_STATIC, 14, 88, 30, 8, SS_LEFT, nullptr},
    {"Edit", "", QN_TWAIN_IDC_WIDTH, 46, 86, 36, 12, WS_TABSTOP | ES_AUTOHSCROLL, nullptr},
    {"Static", "Height:", IDC_STATIC, 92, 88, 30, 8, SS_LEFT, nullptr},
    {"Edit", "", QN_TWAIN_IDC_HEIGHT, 127, 86, 36, 12, WS_TABSTOP | ES_AUTOHSCROLL, nullptr},
    {"Button", "Scan", IDOK, 66, 114, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, nullptr},
    {"Button", "Cancel", IDCANCEL, 120, 114, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, nullptr},
};

const QN_DLGITEM kChooserItems[] = {
    {"Static", "Sources:", IDC_STATIC, 7, 7, 100, 8, SS_LEFT, nullptr},
    {"ListBox", "", QN_TWAIN_IDC_SOURCES, 7, 18, 196, 70, LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP,
     nullptr},
    {"Button", "Select", IDOK, 99, 94, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, nullptr},
    {"Button", "Cancel", IDCANCEL, 153, 94, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, nullptr},
};

// QN_COUNTOF keeps each item count in step with its table.
const QN_DLGTEMPLATE kDialogs[] = {
    {IDD_SOURCE, "Scan", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, 177, 135, "MS Shell Dlg", 8, 0,
     kSourceItems, QN_COUNTOF(kSourceItems)},
    {IDD_CHOOSER, "Select Source", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, 210, 115,
     "MS Shell Dlg", 8, 0, kChooserItems, QN_COUNTOF(kChooserItems)},
};

const QN_RESOURCES kTwainResources = {"twain_32", kDialogs, QN_COUNTOF(kDialogs), nullptr, 0, nullptr, 0,
                                      nullptr, 0, nullptr, 0, nullptr, 0};
QN_REGISTER_RESOURCES(kTwainResources);

// The setter stores the context before the hook, so once a new hook is visible its context is too.
std::atomic<QnTwainDialogHook> g_hook{nullptr};
std::atomic<void*> g_hookContext{nullptr};

// A private message in the WM_APP range, so it cannot clash with system messages.
constexpr UINT WM_SHOWN = WM_APP + 0x3A1;

// Hands the dialog to the test hook once its modal loop runs.
class CHookedDialog : public CDialog {
public:
    CHookedDialog(UINT id, int kind) : CDialog(id), m_kind(kind) {}

    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        CenterWindow();
        // Posting defers the hook until the modal loop pumps messages, so the dialog is up and its
        // controls are filled by then.
        PostMessage(WM_SHOWN);
        return TRUE;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // WM_SHOWN is consumed here and returns 0 whether or not a hook is installed.
        if (message != WM_SHOWN)
            return CDialog::WindowProc(message, wParam, lParam);
        if (QnTwainDialogHook hook = g_hook.load())
            hook(m_kind, m_hWnd, g_hookContext.load());
        return 0;
    }

private:
    int m_kind;
};

// True only if strtod consumed the whole text and the result is not negative: "300" passes; "",
// "12abc", "5 " and "-1" fail; " 5" passes because strtod skips leading blanks. v is written even
// on failure.
bool ReadNumber(CDialog& d, int id, double& v)
{
    CString s;
    d.GetDlgItemText(id, s);
    char* end = nullptr;
    const char* text = s;
    v = std::strtod(text, &end);
    return end != text && *end == '\0' && v >= 0;
}

class CSourceDlg : public CHookedDialog {
public:
    // Modes, depths, settings and shown are kept by reference; RunSourceDialog's parameters
    // outlive the dialog.
    CSourceDlg(const std::string& device, const std::vector<std::string>& modes, const std::vector<int>& depths,
               SaneSettings& s, std::atomic<HWND>& shown)
        : CHookedDialog(IDD_SOURCE, QN_TWAIN_SOURCE_DIALOG), m_device(device), m_modes(modes), m_depths(depths),
          m_s(s), m_shown(shown)
    {
    }

    BOOL OnInitDialog() override
    {
        m_shown.store(m_hWnd);
        SetWindowText(CString("Scan - ") + m_device.c_str());
        auto* mode = static_cast<CComboBox*>(GetDlgItem(QN_TWAIN_IDC_MODE));
        for (std::size_t i = 0; i < m_modes.size(); ++i) {
            mode->AddString(m_modes[i].c_str());
            // If no entry matches the current mode, nothing is selected and OnOK keeps the old
            // mode, since GetCurSel then gives -1.
            if (m_modes[i] == m_s.mode)
                mode->SetCurSel(static_cast<int>(i));
        }
        auto* depth = static_cast<CComboBox*>(GetDlgItem(QN_TWAIN_IDC_DEPTH));
        for (std::size_t i = 0; i < m_depths.size(); ++i) {
            CString t;
            t.Format("%d", m_depths[i]);
            depth->AddString(t);
            if (m_depths[i] == m_s.depth)
                depth->SetCurSel(static_cast<int>(i));
        }
        // %g keeps six significant digits: 215.9 shows as "215.9", but 1234567 shows as
        // "1.23457e+06" and reads back as 1234570.
        const std::pair<int, double> numbers[] = {{QN_TWAIN_IDC_RESOLUTION, m_s.resolution},
                                                  {QN_TWAIN_IDC_LEFT, m_s.left},
                                                  {QN_TWAIN_IDC_TOP, m_s.top},
                                                  {QN_TWAIN_IDC_WIDTH, m_s.width},
                                                  {QN_TWAIN_IDC_HEIGHT, m_s.height}};
        for (const auto& [id, v] : numbers) {
            CString t;
            t.Format("%g", v);
            SetDlgItemText(id, t);
        }
        // The base class is called last, so WM_SHOWN is posted after every control is filled.
        return CHookedDialog::OnInitDialog();
    }

    void OnOK() override
    {
        // The work is done on a copy, because ReadNumber writes while it parses; a rejected entry
        // leaves the caller's settings unchanged.
        SaneSettings s = m_s;
        auto* mode = static_cast<CComboBox*>(GetDlgItem(QN_TWAIN_IDC_MODE));
        if (int i = mode->GetCurSel(); i >= 0 && i < static_cast<int>(m_modes.size()))
            s.mode = m_modes[static_cast<std::size_t>(i)];
        auto* depth = static_cast<CComboBox*>(GetDlgItem(QN_TWAIN_IDC_DEPTH));
        if (int i = depth->GetCurSel(); i >= 0 && i < static_cast<int>(m_depths.size()))
            s.depth = m_depths[static_cast<std::size_t>(i)];
        // Resolution, width and height must be above zero, while left and top may be zero.
        // Evaluation stops at the first bad field.
        if (!ReadNumber(*this, QN_TWAIN_IDC_RESOLUTION, s.resolution) || s.resolution <= 0 ||
            !ReadNumber(*this, QN_TWAIN_IDC_LEFT, s.left) || !ReadNumber(*this, QN_TWAIN_IDC_TOP, s.top) ||
            !ReadNumber(*this, QN_TWAIN_IDC_WIDTH, s.width) || s.width <= 0 ||
            !ReadNumber(*this, QN_TWAIN_IDC_HEIGHT, s.height) || s.height <= 0) {
            AfxMessageBox("Please enter a resolution and an area of positive numbers.", MB_OK | MB_ICONEXCLAMATION);
            // Returning without CDialog::OnOK leaves the dialog open for correction.
            return;
        }
        m_s = s;
        CDialog::OnOK();
    }

private:
    std::string m_device;
    const std::vector<std::string>& m_modes;
    const std::vector<int>& m_depths;
    SaneSettings& m_s;
    std::atomic<HWND>& m_shown;
};

class CChooserDlg : public CHookedDialog {
public:
    CChooserDlg(const std::vector<SaneDeviceInfo>& devices, int current)
        : CHookedDialog(IDD_CHOOSER, QN_TWAIN_CHOOSER), m_devices(devices), m_choice(current)
    {
    }

    BOOL OnInitDialog() override
    {
        auto* list = static_cast<CListBox*>(GetDlgItem(QN_TWAIN_IDC_SOURCES));
        for (const auto& d : m_devices)
            list->AddString((d.name + "  (" + d.vendor + " " + d.model + ")").c_str());
        // A negative current index leaves the list without a selection, so the user has to pick
        // one.
        if (m_choice >= 0)
            list->SetCurSel(m_choice);
        return CHookedDialog::OnInitDialog();
    }

    void OnOK() override
    {
        const int i = static_cast<CListBox*>(GetDlgItem(QN_TWAIN_IDC_SOURCES))->GetCurSel();
        if (i < 0 || i >= static_cast<int>(m_devices.size())) {
            AfxMessageBox("Please select a source.", MB_OK | MB_ICONEXCLAMATION);
            return;
        }
        m_choice = i;
        CDialog::OnOK();
    }

    // Until OK succeeds, this is the index the dialog was built with.
    int Choice() const { return m_choice; }

private:
    const std::vector<SaneDeviceInfo>& m_devices;
    int m_choice;
};

} // namespace

bool RunSourceDialog(const std::string& device, const std::vector<std::string>& modes,
                     const std::vector<int>& depths, SaneSettings& settings, std::atomic<HWND>& shown)
{
    CSourceDlg dlg(device, modes, depths, settings, shown);
    const INT_PTR r = dlg.DoModal();
    // Cleared whatever DoModal returned, so `shown` holds a window only while the dialog exists.
    shown.store(nullptr);
    // -1 means the dialog could not be created; the caller then gets false, the same as for
    // Cancel.
    if (r == -1)
        std::fprintf(stderr, "twain_32: the source's dialog could not be shown\n");
    return r == IDOK;
}

int RunChooser(const std::vector<SaneDeviceInfo>& devices, int current)
{
    CChooserDlg dlg(devices, current);
    const INT_PTR r = dlg.DoModal();
    if (r == -1)
        std::fprintf(stderr, "twain_32: the source chooser could not be shown\n");
    // -1 covers both Cancel and a dialog that could not be shown.
    return r == IDOK ? dlg.Choice() : -1;
}

} // namespace qn::twain

// Storing the context before the hook pairs with the reader, which loads the hook first and then
// the context. A null hook makes WM_SHOWN do nothing.
extern "C" __attribute__((visibility("default"))) void QnTwainSetDialogHook(QnTwainDialogHook hook, void* context)
{
    qn::twain::g_hookContext.store(context);
    qn::twain::g_hook.store(hook);
}
