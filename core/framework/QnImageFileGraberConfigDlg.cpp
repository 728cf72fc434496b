/*
 * Modal dialog that edits a file grabber's settings. The caller points it at a file list and sets
 * its public fields before DoModal. DoDataExchange moves the check boxes and the resize size
 * between members and controls, and limits width and height to kMinSize..kMaxSize. The list box is
 * filled from the caller's list at init and written back on both OK and Cancel, so changes made
 * with Add, drag and drop, Delete and Clear survive either way. The crop rectangle is edited in a
 * separate rectangle dialog.
 */
#include "QnImageFileGraberConfigDlg.h"

#include "RectSettingDlg.h"
#include "qnbase.h"

#include <algorithm>
#include <cstdio>

namespace {

// Space kept between the list box and the right and bottom edges.
constexpr int kListMargin = 10;

// The first entry offers every file the grabbers read (qnbase's CDib::Load
// tells BMP from JPEG by content; a folder of mixed pictures shows whole).
const char kAddFilter[] = "Image files (*.bmp;*.dib;*.jpg;*.jpeg;*.jpe;*.jfif)|*.bmp;*.dib;*.jpg;*.jpeg;*.jpe;*.jfif|"
                          "Bmp file (*.bmp)|*.bmp|Jpeg file (*.jpg)|*.jpg|All Files (*.*)|*.*||";

} // namespace

BEGIN_MESSAGE_MAP(CQnImageFileGraberConfigDlg, CDialog)
ON_COMMAND(CQnImageFileGraberConfigDlg::IDC_ADD, OnAdd)
ON_COMMAND(CQnImageFileGraberConfigDlg::IDC_DELETE, OnDelete)
ON_COMMAND(CQnImageFileGraberConfigDlg::IDC_CLEAR, OnClear)
ON_COMMAND(CQnImageFileGraberConfigDlg::IDC_CROP, OnCrop)
ON_COMMAND(CQnImageFileGraberConfigDlg::IDC_DONE, OnDone)
ON_WM_DROPFILES()
ON_WM_SIZE()
END_MESSAGE_MAP()

CQnImageFileGraberConfigDlg::CQnImageFileGraberConfigDlg(CWnd* pParent)
    : CDialog(IDD, pParent), m_bConvertTo24(FALSE), m_bLoop(FALSE), m_bResize(FALSE), m_nWidth(256),
      m_nHeight(128), m_bRandom(FALSE), m_pFileNameList(NULL), m_rectCrop(0, 0, 0, 0)
{
}

// The dialog does not own the list, so it must outlive the dialog. With NULL, the dialog neither
// fills nor writes back a list.
void CQnImageFileGraberConfigDlg::SetFileNameList(CStringArray* list) { m_pFileNameList = list; }

// Returned by reference so the caller can both seed and read the crop rectangle.
CRect& CQnImageFileGraberConfigDlg::GetCropRect() { return m_rectCrop; }

void CQnImageFileGraberConfigDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_FILE_LIST, m_ctlFileList);
    DDX_Check(pDX, IDC_CONVERT_24, m_bConvertTo24);
    DDX_Check(pDX, IDC_LOOP, m_bLoop);
    DDX_Check(pDX, IDC_RESIZE, m_bResize);
    // A width or height below 1 cannot make an image.
    DDX_Text(pDX, IDC_RESIZE_WIDTH, m_nWidth);
    // The range is checked only when saving; a value outside it stops the exchange, and
    // CDialog::OnOK then keeps the dialog open.
    DDV_MinMaxInt(pDX, m_nWidth, kMinSize, kMaxSize);
    DDX_Text(pDX, IDC_RESIZE_HEIGHT, m_nHeight);
    DDV_MinMaxInt(pDX, m_nHeight, kMinSize, kMaxSize);
    DDX_Check(pDX, IDC_RANDOM, m_bRandom);
}

BOOL CQnImageFileGraberConfigDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (m_pFileNameList != NULL)
        for (INT_PTR i = 0; i < m_pFileNameList->GetSize(); ++i)
            m_ctlFileList.AddString(m_pFileNameList->GetAt(i));
    // Enables WM_DROPFILES so that OnDropFiles receives files dragged onto the dialog.
    DragAcceptFiles(TRUE);
    return TRUE;
}

void CQnImageFileGraberConfigDlg::CopyListBack()
{
    // Guards against a missing list and against a list box whose window is not there to read.
    if (m_pFileNameList == NULL || m_ctlFileList.GetSafeHwnd() == NULL)
        return;
    m_pFileNameList->RemoveAll();
    for (int i = 0; i < m_ctlFileList.GetCount(); ++i) {
        CString entry;
        m_ctlFileList.GetText(i, entry);
        m_pFileNameList->Add(entry);
    }
}

void CQnImageFileGraberConfigDlg::OnOK()
{
    // The list is copied first; the base OnOK then validates the fields and ends the dialog.
    CopyListBack();
    CDialog::OnOK();
}

void CQnImageFileGraberConfigDlg::OnCancel()
{
    // Cancel keeps the list edits too, but CDialog::OnCancel does not run UpdateData, so the check
    // boxes and sizes keep their earlier values.
    CopyListBack();
    CDialog::OnCancel();
}

void CQnImageFileGraberConfigDlg::OnDone() { OnOK(); }

void CQnImageFileGraberConfigDlg::AddFile(const char* path)
{
    m_ctlFileList.AddString(path);
}

void CQnImageFileGraberConfigDlg::OnAdd()
{
    // OFN_ALLOWMULTISELECT lets several files come back, and GetNextPathName walks through them as
    // full paths.
    CFileDialog chooser(TRUE, NULL, NULL, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT, kAddFilter,
                        this);
    if (chooser.DoModal() != IDOK)
        return;
    for (POSITION pos = chooser.GetStartPosition(); pos != NULL;)
        AddFile(chooser.GetNextPathName(pos));
}

void CQnImageFileGraberConfigDlg::OnDropFiles(HDROP hDropInfo)
{
    // Index 0xFFFFFFFF makes DragQueryFile return the number of dropped files instead of a name.
    const UINT count = DragQueryFile(hDropInfo, 0xFFFFFFFF, NULL, 0);
    for (UINT i = 0; i < count; ++i) {
        char path[4096] = {};
        DragQueryFile(hDropInfo, i, path, sizeof(path));
        // Each dropped file is test-loaded, so only files that CDib can read enter the list; the
        // Add button makes no such check.
        CDib probe;
        if (probe.Load(path))
            AddFile(path);
        else
            fprintf(stderr, "CQnImageFileGraberConfigDlg::OnDropFiles() -> file %s is not supported\n", path);
    }
    // Releases the drop handle; this is done once per WM_DROPFILES, after all names are read.
    DragFinish(hDropInfo);
}

void CQnImageFileGraberConfigDlg::OnDelete()
{
    const int selected = m_ctlFileList.GetCurSel();
    if (selected == LB_ERR)
        return;
    m_ctlFileList.DeleteString(selected);
    const int count = m_ctlFileList.GetCount();
    // Keeps a selection after a delete: the same position, or the new last item if the last one
    // went. Deleting index 4 of 5 items leaves a count of 4, so index 3 is selected.
    if (count > 0)
        m_ctlFileList.SetCurSel(selected < count ? selected : count - 1);
}

void CQnImageFileGraberConfigDlg::OnClear() { m_ctlFileList.ResetContent(); }

void CQnImageFileGraberConfigDlg::OnCrop()
{
    CRectSettingDlg dlg(this);
    // The empty default rectangle is not passed, so the rectangle dialog starts from its own
    // values.
    if (!m_rectCrop.IsRectEmpty())
        dlg.SetRect(m_rectCrop);
    if (dlg.DoModal() == IDOK)
        dlg.GetRect(m_rectCrop);
}

void CQnImageFileGraberConfigDlg::OnSize(UINT nType, int cx, int cy)
{
    CDialog::OnSize(nType, cx, cy);
    // WM_SIZE can arrive before DoDataExchange has attached the list box.
    if (m_ctlFileList.GetSafeHwnd() == NULL)
        return;
    CRect box;
    m_ctlFileList.GetWindowRect(&box);
    ScreenToClient(&box);
    // Stretches the list to the right and bottom edges minus the margin, with a floor of 0. With
    // cx 400 and left 20, the width is 370.
    m_ctlFileList.MoveWindow(box.left, box.top, std::max(0, cx - kListMargin - box.left),
                             std::max(0, cy - kListMargin - box.top));
}
