/*
 * Edits a nine-cell integer mask with a divisor and a strength, and keeps a named stock of masks
 * that is shown in a list box. The stock goes through CMaskFile to chosen files, to the owner's
 * config archive, and to a stock file in the Windows directory when the dialog is destroyed. The
 * owner polls GetCurMaskData, which reads the cells only after Apply or OK has set the change
 * flag, and pushes values in with SetCurMaskData.
 */
#include "MaskEditDlg.h"
#include "ArchiveFile.h"
#include "FileSelectorDlg.h"
#include "QnCommonDlgIds.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Description and pattern pairs separated by '|' and closed by "||", in the form MFC file dialogs
// take.
const char kMaskFilter[] = "Mask File (*.mask)|*.mask|All Files (*.*)|*.*||";
const char kStockFile[] = "stockmask.ini";
constexpr int kMaxNameChars = 254;

// The stock goes where the settings live, never into whatever folder the
// program was started from.
CString StockFilePath()
{
    char dir[MAX_PATH] = {};
    // GetWindowsDirectory gives 0 on failure and the needed size when the buffer is too small; in
    // both cases the bare file name is used instead.
    const UINT n = ::GetWindowsDirectory(dir, sizeof dir);
    if (n == 0 || n >= sizeof dir)
        return kStockFile;
    CString path(dir);
    path += "/";
    path += kStockFile;
    return path;
}

CString Reason(CException* e)
{
    char text[512] = {};
    // Falls back to a fixed text when the exception carries no message.
    if (!e->GetErrorMessage(text, sizeof text))
        std::snprintf(text, sizeof text, "unreadable data");
    return text;
}

} // namespace

BEGIN_MESSAGE_MAP(CMaskEditDlg, CQnCommonDlg)
ON_COMMAND(IDC_ME_LOAD, OnLoad)
ON_COMMAND(IDC_ME_SAVE, OnSave)
ON_COMMAND(IDC_ME_CLEAR, OnClear)
ON_COMMAND(IDC_ME_APPLY, OnApply)
ON_COMMAND(IDC_ME_TO_STOCK, OnAddToStock)
ON_COMMAND(IDC_ME_FROM_STOCK, OnSetFromStock)
END_MESSAGE_MAP()

CMaskEditDlg::CMaskEditDlg(CWnd* pParent) : CQnCommonDlg(IDD_MASK_EDIT, pParent) {}

CMaskEditDlg::~CMaskEditDlg()
{
    // Runs on every destruction. WriteStockFile catches archive exceptions, so none of them leaves
    // the destructor.
    WriteStockFile();
}

void CMaskEditDlg::WriteStockFile() const
{
    try {
        CArchiveFile file;
        if (!file.OpenArchive(StockFilePath(), CArchive::store))
            return;
        // Once the window is gone, StrengthOfEdit gives 0, so a stock written from the destructor
        // after that carries strength 0.
        CMaskFile::Write(file.Archive(), StrengthOfEdit(), m_stock);
        file.Close();
    } catch (CException* e) {
        std::fprintf(stderr, "CMaskEditDlg: cannot write %s: %s\n", static_cast<LPCTSTR>(StockFilePath()), static_cast<LPCTSTR>(Reason(e)));
        e->Delete();
    }
}

void CMaskEditDlg::DoDataExchange(CDataExchange* pDX)
{
    CQnCommonDlg::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_ME_NAME, m_editName);
    // The cell ids must be consecutive from IDC_ME_CELL0, because each cell is reached as
    // IDC_ME_CELL0 + i.
    for (int i = 0; i < 9; ++i)
        DDX_Control(pDX, IDC_ME_CELL0 + i, m_editCell[i]);
    DDX_Control(pDX, IDC_ME_DIVISOR, m_editDivisor);
    DDX_Control(pDX, IDC_ME_STOCK, m_listStock);
}

int CMaskEditDlg::ReadCell(int nID) const
{
    // Ten bytes hold at most nine characters. strtol stops at the first non-digit and gives 0 for
    // empty text, so "12x" reads as 12 and "" reads as 0.
    char text[10] = {};
    GetDlgItemText(nID, text, sizeof text);
    return static_cast<int>(std::strtol(text, nullptr, 10));
}

void CMaskEditDlg::WriteCell(int nID, int value)
{
    CString text;
    text.Format("%d", value);
    SetDlgItemText(nID, text);
}

int CMaskEditDlg::StrengthOfEdit() const
{
    if (!HasWindow())
        return 0;
    // Read as signed, so a negative strength survives; text that cannot be parsed gives 0.
    return static_cast<int>(GetDlgItemInt(IDC_ME_STRENGTH, nullptr, TRUE));
}

BOOL CMaskEditDlg::OnInitDialog()
{
    CQnCommonDlg::OnInitDialog();
    for (int i = 0; i < m_stock.GetSize(); ++i)
        m_listStock.AddString(m_stock.GetAt(i).name);
    // As designed: a stock loaded before the window existed goes here.
    Clear();
    return TRUE;
}

void CMaskEditDlg::Clear()
{
    // The fields are reset only when a window exists, but the stock is emptied either way.
    if (HasWindow()) {
        for (int i = 0; i < 9; ++i)
            SetDlgItemText(IDC_ME_CELL0 + i, "0");
        SetDlgItemText(IDC_ME_NAME, "");
        SetDlgItemText(IDC_ME_DIVISOR, "1");
        SetDlgItemInt(IDC_ME_STRENGTH, 5, TRUE);
        m_listStock.ResetContent();
    }
    m_stock.RemoveAll();
}

void CMaskEditDlg::OnClear() { Clear(); }

// Only marks the fields as changed; GetCurMaskData reads them on its next call.
void CMaskEditDlg::OnApply() { m_bChanged.store(true); }

// OK applies the values without closing the dialog, because the base OnOK is not called.
void CMaskEditDlg::OnOK() { OnApply(); }

void CMaskEditDlg::OnAddToStock()
{
    auto record = std::make_unique<SMaskRecord>();
    for (int i = 0; i < 9; ++i)
        record->values[i] = ReadCell(IDC_ME_CELL0 + i);
    record->divisor = ReadCell(IDC_ME_DIVISOR);
    char name[kMaxNameChars + 1] = {};
    GetDlgItemText(IDC_ME_NAME, name, sizeof name);
    record->name = name;
    // The record is already built when an empty name is refused; the unique_ptr frees it on
    // return.
    if (record->name.IsEmpty()) {
        AfxMessageBox("Please enter mask name");
        return;
    }
    // The list box's exact search ignores letter case, so "Blur" is refused
    // beside "blur" although "<<" tells them apart.
    if (m_listStock.FindStringExact(-1, record->name) != LB_ERR) {
        AfxMessageBox("Mask Name is already in stock\nPlease choose another one");
        return;
    }
    m_listStock.AddString(record->name);
    // The list entry and the stock record are added together, which keeps list names matched to
    // stock names for OnSetFromStock.
    m_stock.Add(std::move(record));
}

void CMaskEditDlg::ShowRecord(const SMaskRecord& record)
{
    for (int i = 0; i < 9; ++i)
        WriteCell(IDC_ME_CELL0 + i, record.values[i]);
    WriteCell(IDC_ME_DIVISOR, record.divisor);
    SetDlgItemText(IDC_ME_NAME, record.name);
}

void CMaskEditDlg::OnSetFromStock()
{
    const int sel = m_listStock.GetCurSel();
    if (sel == LB_ERR)
        return;
    CString name;
    m_listStock.GetText(sel, name);
    // The record is looked up by the list's text. Find compares with case and returns the first
    // exact match.
    if (const SMaskRecord* r = m_stock.Find(name))
        ShowRecord(*r);
}

void CMaskEditDlg::GetCurMaskData(int* const mask, int* divisor, int* strength)
{
    // Without a window there is nothing to read; the change waits for it.
    if (HasWindow() && m_bChanged.exchange(false)) {
        for (int i = 0; i < 9; ++i)
            mask[i] = ReadCell(IDC_ME_CELL0 + i);
        *divisor = ReadCell(IDC_ME_DIVISOR);
        m_nStrength.store(StrengthOfEdit());
    }
    *strength = m_nStrength.load();
}

// Writes the fields only. The change flag is left as it is, so the owner gets these values back
// only after the next Apply.
void CMaskEditDlg::SetCurMaskData(int* const mask, int divisor, int strength)
{
    for (int i = 0; i < 9; ++i)
        WriteCell(IDC_ME_CELL0 + i, mask[i]);
    WriteCell(IDC_ME_DIVISOR, divisor);
    SetDlgItemInt(IDC_ME_STRENGTH, static_cast<UINT>(strength), TRUE);
}

void CMaskEditDlg::TakeStock(CMaskStock& read, int strength)
{
    // Clear empties the list box and the stock first. Swap then takes over the read records and
    // leaves the caller's stock holding the now-empty old one.
    Clear();
    m_stock.Swap(read);
    if (HasWindow()) {
        for (int i = 0; i < m_stock.GetSize(); ++i)
            m_listStock.AddString(m_stock.GetAt(i).name);
        SetDlgItemInt(IDC_ME_STRENGTH, static_cast<UINT>(strength), TRUE);
    }
}

bool CMaskEditDlg::LoadMask(const char* path)
{
    CArchiveFile file;
    // The file is opened before anything is read, so a failed open leaves the editor unchanged.
    if (!file.OpenArchive(path, CArchive::load))
        return false;
    CMaskStock read;
    int strength = 0;
    try {
        // Read fills a local stock, so a damaged file leaves the current stock and fields
        // untouched.
        CMaskFile::Read(file.Archive(), strength, read);
    } catch (CException* e) {
        std::fprintf(stderr, "CMaskEditDlg::LoadMask %s: %s\n", path, static_cast<LPCTSTR>(Reason(e)));
        e->Delete();
        return false;
    }
    TakeStock(read, strength);
    return true;
}

bool CMaskEditDlg::SaveMask(const char* path)
{
    CArchiveFile file;
    if (!file.OpenArchive(path, CArchive::store))
        return false;
    try {
        CMaskFile::Write(file.Archive(), StrengthOfEdit(), m_stock);
        file.Close();
    } catch (CException* e) {
        std::fprintf(stderr, "CMaskEditDlg::SaveMask %s: %s\n", path, static_cast<LPCTSTR>(Reason(e)));
        e->Delete();
        return false;
    }
    return true;
}

void CMaskEditDlg::OnLoad()
{
    const CString path = FileSelectorDlg(1, kMaskFilter, "mask");
    // An empty path ends the command without any message.
    if (path.IsEmpty())
        return;
    if (!LoadMask(path)) {
        CString message;
        message.Format("Fail to open %s", static_cast<LPCTSTR>(path));
        AfxMessageBox(message);
    }
}

void CMaskEditDlg::OnSave()
{
    const CString path = FileSelectorDlg(0, kMaskFilter, "mask");
    if (path.IsEmpty())
        return;
    // A failed write shows the same text as a failed open, whichever step failed.
    if (!SaveMask(path)) {
        CString message;
        message.Format("Fail to open %s", static_cast<LPCTSTR>(path));
        AfxMessageBox(message);
    }
}

// LoadConfig reads four integers where the base record is, then strength and stock, then the name,
// so the order written here must stay in step with it.
void CMaskEditDlg::SaveConfig(CArchive& ar)
{
    CQnCommonDlg::SaveConfig(ar);
    CMaskFile::Write(ar, StrengthOfEdit(), m_stock);
    CString name;
    GetDlgItemText(IDC_ME_NAME, name);
    ar << name;
}

void CMaskEditDlg::LoadConfig(CArchive& ar)
{
    // Everything is read before anything changes, so a damaged record
    // leaves the editor (and its window's place) as it was.
    int left = 0, top = 0, width = 0, height = 0;
    ar >> left >> top >> width >> height;
    CMaskStock read;
    int strength = 0;
    CMaskFile::Read(ar, strength, read);
    CString name;
    ar >> name;

    m_nSavedLeft = left;
    m_nSavedTop = top;
    m_nSavedWidth = width;
    m_nSavedHeight = height;
    Reposition();
    TakeStock(read, strength);
    if (HasWindow())
        if (const SMaskRecord* r = m_stock.Find(name))
            ShowRecord(*r);
    // Marks the loaded values as changed, so the owner's next GetCurMaskData picks them up once a
    // window exists.
    m_bChanged.store(true);
}
