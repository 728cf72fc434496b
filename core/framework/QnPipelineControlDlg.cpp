/*
 * A dialog drives an image-processing chain. A tree lists each loaded library with the processor
 * classes it offers, and a list box shows the chain's items in order. Commands add a tree leaf to
 * the chain; initialise, remove, reorder or clear items; load, scan and unload libraries; and
 * switch between single-thread and Pervasive runs. List index i always names chain item i, so each
 * edit changes both at the same index. The window place and the whole chain configuration are
 * saved to and loaded from a versioned archive file.
 */
#include "QnPipelineControlDlg.h"

#include "ArchiveFile.h"
#include "DirectoryString.h"
#include "FileSelectorDlg.h"
#include "MyAboutDlg.h"
#include "QnCommonDlg.h"
#include "QnCoreUtil.h"
#include "QnPipelineProcessor.h"
#include "QnVersion.h"

#include <cstdio>
#include <unistd.h>

namespace {

// Kept in the Windows directory by DefaultStateFile when no path is given.
const char kStateFileName[] = "QnPipelineState.ini";
// The farthest a stored window corner may lie from the origin, as far as the
// largest side a stored size may have.
constexpr int kLargestPlace = 16384;
// Tree text of the library whose classes are built into the program; OnUnloadDll refuses it.
const char kBuildIn[] = "BuildInIpClass";

// The controls EnableControls switches, and the menu items it greys.
const int kEditControls[] = {CQnPipelineControlDlg::IDC_ADD,    CQnPipelineControlDlg::IDC_MOVE,
                             CQnPipelineControlDlg::IDC_INIT,   CQnPipelineControlDlg::IDC_REMOVE,
                             CQnPipelineControlDlg::IDC_CLEAR,  CQnPipelineControlDlg::IDC_LOAD,
                             CQnPipelineControlDlg::IDC_SCAN,   CQnPipelineControlDlg::IDC_UNLOAD};
// Menu commands greyed or enabled together with the edit buttons.
const UINT kEditMenuItems[] = {CQnPipelineControlDlg::ID_PERVASIVE, CQnPipelineControlDlg::ID_CONFIG_QUEUE,
                               CQnPipelineControlDlg::ID_SINGLE_THREAD, CQnPipelineControlDlg::ID_ROI_SET,
                               CQnPipelineControlDlg::ID_ROI_RESET};
// Every control that shows a tip: the string of the same id.
const int kTipControls[] = {CQnPipelineControlDlg::IDC_TREE,   CQnPipelineControlDlg::IDC_ADD,
                            CQnPipelineControlDlg::IDC_LIST,   CQnPipelineControlDlg::IDC_REMOVE,
                            CQnPipelineControlDlg::IDC_INIT,   CQnPipelineControlDlg::IDC_CLEAR,
                            CQnPipelineControlDlg::IDC_CONFIG, CQnPipelineControlDlg::IDC_MOVE,
                            CQnPipelineControlDlg::IDC_LOAD,   CQnPipelineControlDlg::IDC_SCAN,
                            CQnPipelineControlDlg::IDC_UNLOAD};

// Turns an MFC exception into text for the log; a message the exception cannot give becomes a
// fixed phrase, and longer text is cut to the 512-byte buffer.
CString Reason(CException* e)
{
    char text[512] = {};
    if (!e->GetErrorMessage(text, sizeof text))
        std::snprintf(text, sizeof text, "unreadable data");
    return text;
}

} // namespace

// Besides the update handlers greying buttons while the chain runs, the edit handlers test
// ChainRunning themselves, so they refuse edits however the command arrives.
BEGIN_MESSAGE_MAP(CQnPipelineControlDlg, CCmdUIDialog)
ON_COMMAND(IDC_ADD, OnAddIpToPipelineButton)
ON_NOTIFY(NM_DBLCLK, IDC_TREE, OnTreeDblClk)
ON_COMMAND(IDC_INIT, OnInitItem)
ON_COMMAND(IDC_REMOVE, OnRemoveItem)
ON_COMMAND(IDC_CLEAR, OnClearPipeline)
ON_COMMAND(IDC_CONFIG, OnConfigItem)
ON_COMMAND(IDC_LOAD, OnLoadDll)
ON_COMMAND(IDC_SCAN, OnScanDll)
ON_COMMAND(IDC_UNLOAD, OnUnloadDll)
ON_COMMAND(ID_PERVASIVE, OnPervasive)
ON_COMMAND(ID_SINGLE_THREAD, OnSingleThread)
ON_COMMAND(ID_CONFIG_QUEUE, OnConfigQueue)
ON_COMMAND(ID_HELP_ABOUT, OnAbout)
ON_COMMAND(ID_ROI_SET, OnRoi)
ON_COMMAND(ID_ROI_RESET, OnRoi)
ON_WM_HSCROLL()
ON_WM_SIZE()
ON_UPDATE_COMMAND_UI(IDC_LOAD, OnUpdateWhileStopped)
ON_UPDATE_COMMAND_UI(IDC_SCAN, OnUpdateWhileStopped)
ON_UPDATE_COMMAND_UI(IDC_ADD, OnUpdateWhileStopped)
ON_UPDATE_COMMAND_UI(IDC_INIT, OnUpdateWhileStopped)
ON_UPDATE_COMMAND_UI(IDC_REMOVE, OnUpdateWhileStopped)
ON_UPDATE_COMMAND_UI(IDC_CLEAR, OnUpdateWhileStopped)
END_MESSAGE_MAP()

CQnPipelineControlDlg::CQnPipelineControlDlg(CWnd* pParent)
    : CCmdUIDialog(static_cast<UINT>(IDD), pParent), m_nStateVersion(GQnGetVersion(4))
{
}

CQnPipelineControlDlg::~CQnPipelineControlDlg() = default;

CString CQnPipelineControlDlg::DefaultStateFile()
{
    CDirectoryString dir("[windowsdir]");
    return dir.m_strPath + kStateFileName;
}

// False without a chain, so a dialog with no chain counts as stopped.
bool CQnPipelineControlDlg::ChainRunning() const
{
    return m_pPipelineProcessor && m_pPipelineProcessor->IsRunning();
}

INT_PTR CQnPipelineControlDlg::DoModal()
{
    // A dialog with no chain is never shown; the box tells the user and -1 is returned.
    if (!m_pPipelineProcessor) {
        AfxMessageBox("m_pPipelineProcessor == NULL");
        return -1;
    }
    return CCmdUIDialog::DoModal();
}

bool CQnPipelineControlDlg::DoModeless(CWnd* pParent)
{
    if (!m_pPipelineProcessor) {
        AfxMessageBox("m_pPipelineProcessor == NULL");
        return false;
    }
    // An existing window is shown again instead of a second one being created.
    if (m_hWnd && ::IsWindow(m_hWnd)) {
        ShowWindow(SW_SHOW);
        return true;
    }
    return Create(static_cast<UINT>(IDD), pParent) != FALSE;
}

void CQnPipelineControlDlg::DisableCloseButton()
{
    if (!m_hWnd)
        return;
    // Greys only the system menu's Close item; OnCancel itself is unchanged.
    if (CMenu* sys = GetSystemMenu(FALSE))
        sys->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
}

void CQnPipelineControlDlg::OnCancel() { CCmdUIDialog::OnCancel(); }

// Empty, so pressing Enter does not end the dialog.
void CQnPipelineControlDlg::OnOK() {}

void CQnPipelineControlDlg::EnableControls(BOOL bEnable)
{
    if (m_hWnd)
        for (int id : kEditControls)
            if (CWnd* w = GetDlgItem(id))
                w->EnableWindow(bEnable);
    // Both the buttons and the menu are touched only once the window exists.
    if (CMenu* menu = m_hWnd ? GetMenu() : nullptr)
        for (UINT id : kEditMenuItems)
            menu->EnableMenuItem(id, MF_BYCOMMAND | (bEnable ? MF_ENABLED : MF_GRAYED));
}

BOOL CQnPipelineControlDlg::OnInitDialog()
{
    CCmdUIDialog::OnInitDialog();
    // The member controls are bound to their dialog items first, since the tree, list and buttons
    // are used below.
    m_btnUnload.SubclassDlgItem(IDC_UNLOAD, this);
    m_btnConfig.SubclassDlgItem(IDC_CONFIG, this);
    m_btnLoad.SubclassDlgItem(IDC_LOAD, this);
    m_btnScan.SubclassDlgItem(IDC_SCAN, this);
    m_btnInit.SubclassDlgItem(IDC_INIT, this);
    m_btnRemove.SubclassDlgItem(IDC_REMOVE, this);
    m_btnClear.SubclassDlgItem(IDC_CLEAR, this);
    m_btnAdd.SubclassDlgItem(IDC_ADD, this);
    m_list.SubclassDlgItem(IDC_LIST, this);
    m_tree.SubclassDlgItem(IDC_TREE, this);

    // One icon from the qncore resource module serves as both large and small icon.
    m_hIcon = ::LoadIcon(QnResourceModule("qncore"), MAKEINTRESOURCE(IDI_ICON));
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    m_toolTip.Create(this);
    m_toolTip.Activate(TRUE);
    // Each tip text is the resource string with the control's own id; a control not found is
    // skipped.
    for (int id : kTipControls)
        if (CWnd* w = GetDlgItem(id))
            m_toolTip.AddTool(w, static_cast<UINT>(id));

    // Image 0 marks library roots and image 1 processor classes, as RefreshIpDllTreeCtrl inserts
    // them.
    m_imageList.Create(IDB_TREE, 16, 1, RGB(255, 255, 255));
    m_tree.SetImageList(&m_imageList, TVSIL_NORMAL);

    const struct {
        CButton* button;
        UINT bitmap;
    } pictures[] = {{&m_btnAdd, IDB_ADD},     {&m_btnRemove, IDB_REMOVE}, {&m_btnInit, IDB_INIT},
                    {&m_btnClear, IDB_CLEAR}, {&m_btnLoad, IDB_LOAD},     {&m_btnScan, IDB_SCAN},
                    {&m_btnConfig, IDB_CONFIG}, {&m_btnUnload, IDB_UNLOAD}};
    // b indexes m_bitmaps in step with pictures, so each button has its own bitmap object, which
    // stays a member while the button shows it.
    int b = 0;
    for (const auto& p : pictures) {
        // The bitmaps of an earlier opening are still held: a bitmap object
        // takes a new picture only once it let go of its old one.
        m_bitmaps[b].DeleteObject();
        if (m_bitmaps[b].LoadBitmap(p.bitmap))
            p.button->SetBitmap(static_cast<HBITMAP>(m_bitmaps[b].GetSafeHandle()));
        ++b;
    }

    CRect r;
    GetWindowRect(&r);
    // Places the window at a fixed screen spot with its current size; LoadState may move it
    // afterwards.
    MoveWindow(175, 0, r.Width(), r.Height(), TRUE);
    RefreshAll();
    SetModeChecks();
    return TRUE;
}

BOOL CQnPipelineControlDlg::PreTranslateMessage(MSG* pMsg)
{
    // The tooltip sees mouse moves over child controls only when they are relayed here before
    // normal handling.
    if (m_toolTip.GetSafeHwnd())
        m_toolTip.RelayEvent(pMsg);
    return CCmdUIDialog::PreTranslateMessage(pMsg);
}

void CQnPipelineControlDlg::SetModeChecks()
{
    CMenu* menu = m_hWnd ? GetMenu() : nullptr;
    if (!menu)
        return;
    // Exactly one of the two mode items is checked; without a chain, single-thread is shown.
    const bool multi = m_pPipelineProcessor && m_pPipelineProcessor->IsRunningMultiThread();
    menu->CheckMenuItem(ID_PERVASIVE, MF_BYCOMMAND | (multi ? MF_CHECKED : MF_UNCHECKED));
    menu->CheckMenuItem(ID_SINGLE_THREAD, MF_BYCOMMAND | (multi ? MF_UNCHECKED : MF_CHECKED));
}

void CQnPipelineControlDlg::OnUpdateWhileStopped(CCmdUI* pCmdUI) { pCmdUI->Enable(!ChainRunning()); }

// Rebuilds the tree from scratch: one root per loaded library, with that library's class names as
// leaves. OnAddIpToPipelineButton and OnUnloadDll rely on these two levels.
void CQnPipelineControlDlg::RefreshIpDllTreeCtrl()
{
    if (!m_tree.GetSafeHwnd() || !m_pPipelineProcessor)
        return;
    CQnImageProcessorRoster* roster = m_pPipelineProcessor->ImageProcessorRoster();
    CStringArray dlls;
    roster->GetLoadedDllName(dlls);
    m_tree.DeleteAllItems();
    for (INT_PTR i = 0; i < dlls.GetSize(); ++i) {
        HTREEITEM root = m_tree.InsertItem(dlls[i], 0, 0);
        CStringArray classes;
        CString name = dlls[i];
        roster->GetIpNameByDllName(name, classes);
        for (INT_PTR j = 0; j < classes.GetSize(); ++j)
            m_tree.InsertItem(classes[j], 1, 1, root);
    }
}

void CQnPipelineControlDlg::RefreshPipelineListBox()
{
    if (!m_list.GetSafeHwnd() || !m_pPipelineProcessor)
        return;
    m_list.ResetContent();
    // Row i shows item i's name, which sets up the list-to-chain index match that every edit
    // keeps.
    for (int i = 0; i < m_pPipelineProcessor->Size(); ++i)
        m_list.AddString(m_pPipelineProcessor->ImageProcessor(i)->Name());
}

void CQnPipelineControlDlg::RefreshAll()
{
    RefreshIpDllTreeCtrl();
    RefreshPipelineListBox();
}

void CQnPipelineControlDlg::OnAddIpToPipelineButton()
{
    if (ChainRunning() || !m_pPipelineProcessor)
        return;
    HTREEITEM item = m_tree.GetSelectedItem();
    // A library root with classes is refused; only a leaf, a class name, goes on.
    if (!item || m_tree.ItemHasChildren(item))
        return;
    HTREEITEM parent = m_tree.GetParentItem(item);
    // A library with no classes has no children and no parent, so selecting it lands here and is
    // logged to stderr.
    if (!parent) {
        std::fputs("parent == NULL in CQnPipelineControlDlg::OnAddIpToPipelineButton()\n", stderr);
        return;
    }
    const CString key = m_tree.GetItemText(item);
    const CString dll = m_tree.GetItemText(parent);
    // The chain makes and initialises the item; on success the new row is appended and selected,
    // matching the item appended to the chain.
    if (m_pPipelineProcessor->AddImageProcessor(key, dll)) {
        const int at = m_list.AddString(key);
        m_list.SetCurSel(at);
    } else {
        MessageBoxPrintf("Fail to AddImageProcessor\n%s or %s does not exist", static_cast<LPCTSTR>(dll),
                         static_cast<LPCTSTR>(key));
    }
}

void CQnPipelineControlDlg::OnTreeDblClk(NMHDR*, LRESULT* pResult)
{
    // A double-click adds the selected leaf exactly as the Add button does.
    OnAddIpToPipelineButton();
    *pResult = 0;
}

// Keeps a selection after a row is gone: the row that moved into index, or the new last row when
// the last was removed. Example: three rows, index 2 removed, two remain, row 1 is selected.
void CQnPipelineControlDlg::SelectAfterRemoval(int index)
{
    const int count = m_list.GetCount();
    if (count <= 0)
        return;
    m_list.SetCurSel(index < count ? index : count - 1);
}

void CQnPipelineControlDlg::RemoveItemAt(int index)
{
    // The row and the chain item at the same index go together. With deleteLocal false, a
    // caller-made item leaves the chain but is not deleted.
    m_list.DeleteString(static_cast<UINT>(index));
    m_pPipelineProcessor->RemoveImageProcessor(index, false);
    SelectAfterRemoval(index);
}

void CQnPipelineControlDlg::OnInitItem()
{
    const int sel = m_list.GetCurSel();
    if (sel == LB_ERR || !m_pPipelineProcessor || ChainRunning())
        return;
    CQnImageProcessor* item = m_pPipelineProcessor->ImageProcessor(sel);
    // Init runs again on the selected item; success ends here, while failure reports it and
    // removes the item from list and chain.
    if (!item || item->Init())
        return;
    const CString name = item->Name();
    MessageBoxPrintf("Fail to init %s\n%s will be removed from pipeline", static_cast<LPCTSTR>(name),
                     static_cast<LPCTSTR>(name));
    RemoveItemAt(sel);
}

void CQnPipelineControlDlg::OnRemoveItem()
{
    const int sel = m_list.GetCurSel();
    if (sel == LB_ERR || !m_pPipelineProcessor || ChainRunning())
        return;
    RemoveItemAt(sel);
}

void CQnPipelineControlDlg::OnClearPipeline()
{
    if (!m_pPipelineProcessor || ChainRunning())
        return;
    // Items leave the chain without caller-made ones being deleted, then the list is emptied to
    // match.
    m_pPipelineProcessor->RemoveAll(false);
    m_list.ResetContent();
}

// As designed, the button carries no action.
void CQnPipelineControlDlg::OnConfigItem() {}

void CQnPipelineControlDlg::MovePipelineItemUp()
{
    const int sel = m_list.GetCurSel();
    // Nothing happens with no selection, on the top row, or with fewer than two rows.
    if (sel == LB_ERR || sel == 0 || m_list.GetCount() <= 1)
        return;
    CString text;
    // The row text moves by delete and reinsert one place up, then the chain swaps the same two
    // indexes. Example: selection 2 becomes row 1, and items 2 and 1 change places.
    m_list.GetText(sel, text);
    m_list.DeleteString(static_cast<UINT>(sel));
    m_list.InsertString(sel - 1, text);
    m_list.SetCurSel(sel - 1);
    m_pPipelineProcessor->SwapPipelineItem(sel, sel - 1);
}

void CQnPipelineControlDlg::MovePipelineItemDown()
{
    const int sel = m_list.GetCurSel();
    const int count = m_list.GetCount();
    // The bottom row cannot move down: with count 4, selection 3 is refused.
    if (sel == LB_ERR || count <= 1 || sel >= count - 1)
        return;
    CString text;
    m_list.GetText(sel, text);
    m_list.DeleteString(static_cast<UINT>(sel));
    m_list.InsertString(sel + 1, text);
    m_list.SetCurSel(sel + 1);
    m_pPipelineProcessor->SwapPipelineItem(sel, sel + 1);
}

void CQnPipelineControlDlg::OnHScroll(UINT nSBCode, UINT, CWnd* pScrollBar)
{
    // Only the IDC_MOVE scroll bar reorders, and only while the chain is stopped; its left arrow
    // moves the selected item up and its right arrow down, and other scroll codes do nothing.
    if (!pScrollBar || pScrollBar->GetDlgCtrlID() != IDC_MOVE || !m_pPipelineProcessor || ChainRunning())
        return;
    if (nSBCode == SB_LINELEFT)
        MovePipelineItemUp();
    else if (nSBCode == SB_LINERIGHT)
        MovePipelineItemDown();
}

void CQnPipelineControlDlg::OnLoadDll()
{
    if (!m_pPipelineProcessor)
        return;
    const CString path = FileSelectorDlg(1, "ImageProcessor DLL (*.so)|*.so|All Files (*.*)|*.*||", nullptr);
    // An empty path ends without loading anything.
    if (path.IsEmpty())
        return;
    m_pPipelineProcessor->ImageProcessorRoster()->LoadDll(path, true);
    // Both tree and list are rebuilt after the load.
    RefreshAll();
}

void CQnPipelineControlDlg::OnScanDll()
{
    // The tree is rebuilt only when ScanDll reports more than zero.
    if (m_pPipelineProcessor && m_pPipelineProcessor->ImageProcessorRoster()->ScanDll(nullptr) > 0)
        RefreshIpDllTreeCtrl();
}

void CQnPipelineControlDlg::AutoScanDlls(const char* folder)
{
    // Like OnScanDll but with a given folder; LoadState uses it with the start-up folder when no
    // usable state file is read.
    if (m_pPipelineProcessor && m_pPipelineProcessor->ImageProcessorRoster()->ScanDll(folder) > 0)
        RefreshIpDllTreeCtrl();
}

void CQnPipelineControlDlg::OnUnloadDll()
{
    if (!m_pPipelineProcessor || ChainRunning())
        return;
    HTREEITEM item = m_tree.GetSelectedItem();
    if (!item)
        return;
    const CString name = m_tree.GetItemText(item);
    // The built-in library is refused by its tree text before its tree level is checked.
    if (name == kBuildIn) {
        AfxMessageBox("Cannot unloads BuildInIpClass,\nbecause it's was compiled into the Exe");
        return;
    }
    // A leaf, a class name, is ignored; only a library root is unloaded.
    if (m_tree.GetParentItem(item))
        return;
    if (YesNoBoxPrintf("Unload %s\nAre you sure?", static_cast<LPCTSTR>(name)) != IDYES)
        return;
    // Exactly the items that library made go, whatever their names: an item
    // of another library with the same key stays, and none of this
    // library's items outlives it in the chain.
    for (int i = m_pPipelineProcessor->Size() - 1; i >= 0; --i)
        if (m_pPipelineProcessor->ImageProcessorLibrary(i) == name)
            m_pPipelineProcessor->RemoveImageProcessor(i, false);
    // The list is rebuilt before the library goes, so no row still names an item that library
    // made.
    RefreshPipelineListBox();
    // The root leaves the tree only when the roster unloads the library; otherwise it stays
    // listed, though its chain items are already gone.
    if (m_pPipelineProcessor->ImageProcessorRoster()->UnloadDll(name))
        m_tree.DeleteItem(item);
}

void CQnPipelineControlDlg::OnPervasive()
{
    // Nothing happens when already Pervasive. The checks change only when the chain accepts the
    // switch, which it refuses for fewer than two items or when the user declines.
    if (!m_pPipelineProcessor || ChainRunning() || m_pPipelineProcessor->IsRunningMultiThread())
        return;
    if (m_pPipelineProcessor->SetRunMutiThread(true))
        SetModeChecks();
}

void CQnPipelineControlDlg::OnSingleThread()
{
    if (!m_pPipelineProcessor || ChainRunning())
        return;
    // Switching off always returns false, so the result is not tested and the checks are set
    // anyway.
    m_pPipelineProcessor->SetRunMutiThread(false);
    SetModeChecks();
}

void CQnPipelineControlDlg::OnConfigQueue()
{
    if (m_pPipelineProcessor)
        m_pPipelineProcessor->ConfigMultiThreadQueue();
}

void CQnPipelineControlDlg::OnAbout()
{
    CMyAboutDlg about;
    about.SetApp(3);
    about.DoModal();
}

// The "Roi" items sit in a greyed popup and do nothing.
void CQnPipelineControlDlg::OnRoi() {}

void CQnPipelineControlDlg::OnSize(UINT nType, int cx, int cy)
{
    CCmdUIDialog::OnSize(nType, cx, cy);
    if (cx <= 0 || cy <= 0 || !m_list.GetSafeHwnd() || !m_tree.GetSafeHwnd())
        return;
    CRect list;
    m_list.GetWindowRect(&list);
    CRect me;
    GetWindowRect(&me);
    // The window is sized so its right edge sits 17 pixels past the list's right edge. Example:
    // window left 100 and list right 400 give width 317.
    const int width = list.right + 17 - me.left;
    if (width != me.Width()) {
        MoveWindow(me.left, me.top, width, me.Height(), TRUE);
        return; // the move sizes the controls again
    }
    for (CWnd* w : {static_cast<CWnd*>(&m_tree), static_cast<CWnd*>(&m_list)}) {
        CRect r;
        w->GetWindowRect(&r);
        ScreenToClient(&r);
        // Tree and list are stretched to 10 pixels above the client bottom, never below zero
        // height. Example: cy 400 and control top 30 give height 360.
        const int height = cy - 10 - r.top;
        w->MoveWindow(r.left, r.top, r.Width(), height > 0 ? height : 0, TRUE);
    }
}

void CQnPipelineControlDlg::SaveState(CArchive& ar)
{
    // Writes four ints (left, top, width, height), then the chain config; without a window all
    // four are 0. LoadState(CArchive&) reads in the same order.
    int left = 0, top = 0, width = 0, height = 0;
    if (m_hWnd && ::IsWindow(m_hWnd)) {
        // Restores a minimised or maximised window first, so the rectangle read is its normal one.
        ShowWindow(SW_SHOWNORMAL);
        CRect r;
        GetWindowRect(&r);
        left = r.left;
        top = r.top;
        width = r.Width();
        height = r.Height();
    }
    ar << left << top << width << height;
    m_pPipelineProcessor->SaveConfig(ar);
}

void CQnPipelineControlDlg::LoadState(CArchive& ar, CQnReceivedLibraries* received)
{
    int left = 0, top = 0, width = 0, height = 0;
    // The chain is loaded before the window moves; if LoadConfig throws, the window is not moved
    // and the exception goes to the caller.
    ar >> left >> top >> width >> height;
    m_pPipelineProcessor->LoadConfig(ar, received);
    // A place no screen has is not taken either: the window layer cannot put
    // the window there, and the sizing rule in OnSize, measuring from where
    // the window really is, then moved and grew it without end.
    const auto placeable = [](int v) { return v >= -kLargestPlace && v <= kLargestPlace; };
    if (m_hWnd && ::IsWindow(m_hWnd) && CQnCommonDlg::IsStoredSizeUsable(width, height) && placeable(left) &&
        placeable(top))
        MoveWindow(left, top, width, height, TRUE);
    RefreshAll();
    SetModeChecks();
}

bool CQnPipelineControlDlg::SaveState(const char* path)
{
    if (!m_pPipelineProcessor)
        return false;
    // Without a path, the file in the Windows directory is used.
    const CString target = path ? CString(path) : DefaultStateFile();
    // CArchiveFile writes beside the file and renames over it, so an
    // interrupted save never leaves a damaged state file.
    try {
        CArchiveFile file;
        if (!file.OpenArchive(target, CArchive::store))
            return false;
        // The version int comes first; LoadState(const char*) compares it with kStateVersion
        // before reading anything else.
        file.Archive() << kStateVersion;
        SaveState(file.Archive());
        file.Close();
    } catch (CException* e) {
        std::fprintf(stderr, "CQnPipelineControlDlg::SaveState %s: %s\n", static_cast<LPCTSTR>(target),
                     static_cast<LPCTSTR>(Reason(e)));
        // MFC exceptions caught by pointer are freed with Delete.
        e->Delete();
        return false;
    }
    return true;
}

bool CQnPipelineControlDlg::LoadState(const char* path)
{
    if (!m_pPipelineProcessor)
        return false;
    const CString source = path ? CString(path) : DefaultStateFile();
    CArchiveFile file;
    // A missing default file is not an error: the start-up folder is scanned for libraries and
    // true is returned. A missing named file returns false.
    if (!file.OpenArchive(source, CArchive::load)) {
        if (path)
            return false;
        AutoScanDlls(CDirectoryString("[currentdir]").m_strPath);
        RefreshIpDllTreeCtrl();
        return true;
    }
    try {
        int version = 0;
        file.Archive() >> version;
        // A file of another version is not read: the chain stays as it is, and the start-up folder
        // is scanned.
        if (version != kStateVersion) {
            AutoScanDlls(CDirectoryString("[currentdir]").m_strPath);
            RefreshIpDllTreeCtrl();
            return true;
        }
        // Any CException from reading, including the one LoadConfig raises when an item could not
        // be made, reaches the catch below, which empties the chain and rescans, so one missing
        // item leaves the chain empty.
        LoadState(file.Archive());
    } catch (CException* e) {
        std::fprintf(stderr, "CQnPipelineControlDlg::LoadState %s is damaged (%s); scanning the start-up folder\n",
                     static_cast<LPCTSTR>(source), static_cast<LPCTSTR>(Reason(e)));
        e->Delete();
        m_pPipelineProcessor->RemoveAll(false);
        AutoScanDlls(CDirectoryString("[currentdir]").m_strPath);
        RefreshAll();
    }
    return true;
}
