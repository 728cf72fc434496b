// CQnPipelineControlDlg: the editor of one image-processor chain
// (template 5016 "QnPipeline Control"): the tree of the chain's loaded
// processor libraries with their classes, the ordered list of the chain's
// items (processing runs top to bottom), and buttons to load, scan and
// unload libraries and to add, remove, initialise, move and clear items.
//
// State record (inside another archive): int32 left, top, width, height of
// the window, then the chain's record (CQnPipelineProcessor::SaveConfig).
// State file ("QnPipelineState.ini" in the Windows directory, or a given
// path): int32 version 303, then the state record.
//
// Threads: GUI thread only. Ownership: the chain is borrowed
// (SetPipelineProcessorPtr) and must outlive the dialog.
#pragma once

#include "CmdUIDialog.h"
#include "qnmfcgui.h"

class CQnPipelineProcessor;
class CQnReceivedLibraries;

class AFX_EXT_CLASS CQnPipelineControlDlg : public CCmdUIDialog {
public:
    enum {
        IDD = 5016,
        IDR_MENU = 5044,
        IDI_ICON = 5040,
        IDB_TREE = 142,
        IDC_TREE = 1032,
        IDC_ADD = 5038,
        IDC_LIST = 1002,
        IDC_REMOVE = 1022,
        IDC_INIT = 1023,
        IDC_CLEAR = 1024,
        IDC_CONFIG = 1025,
        IDC_MOVE = 1029,
        IDC_LOAD = 5039,
        IDC_SCAN = 5042,
        IDC_UNLOAD = 5043,
        IDC_CAPTION_ROSTER = 5050,
        IDC_CAPTION_PIPELINE = 5051,
        IDB_ADD = 5027,
        IDB_REMOVE = 5028,
        IDB_INIT = 5029,
        IDB_CLEAR = 5030,
        IDB_LOAD = 5031,
        IDB_SCAN = 5032,
        IDB_CONFIG = 5035,
        IDB_CAPTION_ROSTER = 5042,
        IDB_CAPTION_PIPELINE = 5043,
        IDB_UNLOAD = 5045,
        ID_ROI_SET = 32778,
        ID_ROI_RESET = 32779,
        ID_HELP_ABOUT = 32780,
        ID_PERVASIVE = 32781,
        ID_SINGLE_THREAD = 32782,
        ID_CONFIG_QUEUE = 32783,
    };
    static constexpr int kStateVersion = 303;

    explicit CQnPipelineControlDlg(CWnd* pParent = nullptr);
    ~CQnPipelineControlDlg() override;

    void SetPipelineProcessorPtr(CQnPipelineProcessor* pChain) { m_pPipelineProcessor = pChain; }

    // Without a chain: "m_pPipelineProcessor == NULL" and -1 / false.
    INT_PTR DoModal() override;
    bool DoModeless(CWnd* pParent);

    // Greys Close in the window's system menu: the window manager's close
    // then does nothing (Escape still cancels, as on the original).
    void DisableCloseButton();
    // The editing buttons, the move bar and the mode and Roi items of the
    // window's menu; the config button, the tree and the list stay enabled.
    // Without a window only the controls' part has nothing to do.
    void EnableControls(BOOL bEnable);

    // Null path: "QnPipelineState.ini" in the Windows directory. Saving
    // writes a temporary file beside it and renames it over the old one.
    bool SaveState(const char* path = nullptr);
    // A missing default file, another version, or a damaged or truncated
    // file (a line on standard error names it) scans the start-up
    // directory instead and leaves the chain empty or as it was.
    bool LoadState(const char* path = nullptr);
    // Without a window the rectangle is four zeros and nothing is shown; a
    // loaded rectangle without width or height is not applied.
    void SaveState(CArchive& ar);
    // With `received`, as CQnPipelineProcessor::LoadConfig.
    void LoadState(CArchive& ar, CQnReceivedLibraries* received = NULL);

    void AutoScanDlls(const char* folder);
    void RefreshIpDllTreeCtrl();
    void RefreshPipelineListBox();
    void RefreshAll();
    void MovePipelineItemUp();
    void MovePipelineItemDown();

    // The window's menu (template 5016's menu 5044, shown as its menu bar);
    // null without a window.
    CMenu* GetPipelineMenu() { return m_hWnd ? GetMenu() : nullptr; }

    static CString DefaultStateFile();

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnOK() override; // does nothing
    void OnCancel() override;
    void OnAddIpToPipelineButton();
    void OnTreeDblClk(NMHDR* pNMHDR, LRESULT* pResult);
    void OnInitItem();
    void OnRemoveItem();
    void OnClearPipeline();
    void OnConfigItem();
    void OnLoadDll();
    void OnScanDll();
    void OnUnloadDll();
    void OnPervasive();
    void OnSingleThread();
    void OnConfigQueue();
    void OnAbout();
    void OnRoi();
    void OnHScroll(UINT nSBCode, UINT nPos, CWnd* pScrollBar);
    void OnSize(UINT nType, int cx, int cy);
    void OnUpdateWhileStopped(CCmdUI* pCmdUI);
    DECLARE_MESSAGE_MAP()

private:
    bool ChainRunning() const;
    void SetModeChecks();
    void SelectAfterRemoval(int index);
    void RemoveItemAt(int index);

    CButton m_btnUnload, m_btnConfig, m_btnLoad, m_btnScan, m_btnInit, m_btnRemove, m_btnClear, m_btnAdd;
    CListBox m_list;
    CTreeCtrl m_tree;
    int m_nStateVersion;
    HICON m_hIcon = nullptr;
    CImageList m_imageList;
    CToolTipCtrl m_toolTip;
    CQnPipelineProcessor* m_pPipelineProcessor = nullptr;
    CBitmap m_bitmaps[10];
};
