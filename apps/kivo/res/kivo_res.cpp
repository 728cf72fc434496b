// Kivo's dialogs, menus and strings.
#include "qnmfcgui.h"

#include "../resource.h"

namespace {

// Four command IDs are named here once, so the menus, the accelerator entries and the toolbar all
// refer to the same value.
constexpr UINT kEditUndo = 57643;
constexpr UINT kFilePrintSetup = 57606;
constexpr UINT kFilePrintDirect = 57608;
constexpr UINT kAppAbout = 57664;

// Each row gives the window class, text, control ID, x, y, width, height in dialog units, and
// style. The last field is null except for a combo box's entries. In the class bar, the three
// buttons send the same IDs as the Sample menu's Remove, Add and View Images.
const QN_DLGITEM kClassBarItems[] = {
    {"Static", "ClassList", IDC_STATIC, 4, 4, 60, 8, SS_LEFT, nullptr},
    {"ListBox", "", IDC_CLASS_LIST, 4, 14, 92, 120, LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, nullptr},
    {"Button", "X", ID_SAMPLE_REMOVE, 4, 138, 20, 14, BS_PUSHBUTTON | WS_TABSTOP, nullptr},
    {"Button", "@", ID_SAMPLE_ADD, 26, 138, 20, 14, BS_PUSHBUTTON | WS_TABSTOP, nullptr},
    {"Button", "<--Image", ID_SAMPLE_VIEW_IMAGES, 48, 138, 48, 14, BS_PUSHBUTTON | WS_TABSTOP, nullptr},
    {"Edit", "", IDC_CLASS_NAME, 4, 156, 92, 14, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr},
};

// The image-size dialog has two edits and an OK button but no Cancel button, so apart from OK it
// closes only through the caption's close box, which kModal's WS_SYSMENU provides.
const QN_DLGITEM kImageSizeItems[] = {
    {"Static", "Width", IDC_STATIC, 7, 9, 30, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_IMAGE_WIDTH, 40, 7, 40, 14, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr},
    {"Static", "Height", IDC_STATIC, 7, 27, 30, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_IMAGE_HEIGHT, 40, 25, 40, 14, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr},
    {"Button", "OK", IDOK, 90, 7, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, nullptr},
};

// The generator's own bar, IDC_SF_PROGRESS, is separate from the shared progress window's
// IDC_PROGRESS_BAR. Close carries IDCANCEL, so it ends the dialog the same way Escape does.
const QN_DLGITEM kSampleFileItems[] = {
    {"Static", "FileName", IDC_STATIC, 7, 9, 40, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_SF_FILENAME, 50, 7, 150, 14, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr},
    {"Button", ">>", IDC_SF_BROWSE, 204, 7, 20, 14, BS_PUSHBUTTON | WS_TABSTOP, nullptr},
    {"Static", "InputWidth", IDC_STATIC, 7, 29, 40, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_SF_INPUT_WIDTH, 50, 27, 40, 14, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr},
    {"Static", "InputHeight", IDC_STATIC, 100, 29, 44, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_SF_INPUT_HEIGHT, 146, 27, 40, 14, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr},
    {"Button", "Generate", IDC_SF_GENERATE, 7, 47, 60, 14, BS_PUSHBUTTON | WS_TABSTOP, nullptr},
    {"msctls_progress32", "", IDC_SF_PROGRESS, 72, 49, 152, 10, WS_BORDER, nullptr},
    {"Button", "Close", IDCANCEL, 174, 66, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, nullptr},
};

// Only a text and a bar, with no buttons. The text shown here stays until SetText replaces it.
const QN_DLGITEM kProgressItems[] = {
    {"Static", "Generating Sample File", IDC_PROGRESS_TEXT, 7, 7, 180, 8, SS_LEFT, nullptr},
    {"msctls_progress32", "", IDC_PROGRESS_BAR, 7, 20, 180, 10, WS_BORDER, nullptr},
};

// Every control starts at x = 100, so the left hundred units of the dialog hold no control. The
// current-directory edit is read-only, so the user cannot type a directory into it.
const QN_DLGITEM kAddImageItems[] = {
    {"Static", "ImageFilename", IDC_STATIC, 100, 7, 60, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_AI_FILENAME, 100, 17, 130, 14, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr},
    {"Button", ">>", IDC_AI_BROWSE_FILE, 234, 17, 20, 14, BS_PUSHBUTTON | WS_TABSTOP, nullptr},
    {"ListBox", "", IDC_AI_CLASS_LIST, 100, 36, 154, 50, LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, nullptr},
    {"Edit", "", IDC_AI_CURRENT_DIR, 100, 90, 130, 14, ES_AUTOHSCROLL | ES_READONLY | WS_BORDER, nullptr},
    {"Button", ">>", IDC_AI_BROWSE_DIR, 234, 90, 20, 14, BS_PUSHBUTTON | WS_TABSTOP, nullptr},
    {"Button", "OK", IDOK, 150, 112, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, nullptr},
    {"Button", "Cancel", IDCANCEL, 204, 112, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, nullptr},
};

// The info static starts empty and is 26 units high, room for several lines. Every button uses the
// same ID as a Bpn menu item, so the bar and the menu send the same commands.
const QN_DLGITEM kBpnBarItems[] = {
    {"Static", "BPN Controller", IDC_STATIC, 4, 4, 92, 8, SS_LEFT, nullptr},
    {"Static", "", IDC_BPN_INFO, 4, 14, 92, 26, SS_LEFT, nullptr},
    {"Static", "Step::", IDC_STATIC, 4, 45, 26, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_BPN_STEP, 32, 43, 64, 13, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr},
    {"Static", "Mom::", IDC_STATIC, 4, 61, 26, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_BPN_MOM, 32, 59, 64, 13, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr},
    {"Static", "Cycle::", IDC_STATIC, 4, 77, 26, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_BPN_CYCLE, 32, 75, 64, 13, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr},
    {"Button", "Setup", ID_BPN_SETUP, 4, 94, 45, 14, BS_PUSHBUTTON | WS_TABSTOP, nullptr},
    {"Button", "Reinit", ID_BPN_REINIT, 51, 94, 45, 14, BS_PUSHBUTTON | WS_TABSTOP, nullptr},
    {"Button", "Save", ID_BPN_SAVE, 4, 110, 45, 14, BS_PUSHBUTTON | WS_TABSTOP, nullptr},
    {"Button", "Run", ID_BPN_RUN, 51, 110, 45, 14, BS_PUSHBUTTON | WS_TABSTOP, nullptr},
    {"Button", "Start Trainer", ID_BPN_START, 4, 128, 92, 14, BS_PUSHBUTTON | WS_TABSTOP, nullptr},
    {"Button", "Stop Trainer", ID_BPN_STOP, 4, 144, 92, 14, BS_PUSHBUTTON | WS_TABSTOP, nullptr},
    {"Button", "Step Through", ID_BPN_STEP_THROUGH, 4, 160, 92, 14, BS_PUSHBUTTON | WS_TABSTOP, nullptr},
};

// This reuses IDC_SF_INPUT_WIDTH and IDC_SF_INPUT_HEIGHT from the generator dialog, so code
// reading those IDs works with either dialog. The hidden-size edit accepts digits only
// (ES_NUMBER), and the output-size edit is read-only.
const QN_DLGITEM kBpnSetupItems[] = {
    {"Static", "Input Width", IDC_STATIC, 7, 9, 50, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_SF_INPUT_WIDTH, 60, 7, 40, 14, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr},
    {"Static", "Input Height", IDC_STATIC, 7, 27, 50, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_SF_INPUT_HEIGHT, 60, 25, 40, 14, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr},
    {"Static", "Hidden Size", IDC_STATIC, 7, 45, 50, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_BPN_HIDDEN, 60, 43, 40, 14, ES_AUTOHSCROLL | ES_NUMBER | WS_BORDER | WS_TABSTOP, nullptr},
    {"Static", "Output Size", IDC_STATIC, 7, 63, 50, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_BPN_OUTPUT, 60, 61, 40, 14, ES_AUTOHSCROLL | ES_NUMBER | ES_READONLY | WS_BORDER, nullptr},
    {"Button", "Load From File", IDC_BPN_LOAD, 110, 7, 60, 14, BS_PUSHBUTTON | WS_TABSTOP, nullptr},
    {"Button", "OK", IDOK, 110, 43, 60, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, nullptr},
    {"Button", "Cancel", IDCANCEL, 110, 61, 60, 14, BS_PUSHBUTTON | WS_TABSTOP, nullptr},
};

// The combo's entries come one per line from the last field, and the final two are each a single
// space. Show Axons is a check box drawn as a button (BS_PUSHLIKE), so it stays pressed while
// checked. The input edit is read-only.
const QN_DLGITEM kInspectorItems[] = {
    {"ComboBox", "", IDC_NI_TYPE, 60, 7, 80, 80, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP,
     "IDENTITY\nTANH\nSIGMOID\nSTEP\nSIGN\n \n "},
    {"Static", "Transfer", IDC_STATIC, 7, 9, 50, 8, SS_LEFT, nullptr},
    {"Static", "Activation", IDC_STATIC, 7, 27, 50, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_NI_ACTIVATION, 60, 25, 80, 13, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr},
    {"Static", "ActivationGradient", IDC_STATIC, 7, 43, 50, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_NI_GRADIENT, 60, 41, 80, 13, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr},
    {"Static", "Bias", IDC_STATIC, 7, 59, 50, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_NI_BIAS, 60, 57, 80, 13, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr},
    {"Static", "BiasDelta", IDC_STATIC, 7, 75, 50, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_NI_BIAS_DELTA, 60, 73, 80, 13, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr},
    {"Static", "Alpha", IDC_STATIC, 7, 91, 50, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_NI_ALPHA, 60, 89, 80, 13, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr},
    {"Static", "Beta", IDC_STATIC, 7, 107, 50, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_NI_BETA, 60, 105, 80, 13, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr},
    {"Static", "Input", IDC_STATIC, 7, 123, 50, 8, SS_LEFT, nullptr},
    {"Edit", "", IDC_NI_INPUT, 60, 121, 80, 13, ES_AUTOHSCROLL | ES_READONLY | WS_BORDER, nullptr},
    {"Button", "Frozen", IDC_NI_FROZEN, 150, 9, 60, 10, BS_AUTOCHECKBOX | WS_TABSTOP, nullptr},
    {"Button", "Show Axons", IDC_NI_SHOW_AXONS, 150, 25, 60, 14, BS_AUTOCHECKBOX | BS_PUSHLIKE | WS_TABSTOP, nullptr},
    {"Button", "OK", IDOK, 150, 105, 60, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, nullptr},
    {"Button", "Cancel", IDCANCEL, 150, 121, 60, 14, BS_PUSHBUTTON | WS_TABSTOP, nullptr},
};

// The two push-like radio buttons share one group (WS_GROUP is on the first), so pressing one
// releases the other. The SS_BITMAP static's text names the bitmap it shows.
const QN_DLGITEM kViewSwitcherItems[] = {
    {"Button", "Sample View", ID_VIEW_SAMPLE, 4, 3, 60, 14, BS_AUTORADIOBUTTON | BS_PUSHLIKE | WS_GROUP | WS_TABSTOP,
     nullptr},
    {"Button", "Bpn View", ID_VIEW_BPN, 66, 3, 60, 14, BS_AUTORADIOBUTTON | BS_PUSHLIKE, nullptr},
    {"Static", "#138", IDC_STATIC, 132, 1, 40, 18, SS_BITMAP, nullptr},
};

// Centred on the main window, as QnCAD's dialogs are: at the template's
// place they opened over the frame's top-left corner.
constexpr DWORD kModal = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;

// Each template gives the ID, caption, style, x, y, width, height, font name and size, a zero
// field, and its items with their count. The bars and the switcher are WS_CHILD panels with no
// caption. The sizes fit their items: the image-size dialog is 147 wide, just past the OK button's
// right edge at 90 + 50 = 140.
const QN_DLGTEMPLATE kDialogs[] = {
    {IDD_CLASS_BAR, "", WS_CHILD, 0, 0, 100, 174, "MS Sans Serif", 8, 0, kClassBarItems, QN_COUNTOF(kClassBarItems)},
    {IDD_BPN_BAR, "", WS_CHILD, 0, 0, 100, 178, "MS Sans Serif", 8, 0, kBpnBarItems, QN_COUNTOF(kBpnBarItems)},
    {IDD_BPN_SETUP, "BPN Setup", kModal, 0, 0, 177, 82, "MS Sans Serif", 8, 0, kBpnSetupItems,
     QN_COUNTOF(kBpnSetupItems)},
    {IDD_NEURON_INSPECTOR, "Neuron Inspector", kModal, 0, 0, 217, 142, "MS Sans Serif", 8, 0, kInspectorItems,
     QN_COUNTOF(kInspectorItems)},
    {IDD_VIEW_SWITCHER, "", WS_CHILD, 0, 0, 180, 20, "MS Sans Serif", 8, 0, kViewSwitcherItems,
     QN_COUNTOF(kViewSwitcherItems)},
    {IDD_IMAGE_SIZE, "Image Size", kModal, 0, 0, 147, 46, "MS Sans Serif", 8, 0, kImageSizeItems,
     QN_COUNTOF(kImageSizeItems)},
    {IDD_SAMPLE_FILE_GENERATOR, "SampleFile Generator", kModal, 0, 0, 231, 87, "MS Sans Serif", 8, 0,
     kSampleFileItems, QN_COUNTOF(kSampleFileItems)},
    {IDD_SAMPLE_PROGRESS, "", WS_POPUP | WS_BORDER | DS_CENTER, 0, 0, 194, 37, "MS Sans Serif", 8, 0,
     kProgressItems, QN_COUNTOF(kProgressItems)},
    {IDD_ADD_IMAGE_TO_CLASS, "Add Image To Sample Set", kModal, 0, 0, 261, 133, "MS Sans Serif", 8, 0,
     kAddImageItems, QN_COUNTOF(kAddImageItems)},
};

// Closes one popup's item list; each popup below opens with a QN_MF_POPUP row and ends with this
// one.
#define QN_MENU_END {QN_MF_END, 0, nullptr}

// The text after "\t" in an item is only the key shown beside it; the keys themselves come from
// kAccelEntries. Recent File starts grayed under ID_FILE_MRU_FILE1. Classes List and BPN
// ControlBar use the bars' IDs, IDC_CLASS_BAR and IDC_BPN_BAR, as their commands.
const QN_MENUITEM kMainMenu[] = {
    {QN_MF_POPUP, 0, "&File"},
    {0, ID_FILE_NEW, "&New\tCtrl+N"},
    {0, ID_FILE_OPEN, "&Open...\tCtrl+O"},
    {0, ID_FILE_SAVE, "&Save\tCtrl+S"},
    {0, ID_FILE_SAVE_AS, "Save &As..."},
    {0, ID_FILE_SAVE_LAYOUT, "Save Layout"},
    {QN_MF_SEPARATOR, 0, nullptr},
    {0, ID_FILE_PRINT, "&Print...\tCtrl+P"},
    {0, ID_FILE_PRINT_PREVIEW, "Print Pre&view"},
    {0, kFilePrintSetup, "P&rint Setup..."},
    {QN_MF_SEPARATOR, 0, nullptr},
    {QN_MF_GRAYED, ID_FILE_MRU_FILE1, "Recent File"},
    {QN_MF_SEPARATOR, 0, nullptr},
    {0, ID_APP_EXIT, "E&xit"},
    QN_MENU_END,
    {QN_MF_POPUP, 0, "&Edit"},
    {0, kEditUndo, "&Undo\tCtrl+Z"},
    {QN_MF_SEPARATOR, 0, nullptr},
    {0, ID_EDIT_CUT, "Cu&t\tCtrl+X"},
    {0, ID_EDIT_COPY, "&Copy\tCtrl+C"},
    {0, ID_EDIT_PASTE, "&Paste\tCtrl+V"},
    QN_MENU_END,
    {QN_MF_POPUP, 0, "&View"},
    {0, ID_VIEW_TOOLBAR, "&Toolbar"},
    {0, ID_VIEW_STATUS_BAR, "&Status Bar"},
    {0, IDC_CLASS_BAR, "Classes List"},
    {0, IDC_BPN_BAR, "BPN ControlBar"},
    {QN_MF_SEPARATOR, 0, nullptr},
    {0, ID_VIEW_SAMPLE, "Sample View"},
    {0, ID_VIEW_BPN, "Bpn View"},
    QN_MENU_END,
    {QN_MF_POPUP, 0, "&Sample"},
    {0, ID_SAMPLE_ADD, "Add"},
    {0, ID_SAMPLE_REMOVE, "Remove"},
    {0, ID_SAMPLE_VIEW_IMAGES, "View Images"},
    {QN_MF_SEPARATOR, 0, nullptr},
    {0, ID_SAMPLE_ADD_IMAGE, "Add Image To Class"},
    {0, ID_SAMPLE_REMOVE_IMAGE, "Remove Image From Class"},
    {QN_MF_SEPARATOR, 0, nullptr},
    {0, ID_SAMPLE_GENERATE_FILE, "Generate Sample File"},
    QN_MENU_END,
    {QN_MF_POPUP, 0, "&Bpn"},
    {0, ID_BPN_SETUP, "Setup"},
    {0, ID_BPN_REINIT, "Reinit"},
    {0, ID_BPN_SAVE, "Save"},
    {QN_MF_SEPARATOR, 0, nullptr},
    {0, ID_BPN_RUN, "Run"},
    {QN_MF_SEPARATOR, 0, nullptr},
    {0, ID_BPN_START, "Start Trainer"},
    {0, ID_BPN_STOP, "Stop Trainer"},
    {0, ID_BPN_STEP_THROUGH, "Step Through Sample Set"},
    QN_MENU_END,
    {QN_MF_POPUP, 0, "&Help"},
    {0, kAppAbout, "&About Kivo..."},
    QN_MENU_END,
};

// Copy, Remove Image and Add Image send the same commands as the main menu. Paste Image and Set
// Image View Size appear in no main-menu item and no toolbar button.
const QN_MENUITEM kSamplePopup[] = {
    {QN_MF_POPUP, 0, "Sample"},
    {0, ID_EDIT_COPY, "Copy"},
    {0, ID_SAMPLE_REMOVE_IMAGE, "Remove Image"},
    {0, ID_SAMPLE_ADD_IMAGE, "Add Image"},
    {0, ID_SAMPLE_PASTE_IMAGE, "Paste Image"},
    {QN_MF_SEPARATOR, 0, nullptr},
    {0, ID_SAMPLE_IMAGE_SIZE, "Set Image View Size"},
    QN_MENU_END,
};

// Neuron Inspector, Axon Inspector, Visualize All Axons and Add Image To SampleSet appear only in
// this popup. Paste Image is shared with the sample popup.
const QN_MENUITEM kBpnPopup[] = {
    {QN_MF_POPUP, 0, "Bpn"},
    {0, ID_BPN_INSPECTOR, "Neuron Inspector"},
    {0, ID_BPN_AXON_INSPECTOR, "Axon Inspector"},
    {QN_MF_SEPARATOR, 0, nullptr},
    {0, ID_BPN_ALL_AXONS, "Visualize All Axons"},
    {QN_MF_SEPARATOR, 0, nullptr},
    {0, ID_SAMPLE_PASTE_IMAGE, "Paste Image"},
    {0, ID_BPN_ADD_TO_SAMPLES, "Add Image To SampleSet"},
    QN_MENU_END,
};

// Each menu gives its ID, its item table and the item count; QN_COUNTOF also counts the
// QN_MENU_END rows, which the tables need.
const QN_MENU kMenus[] = {
    {IDR_BPN_POPUP, kBpnPopup, QN_COUNTOF(kBpnPopup)},
    {IDR_MAINFRAME, kMainMenu, QN_COUNTOF(kMainMenu)},
    {IDR_SAMPLE_POPUP, kSamplePopup, QN_COUNTOF(kSamplePopup)},
};

// The keys the menus show, and the usual second keys for the clipboard
// and undo; F6 and Shift+F6 move between panes, as a frame without a
// table of its own does.
const QN_ACCEL_ENTRY kAccelEntries[] = {
    {FVIRTKEY | FCONTROL, 'N', ID_FILE_NEW},
    {FVIRTKEY | FCONTROL, 'O', ID_FILE_OPEN},
    {FVIRTKEY | FCONTROL, 'S', ID_FILE_SAVE},
    {FVIRTKEY | FCONTROL, 'P', ID_FILE_PRINT},
    {FVIRTKEY | FCONTROL, 'Z', kEditUndo},
    {FVIRTKEY | FALT, VK_BACK, kEditUndo},
    {FVIRTKEY | FCONTROL, 'X', ID_EDIT_CUT},
    {FVIRTKEY | FSHIFT, VK_DELETE, ID_EDIT_CUT},
    {FVIRTKEY | FCONTROL, 'C', ID_EDIT_COPY},
    {FVIRTKEY | FCONTROL, VK_INSERT, ID_EDIT_COPY},
    {FVIRTKEY | FCONTROL, 'V', ID_EDIT_PASTE},
    {FVIRTKEY | FSHIFT, VK_INSERT, ID_EDIT_PASTE},
    {FVIRTKEY, VK_F6, ID_NEXT_PANE},
    {FVIRTKEY | FSHIFT, VK_F6, ID_PREV_PANE},
};
// There is one accelerator table, under IDR_MAINFRAME, the same ID the main menu and the toolbar
// use.
const QN_ACCEL kAccels[] = {{IDR_MAINFRAME, kAccelEntries, QN_COUNTOF(kAccelEntries)}};


// IDR_MAINFRAME's text is split at newlines into the fields of MFC's document-template string, so
// the empty fields keep the later ones in their places. For command IDs, the text before the first
// newline is the status-bar prompt and the text after it is the tooltip.
const QN_STRING kStrings[] = {
    {IDR_MAINFRAME, "Kivo\n\nKivo\n\n\nKivo.Document\nKivo Document"},
    {IDC_CLASS_BAR, "Show or hide OutputClassesList\nToggle OutputClassesList"},
    {IDC_BPN_BAR, "Show or hide BpnControlBar\nToggle BpnControlBar"},
    {IDC_VIEW_SWITCHER, "Show or hide ViewChanger\nToggle ViewChanger"},
    {IDC_CLASS_LIST, "Class Name List\nClass Name List"},
    {IDC_CLASS_NAME, "Enter New Class Name here\nEnter Class Name here"},
    {ID_SAMPLE_ADD, "Add New Class\nAdd New Class"},
    {ID_SAMPLE_REMOVE, "Remove the Current Selected Class\nRemove Selected Class"},
    {ID_SAMPLE_VIEW_IMAGES,
     "View Coresponding Images of the Current Selected Class\nView Coresponding Images of the Current Selected Class"},
    {ID_SAMPLE_ADD_IMAGE, "Add new Images to this Class\nAdd New images to this class"},
    {ID_SAMPLE_REMOVE_IMAGE, "Remove selected Image\nRemove selected Image"},
    {ID_SAMPLE_REMOVE_IMAGE2, "Remove selected Image\nRemove selected Image"},
    {ID_VIEW_SAMPLE, "Show Sample View\nShow SampleView"},
    {ID_VIEW_BPN, "Show BPN View\nShow BPN View"},
    {ID_BPN_SETUP, "Setup BPN\nSetup BPN"},
    {ID_BPN_REINIT, "Reinit the BPN Memory\nReinit the BPN Memory\nBPN will forget what it learned"},
    {ID_BPN_SAVE, "Save BPN to a file\nSave BPN to a file"},
    {ID_BPN_START, "Start training\nStart training"},
    {ID_BPN_STOP, "Stop Trining\nStop Training"},
    {ID_BPN_RUN, "Run Image through BPN\nRun Image through BPN"},
    {ID_BPN_INSPECTOR, "Inspector Neuron Propaties\nInspector Neuron Propaties"},
    {ID_BPN_TOGGLE_BAR, "Show/Hide BpnControlBar\nShow/Hide BpnControlBar"},
    {ID_BPN_STEP_THROUGH, "Step Trainer Through Sample Set\nStep Trainer Through Sample Set"},
};

// Zeros mark separators. The eight non-zero IDs match, left to right, the eight 16-pixel cells
// that DrawToolbarStrip paints.
const UINT kToolbarButtons[] = {ID_FILE_NEW,  ID_FILE_OPEN,  ID_FILE_SAVE,  0, ID_EDIT_CUT, ID_EDIT_COPY,
                                 ID_EDIT_PASTE, 0,            ID_FILE_PRINT, kAppAbout};
// Buttons are 16 by 15, and the last field, IDR_MAINFRAME, is the ID of the 16 * 8 by 15 strip in
// kImages.
const QN_TOOLBAR kToolbars[] = {
    {IDR_MAINFRAME, 16, 15, kToolbarButtons, QN_COUNTOF(kToolbarButtons), IDR_MAINFRAME},
};

// Our own little pictures, one 16 x 15 cell per button: a page, a folder,
// a disk, scissors, two pages, a clipboard, a printer, a question mark.
void DrawToolbarStrip(DWORD* px, int w, int h)
{
    // Every pixel first takes the background value, so the untouched parts of each cell match.
    for (int i = 0; i < w * h; ++i)
        px[i] = 0x00C0C0C0u;
    // Fills or outlines the box from (x0, y0) to (x1, y1), both ends included, inside one cell.
    // The x offset is cell * 16, so cell 3 at x 5 is column 53. Nothing is clipped, so callers
    // keep x within 0..15 and y below h.
    auto rect = [&](int cell, int x0, int y0, int x1, int y1, DWORD c, bool fill) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (fill || y == y0 || y == y1 || x == x0 || x == x1)
                    px[y * w + cell * 16 + x] = c;
    };
    // Each shape is filled and then outlined with the same box, so the outline lies over the
    // fill's edge. Cell 0 holds the page.
    rect(0, 3, 1, 11, 13, 0x00FFFFFFu, true);
    rect(0, 3, 1, 11, 13, 0x00000000u, false);
    // Cell 1 holds the folder, filled and outlined the same way.
    rect(1, 1, 4, 14, 12, 0x0000C0E0u, true);
    rect(1, 1, 4, 14, 12, 0x00806000u, false);
    // Cell 2 holds the disk: a box with a smaller box across its upper part.
    rect(2, 2, 2, 13, 13, 0x00000080u, true);
    rect(2, 4, 2, 11, 6, 0x00FFFFFFu, true);
    // Cell 3 holds the scissors: two nine-pixel diagonals, from (3,3) to (11,11) and from (11,3)
    // to (3,11), crossing at (7,7).
    for (int k = 0; k < 9; ++k) {
        px[(3 + k) * w + 3 * 16 + 3 + k] = 0;
        px[(3 + k) * w + 3 * 16 + 11 - k] = 0;
    }
    // Cell 4 holds two pages. The second box is drawn after the first one's outline, so it covers
    // the first page's lower-right part, x 6..9 and y 4..10.
    rect(4, 2, 1, 9, 10, 0x00FFFFFFu, true);
    rect(4, 2, 1, 9, 10, 0, false);
    rect(4, 6, 4, 13, 13, 0x00FFFFFFu, true);
    rect(4, 6, 4, 13, 13, 0, false);
    // Cell 5 holds the clipboard: a filled board with a smaller sheet on it.
    rect(5, 2, 2, 13, 13, 0x00408080u, true);
    rect(5, 4, 4, 11, 12, 0x00FFFFFFu, true);
    // Cell 6 holds the printer: a wide body with a sheet above it and one below, overlapping its
    // top and bottom rows.
    rect(6, 1, 6, 14, 11, 0x00808080u, true);
    rect(6, 4, 1, 11, 6, 0x00FFFFFFu, true);
    rect(6, 4, 10, 11, 13, 0x00FFFFFFu, true);
    // Cell 7 holds the question mark, built from four filled boxes; the last one, at rows 11..12,
    // is the dot.
    rect(7, 5, 2, 10, 3, 0x00000080u, true);
    rect(7, 9, 3, 10, 7, 0x00000080u, true);
    rect(7, 7, 7, 9, 8, 0x00000080u, true);
    rect(7, 7, 11, 8, 12, 0x00000080u, true);
}

// The view switcher's picture: a small network, inputs to outputs.
void DrawSwitcherPicture(DWORD* px, int w, int h)
{
    // Every pixel starts with the background value.
    for (int i = 0; i < w * h; ++i)
        px[i] = 0x00FFFFFFu;
    // There are three columns of nodes: 6 pixels from the left edge, the middle, and 7 from the
    // right. With w = 60 these are x = 6, 30 and 53.
    const int xs[3] = {6, w / 2, w - 7};
    // Nodes per column: four, then three, then two.
    const int counts[3] = {4, 3, 2};
    // Every node of one column is joined to every node of the next, giving 4 * 3 + 3 * 2 = 18
    // lines.
    for (int l = 0; l < 2; ++l)
        for (int a = 0; a < counts[l]; ++a)
            for (int b = 0; b < counts[l + 1]; ++b) {
                // Node a of a column with n nodes sits at row (a + 1) * h / (n + 1). With h = 27
                // and n = 4, the rows are 5, 10, 16 and 21.
                const int y0 = (a + 1) * h / (counts[l] + 1), y1 = (b + 1) * h / (counts[l + 1] + 1);
                // One pixel is set per x, with y interpolated between the two nodes. Every line
                // here rises less than one row per column (at most 15 over 24), so none has gaps.
                for (int x = xs[l]; x <= xs[l + 1]; ++x)
                    px[(y0 + (y1 - y0) * (x - xs[l]) / (xs[l + 1] - xs[l])) * w + x] = 0x00A0A0A0u;
            }
    // Nodes are drawn after the lines so they cover the line ends. Each node is a 5 by 5 square,
    // and the last column gets its own colour.
    for (int l = 0; l < 3; ++l)
        for (int a = 0; a < counts[l]; ++a) {
            const int cy = (a + 1) * h / (counts[l] + 1);
            // The bounds test clips squares at the picture's edges; at 60 by 27 every square,
            // spanning x 4..55 and y 3..23, lies inside.
            for (int y = cy - 2; y <= cy + 2; ++y)
                for (int x = xs[l] - 2; x <= xs[l] + 2; ++x)
                    if (y >= 0 && y < h && x >= 0 && x < w)
                        px[y * w + x] = l == 2 ? 0x0000A000u : 0x00202020u;
        }
}

// Both bitmaps are painted by the functions above, at the sizes in these rows: the toolbar strip
// at 16 * 8 by 15 and the switcher picture at 60 by 27.
const QN_IMAGE kImages[] = {
    {QN_RT_BITMAP, IDR_MAINFRAME, nullptr, 0, 16 * 8, 15, DrawToolbarStrip, 0, 0},
    {QN_RT_BITMAP, IDB_VIEW_SWITCHER, nullptr, 0, 60, 27, DrawSwitcherPicture, 0, 0},
};

// Gathers every table, each with its count, under the name "kivo".
const QN_RESOURCES kKivoResources = {"kivo", kDialogs, QN_COUNTOF(kDialogs), kMenus, QN_COUNTOF(kMenus),
                                     kAccels, QN_COUNTOF(kAccels), kStrings, QN_COUNTOF(kStrings), kToolbars, QN_COUNTOF(kToolbars),
                                     kImages, QN_COUNTOF(kImages)};

} // namespace

// Registers the bundle. The tables themselves sit in the unnamed namespace, so other files reach
// them only through this registration.
QN_REGISTER_RESOURCES(kKivoResources);
