/*
 * Defines the SDI test program's resources as static tables, registers them once, and implements
 * its document, two views, three frame classes that build on one another, and a splash window. A
 * document template pairs CSdiDoc with a frame class and CSdiView. CSdiBarFrame adds to
 * CSdiFrame's status bar a toolbar drawn from kImages and a dialog bar from kDialogs, and
 * CSdiSplitFrame adds a splitter holding both views. The frame's context menu appends an
 * owner-drawn item whose data value is what OnMeasureItem and OnDrawItem match. CSdiSplash keeps
 * its one live instance in a static pointer that the application's message filter reads.
 */
#include "sdi_app.h"

namespace {

// The IDR_SDI entry holds the document template's newline-separated fields. Each command entry
// gives the status-bar prompt before its first newline and the tool tip after it.
const QN_STRING kStrings[] = {
    {IDR_SDI, "SdiTest\n\nSdi\nSdi files (*.sdi)\n.sdi\nSdi.Document\nSdi Document"},
    {ID_SDI_MARK, "Mark the view\nMark"},
    {ID_SDI_CHECK, "Toggle the check\nCheck\nmore text"},
    {AFX_IDS_IDLEMESSAGE, "Ready"},
};

// Each QN_MF_POPUP entry starts a popup whose items run up to its QN_MF_END. ID_FILE_MRU_FILE1 is
// the slot the recent-file list fills.
const QN_MENUITEM kMenuItems[] = {
    {QN_MF_POPUP, 0, "&File"},
    {0, ID_FILE_NEW, "&New\tCtrl+N"},
    {0, ID_FILE_OPEN, "&Open...\tCtrl+O"},
    {0, ID_FILE_SAVE, "&Save\tCtrl+S"},
    {0, ID_FILE_SAVE_AS, "Save &As..."},
    {0, ID_FILE_PRINT, "&Print..."},
    {QN_MF_SEPARATOR, 0, nullptr},
    {0, ID_FILE_MRU_FILE1, "Recent File"},
    {QN_MF_SEPARATOR, 0, nullptr},
    {0, ID_APP_EXIT, "E&xit"},
    {QN_MF_END, 0, nullptr},
    {QN_MF_POPUP, 0, "&View"},
    {0, ID_VIEW_STATUS_BAR, "&Status Bar"},
    {0, ID_SDI_MARK, "&Mark\tCtrl+M"},
    {0, ID_SDI_DLGBAR, "&Dialog Bar"},
    {QN_MF_END, 0, nullptr},
};
// This is popup 0 of IDR_SDI_CONTEXT, which OnContextMenu loads and extends. No message map in
// this file handles ID_SDI_NOHANDLER.
const QN_MENUITEM kContextItems[] = {
    {QN_MF_POPUP, 0, "Context"},
    {0, ID_SDI_MARK, "Mark"},
    {0, ID_SDI_FRAME_CMD, "Frame command"},
    {0, ID_SDI_NOHANDLER, "Nobody handles this"},
    {QN_MF_END, 0, nullptr},
};
const QN_MENU kMenus[] = {
    {IDR_SDI, kMenuItems, QN_COUNTOF(kMenuItems)},
    {IDR_SDI_CONTEXT, kContextItems, QN_COUNTOF(kContextItems)},
};

// Ctrl+D sends ID_SDI_DISABLED, whose update handler in CSdiFrame disables it. F6 and Shift+F6
// step between panes.
const QN_ACCEL_ENTRY kAccelEntries[] = {
    {FVIRTKEY | FCONTROL, 'M', ID_SDI_MARK},
    {FVIRTKEY | FALT, VK_BACK, ID_SDI_FRAME_CMD},
    {FVIRTKEY | FCONTROL, 'D', ID_SDI_DISABLED},
    {FVIRTKEY, VK_F6, ID_NEXT_PANE},
    {FVIRTKEY | FSHIFT, VK_F6, ID_PREV_PANE},
};
const QN_ACCEL kAccels[] = {{IDR_SDI, kAccelEntries, QN_COUNTOF(kAccelEntries)}};

// ID_SEPARATOR takes no picture, so the five other buttons take the strip's five 16-pixel pictures
// in order, and ID_SDI_CHECK gets the last one.
const UINT kToolbarIds[] = {ID_FILE_NEW, ID_FILE_SAVE, ID_SEPARATOR, ID_SDI_MARK, ID_SDI_NOHANDLER, ID_SDI_CHECK};
// The buttons are 16 by 15 pixels, which matches the height of the IDR_SDI strip in kImages.
const QN_TOOLBAR kToolbars[] = {{IDR_SDI, 16, 15, kToolbarIds, QN_COUNTOF(kToolbarIds), IDR_SDI}};

// Five pictures: a coloured square each on the classic button grey.
void DrawToolbarStrip(DWORD* px, int w, int h)
{
    static const DWORD colours[] = {0x00FFFFFF, 0x000000FF, 0x0000A000, 0x00A00000, 0x00000000};
    // Picture i covers x from 16*i to 16*i+15, and its square is x%16 in 3..12 with y in 3..11. So
    // x = 20, y = 5 lies in picture 1's square and takes colours[1], while rows 12 to 14 stay grey
    // everywhere.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[y * w + x] = (x % 16 >= 3 && x % 16 < 13 && y >= 3 && y < 12) ? colours[(x / 16) % 5] : 0x00C0C0C0;
}
// The splash picture: a dark blue field with a light frame.
void DrawSplash(DWORD* px, int w, int h)
{
    // A pixel within 4 of any edge takes the frame colour. In the 240 by 120 splash, x = 3 or x =
    // 236 is frame, and x = 4..235 with y = 4..115 is field.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[y * w + x] = (x < 4 || y < 4 || x >= w - 4 || y >= h - 4) ? 0x00E0E0E0 : 0x00203060;
}
// Make sizes the splash window from the loaded IDB_SDI_SPLASH bitmap, so the 240 by 120 given here
// sets that window's size.
const QN_IMAGE kImages[] = {
    {QN_RT_BITMAP, IDR_SDI, nullptr, 0, 16 * 5, 15, DrawToolbarStrip, 0, 0},
    {QN_RT_BITMAP, IDB_SDI_SPLASH, nullptr, 0, 240, 120, DrawSplash, 0, 0},
};

// The controls start every 44 units (4, 48, 92, 136, 180), and each button is 40 wide. Go and
// Check carry command IDs that CSdiFrame's map handles.
const QN_DLGITEM kBarItems[] = {
    {"Button", "Go", ID_SDI_FRAME_CMD, 4, 4, 40, 14, BS_PUSHBUTTON | WS_TABSTOP, nullptr},
    {"Button", "None", ID_SDI_NOHANDLER, 48, 4, 40, 14, BS_PUSHBUTTON | WS_TABSTOP, nullptr},
    {"Button", "Auto", IDC_SDI_AUTOCHECK, 92, 4, 40, 14, BS_AUTOCHECKBOX | WS_TABSTOP, nullptr},
    {"Button", "Check", ID_SDI_CHECK, 136, 4, 40, 14, BS_AUTOCHECKBOX | BS_PUSHLIKE | WS_TABSTOP, nullptr},
    {"Edit", "", IDC_SDI_EDIT, 180, 4, 60, 14, ES_AUTOHSCROLL | WS_TABSTOP, nullptr},
};
// This is the dialog bar's template, 250 by 22, holding the five controls of kBarItems.
const QN_DLGTEMPLATE kDialogs[] = {
    {IDD_SDI_BAR, "", WS_CHILD, 0, 0, 250, 22, "MS Sans Serif", 8, 0, kBarItems, QN_COUNTOF(kBarItems)},
};

// Ties each table to its count. SdiRegisterResources hands this to the layer.
const QN_RESOURCES kResources = {"sdi_test", kDialogs, QN_COUNTOF(kDialogs), kMenus, QN_COUNTOF(kMenus),
                                 kAccels, QN_COUNTOF(kAccels), kStrings, QN_COUNTOF(kStrings),
                                 kToolbars, QN_COUNTOF(kToolbars), kImages, QN_COUNTOF(kImages)};

} // namespace

void SdiRegisterResources()
{
    // The registration is a function-local static, so it is constructed on the first call only and
    // later calls add nothing.
    static QnResourceRegistration registration(kResources);
}

IMPLEMENT_DYNCREATE(CSdiDoc, CDocument)

void CSdiDoc::Serialize(CArchive& ar)
{
    // Fields are written and read in the same order, count then name. Changing one side alone
    // breaks loading of files saved earlier.
    if (ar.IsStoring()) {
        ar << m_nCount << m_strName;
    } else {
        ar >> m_nCount >> m_strName;
    }
}

void CSdiDoc::DeleteContents()
{
    // m_nDeletes counts every clearing, so a test can see when the framework reset the document.
    // The count and name go back to their initial values.
    ++m_nDeletes;
    m_nCount = 0;
    m_strName.Empty();
}

IMPLEMENT_DYNCREATE(CSdiView, CScrollView)

BEGIN_MESSAGE_MAP(CSdiView, CScrollView)
ON_COMMAND(ID_SDI_MARK, OnMark)
END_MESSAGE_MAP()

void CSdiView::OnInitialUpdate()
{
    // Sizes are set before the base call, which runs OnUpdate and so raises m_nUpdates. The
    // logical area is 2000 by 1500, with 200 by 150 per page and 20 by 15 per line scroll.
    SetScrollSizes(MM_TEXT, CSize(2000, 1500), CSize(200, 150), CSize(20, 15));
    CScrollView::OnInitialUpdate();
}

void CSdiView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint)
{
    ++m_nUpdates;
    CScrollView::OnUpdate(pSender, lHint, pHint);
}

void CSdiView::OnDraw(CDC* pDC)
{
    auto* doc = static_cast<CSdiDoc*>(GetDocument());
    pDC->Rectangle(10, 10, 200, 120);
    CString text;
    // Without a document the text is ": 0"; a document named Notes with count 3 shows "Notes: 3".
    text.Format("%s: %u", doc ? static_cast<LPCTSTR>(doc->m_strName) : "", doc ? static_cast<unsigned>(doc->m_nCount) : 0u);
    pDC->TextOut(20, 20, text);
}

IMPLEMENT_DYNCREATE(CSdiOtherView, CView)

BEGIN_MESSAGE_MAP(CSdiOtherView, CView)
ON_COMMAND(ID_SDI_MARK, OnMark)
END_MESSAGE_MAP()

void CSdiOtherView::OnDraw(CDC* pDC)
{
    // Draws a fixed ellipse and reads no document. This view still counts ID_SDI_MARK when it is
    // the active view.
    pDC->Ellipse(10, 10, 100, 60);
}

IMPLEMENT_DYNCREATE(CSdiFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CSdiFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_DROPFILES()
ON_WM_CONTEXTMENU()
ON_WM_MEASUREITEM()
ON_WM_DRAWITEM()
ON_WM_MENUCHAR()
ON_COMMAND(ID_SDI_FRAME_CMD, OnFrameCmd)
ON_COMMAND(ID_SDI_DISABLED, OnDisabledCmd)
ON_UPDATE_COMMAND_UI(ID_SDI_DISABLED, OnUpdateDisabled)
ON_COMMAND(ID_SDI_CHECK, OnCheckCmd)
ON_UPDATE_COMMAND_UI(ID_SDI_CHECK, OnUpdateCheck)
END_MESSAGE_MAP()

int CSdiFrame::OnCreate(LPCREATESTRUCT lpcs)
{
    // A failed base creation returns -1, so the window is destroyed before any bar is built.
    if (CFrameWnd::OnCreate(lpcs) == -1)
        return -1;
    // The first pane holds message text; the other three show key states.
    static const UINT indicators[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};
    if (!m_wndStatusBar.Create(this) || !m_wndStatusBar.SetIndicators(indicators, QN_COUNTOF(indicators)))
        return -1;
    SetMessageText("Ready");
    // Without this call the frame gets no WM_DROPFILES.
    DragAcceptFiles(TRUE);
    return 0;
}

void CSdiFrame::OnDropFiles(HDROP hDrop)
{
    // Index 0xFFFFFFFF asks DragQueryFile for the number of files rather than a name.
    const UINT n = DragQueryFile(hDrop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < n; ++i) {
        // The buffer is zeroed for each file, and longer paths are cut to MAX_PATH - 1 characters.
        char path[MAX_PATH] = {};
        DragQueryFile(hDrop, i, path, MAX_PATH);
        m_dropped.emplace_back(path);
    }
    // Frees the drop handle, so it must come after the last DragQueryFile.
    DragFinish(hDrop);
}

void CSdiFrame::OnContextMenu(CWnd*, CPoint pos)
{
    CMenu menu;
    if (!menu.LoadMenu(IDR_SDI_CONTEXT))
        return;
    CMenu* popup = menu.GetSubMenu(0);
    // With MF_OWNERDRAW the last argument is item data, not text. 0x5A here is the value that
    // OnMeasureItem and OnDrawItem test for.
    popup->AppendMenu(MF_OWNERDRAW, ID_SDI_OWNERDRAWN, reinterpret_cast<LPCTSTR>(static_cast<ULONG_PTR>(0x5A)));
    // The frame is the owner, so the measure, draw and chosen-command messages come back to it.
    // The CMenu destroys the loaded menu when it leaves scope.
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, pos.x, pos.y, this);
}

void CSdiFrame::OnMeasureItem(int, LPMEASUREITEMSTRUCT lpmis)
{
    // Only menu items with data 0x5A or 0x5C are sized; any other item keeps the size it came
    // with.
    if (lpmis->CtlType == ODT_MENU && lpmis->itemData == 0x5A) {
        lpmis->itemWidth = 48;
        lpmis->itemHeight = 16;
    } else if (lpmis->CtlType == ODT_MENU && lpmis->itemData == 0x5C) {
        lpmis->itemWidth = 90;
        lpmis->itemHeight = 18;
    }
}

void CSdiFrame::OnDrawItem(int, LPDRAWITEMSTRUCT lpdis)
{
    if (lpdis->CtlType != ODT_MENU)
        return;
    CDC* dc = CDC::FromHandle(lpdis->hDC);
    if (lpdis->itemData == 0x5C) {
        // Text as a menu's owner draws it: the GUI font, black on white.
        dc->FillSolidRect(&lpdis->rcItem, RGB(255, 255, 255));
        // The old font is put back before returning, so the menu's DC leaves with the font it had.
        HGDIOBJ old = dc->SelectObject(GetStockObject(DEFAULT_GUI_FONT));
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(RGB(0, 0, 0));
        dc->TextOut(lpdis->rcItem.left + 2, lpdis->rcItem.top + 2, "Wave Rows", 9);
        dc->SelectObject(old);
        return;
    }
    if (lpdis->itemData != 0x5A)
        return;
    // m_nDrawn counts draws of the 0x5A item only.
    ++m_nDrawn;
    dc->FillSolidRect(&lpdis->rcItem, RGB(0, 0, 255));
}

LRESULT CSdiFrame::OnMenuChar(UINT nChar, UINT nFlags, CMenu* pMenu)
{
    // Counted on every call, whatever the key.
    ++m_nMenuChars;
    // Lower-case z only. A popup of 4 items returns index 3 with MNC_EXECUTE, so its last item
    // runs. A null or empty menu falls through to the base.
    if (nChar == 'z' && pMenu && pMenu->GetMenuItemCount() > 0)
        return MAKELRESULT(pMenu->GetMenuItemCount() - 1, MNC_EXECUTE);
    return CFrameWnd::OnMenuChar(nChar, nFlags, pMenu);
}

IMPLEMENT_DYNCREATE(CSdiBarFrame, CSdiFrame)

BEGIN_MESSAGE_MAP(CSdiBarFrame, CSdiFrame)
ON_WM_CREATE()
ON_UPDATE_COMMAND_UI(ID_SDI_DLGBAR, OnUpdateControlBarMenu)
ON_COMMAND_EX(ID_SDI_DLGBAR, OnBarCheck)
END_MESSAGE_MAP()

int CSdiBarFrame::OnCreate(LPCREATESTRUCT lpcs)
{
    // CSdiFrame builds the status bar first, and the toolbar and dialog bar are added after it.
    if (CSdiFrame::OnCreate(lpcs) == -1)
        return -1;
    // CBRS_FLYBY shows a button's prompt string in the status bar while the pointer rests on it.
    // LoadToolBar takes the buttons from kToolbars and the pictures from the IDR_SDI strip.
    if (!m_wndToolBar.CreateEx(this, TBSTYLE_FLAT,
                               WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER | CBRS_TOOLTIPS | CBRS_FLYBY) ||
        !m_wndToolBar.LoadToolBar(IDR_SDI))
        return -1;
    // The bar's ID is ID_SDI_DLGBAR, the same as the View item. That is how OnBarCheck and
    // OnUpdateControlBarMenu find the bar to toggle and check.
    if (!m_wndDlgBar.Create(this, IDD_SDI_BAR, CBRS_BOTTOM | CBRS_TOOLTIPS, ID_SDI_DLGBAR))
        return -1;
    // Both the bar and the frame are enabled for docking before DockControlBar. The dialog bar is
    // not made dockable.
    m_wndToolBar.EnableDocking(CBRS_ALIGN_ANY);
    EnableDocking(CBRS_ALIGN_ANY);
    DockControlBar(&m_wndToolBar);
    return 0;
}

IMPLEMENT_DYNCREATE(CSdiSplitFrame, CSdiBarFrame)

BOOL CSdiSplitFrame::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext)
{
    // One row and two columns. A FALSE return fails frame creation.
    if (!m_wndSplitter.CreateStatic(this, 1, 2))
        return FALSE;
    // Column 0 starts 200 pixels wide, with 50 as its minimum.
    m_wndSplitter.SetColumnInfo(0, 200, 50);
    // Both panes are created here rather than by the base. If the left view fails, the right one
    // is not tried.
    return m_wndSplitter.CreateView(0, 0, RUNTIME_CLASS(CSdiView), CSize(200, 100), pContext) &&
           m_wndSplitter.CreateView(0, 1, RUNTIME_CLASS(CSdiOtherView), CSize(100, 100), pContext);
}

// Off until AllowSplash(true), so OpenSplash does nothing by default.
bool CSdiSplash::s_bEnabled = false;
// The one live splash, or nullptr. Current and SplashFilterMessage read it.
CSdiSplash* CSdiSplash::s_pSplash = nullptr;

BEGIN_MESSAGE_MAP(CSdiSplash, CWnd)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_TIMER()
END_MESSAGE_MAP()

CSdiSplash::~CSdiSplash()
{
    // Clears the pointer only while it still names this object.
    if (s_pSplash == this)
        s_pSplash = nullptr;
}

void CSdiSplash::OpenSplash(CWnd* pParentWnd)
{
    // At most one splash exists at a time.
    if (!s_bEnabled || s_pSplash)
        return;
    s_pSplash = new CSdiSplash;
    // On failure, delete runs the destructor, which resets s_pSplash to nullptr. On success,
    // UpdateWindow paints at once rather than waiting for the loop.
    if (!s_pSplash->Make(pParentWnd))
        delete s_pSplash;
    else
        s_pSplash->UpdateWindow();
}

BOOL CSdiSplash::Make(CWnd* pParentWnd)
{
    // The window takes the width and height of this bitmap.
    if (!m_bitmap.LoadBitmap(IDB_SDI_SPLASH))
        return FALSE;
    BITMAP bm{};
    m_bitmap.GetBitmap(&bm);
    return CreateEx(0, nullptr, nullptr, WS_POPUP | WS_VISIBLE, 0, 0, bm.bmWidth, bm.bmHeight,
                    pParentWnd ? pParentWnd->GetSafeHwnd() : nullptr, nullptr);
}

int CSdiSplash::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CWnd::OnCreate(lpcs) == -1)
        return -1;
    CenterWindow();
    // Timer 1 ends the splash after 1500 ms.
    SetTimer(1, 1500, nullptr);
    return 0;
}

void CSdiSplash::OnPaint()
{
    CPaintDC dc(this);
    CDC mem;
    if (!mem.CreateCompatibleDC(&dc))
        return;
    BITMAP bm{};
    m_bitmap.GetBitmap(&bm);
    // The bitmap is selected only for the copy and the old one is put back, so m_bitmap is not
    // left in a DC.
    CBitmap* old = mem.SelectObject(&m_bitmap);
    dc.BitBlt(0, 0, bm.bmWidth, bm.bmHeight, &mem, 0, 0, SRCCOPY);
    mem.SelectObject(old);
}

void CSdiSplash::OnTimer(UINT_PTR)
{
    // Any timer ID closes the splash; only timer 1 is ever set.
    HideSplash();
}

void CSdiSplash::HideSplash()
{
    // DestroyWindow ends in PostNcDestroy deleting this object, so everything after it uses only
    // the local main pointer.
    CWnd* main = AfxGetMainWnd();
    DestroyWindow();
    if (main)
        main->UpdateWindow();
}

BOOL CSdiSplash::SplashFilterMessage(MSG* pMsg)
{
    // With no splash, every message goes on to normal handling.
    if (!s_pSplash)
        return FALSE;
    switch (pMsg->message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
        // A key press or any mouse button down, client or non-client, closes the splash. TRUE
        // makes PreTranslateMessage drop that input.
        s_pSplash->HideSplash();
        return TRUE;
    default:
        return FALSE;
    }
}
