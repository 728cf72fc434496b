/*
 * Runs the three sample dialogs: saving the current image into a chosen class, choosing a
 * thumbnail size, and writing a sample file from all classes. Each derives from CKivoDialog, so
 * the test hook can drive it. The add-image dialog saves the picture under a typed or browsed name
 * relative to the working folder, may change that folder and rebase the document's relative image
 * paths to match, then adds the image's full path to the class picked by list position. Both size
 * inputs pass through ReadSize, which validates two boxes and reports one shared message.
 */
#include "SampleDialogs.h"

#include "KivoDoc.h"
#include "resource.h"

#include <cstdio>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kImageFilter[] =
    "BMP File(*.bmp)|*.bmp|GIF File(*.gif)|*.gif|JPEG File(*.jpg)|*.jpg|PGM File(*.pgm)|*.pgm|All Files (*.*)|*.*||";

bool FileExists(const char* path)
{
    struct stat st;
    // Any existing entry counts, not only regular files.
    return ::stat(path, &st) == 0;
}

CString Trimmed(CString s)
{
    s.Trim();
    return s;
}

// Reads two whole-number boxes; false (with a message) unless both are in
// 1..max and their product is at most maxProduct.
bool ReadSize(CWnd& dlg, int idWidth, int idHeight, int max, long long maxProduct, int& width, int& height)
{
    CString w, h;
    dlg.GetDlgItemText(idWidth, w);
    dlg.GetDlgItemText(idHeight, h);
    int a = 0, b = 0;
    if (!KivoParseInt(w.GetString(), a) || !KivoParseInt(h.GetString(), b) || a < 1 || b < 1 || a > max || b > max ||
        static_cast<long long>(a) * b > maxProduct) {
        KivoMessageBoxPrintf("Please enter a width and a height between 1 and %d\n(at most %lld pixels in all)", max,
                             maxProduct);
        return false;
    }
    width = a;
    height = b;
    return true;
}

} // namespace

// ---------------------------------------------------------------- add image

BEGIN_MESSAGE_MAP(CAddImageToClassDlg, CKivoDialog)
ON_WM_PAINT()
ON_CONTROL(LBN_SELCHANGE, IDC_AI_CLASS_LIST, OnSelchangeClassList)
ON_CONTROL(BN_CLICKED, IDC_AI_BROWSE_FILE, OnBrowseFile)
ON_CONTROL(BN_CLICKED, IDC_AI_BROWSE_DIR, OnBrowseDir)
END_MESSAGE_MAP()

CAddImageToClassDlg::CAddImageToClassDlg(CKivoDoc* pDoc, CSampleImage* pImage, int presetClass, CWnd* pParent)
    : CKivoDialog(IDD_ADD_IMAGE_TO_CLASS, pParent), m_pDoc(pDoc), m_pImage(pImage), m_presetClass(presetClass)
{
    // An image with no path shows a lone space; OnOK trims it, so an untouched box is refused as
    // empty.
    m_fileName = pImage && !pImage->m_path.IsEmpty() ? pImage->m_path : CString(" ");
    m_selectedClass = presetClass;
}

void CAddImageToClassDlg::DoDataExchange(CDataExchange* pDX)
{
    CKivoDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_AI_FILENAME, m_fileName);
    DDX_LBIndex(pDX, IDC_AI_CLASS_LIST, m_selectedClass);
    DDX_Text(pDX, IDC_AI_CURRENT_DIR, m_currentDir);
}

BOOL CAddImageToClassDlg::OnInitDialog()
{
    // Set before the base initialisation, whose data exchange shows it in its box.
    m_currentDir = KivoCurrentDirectory();
    const BOOL r = CKivoDialog::OnInitDialog();
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_AI_CLASS_LIST));
    if (list && m_pDoc) {
        for (CKivoSample* s : m_pDoc->m_classes)
            list->AddString(s->m_name);
        // The list is filled only after the data exchange has run, so the preset selection is
        // applied again here, and the list is disabled so the class cannot change.
        if (m_presetClass >= 0) {
            list->SetCurSel(m_presetClass);
            list->EnableWindow(FALSE);
        }
    }
    return r;
}

void CAddImageToClassDlg::OnPaint()
{
    CPaintDC dc(this);
    if (m_pImage) {
        CRect rect(7, 7, 90, 110);
        m_pImage->DrawTo(&dc, rect);
    }
}

void CAddImageToClassDlg::OnSelchangeClassList()
{
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_AI_CLASS_LIST));
    const int sel = list ? list->GetCurSel() : LB_ERR;
    if (sel == LB_ERR)
        return;
    CString name;
    list->GetText(sel, name);
    CString file;
    // Proposes a name from the class and the tick count, e.g. class "A" at tick 12345 gives
    // "A12345.bmp", relative to the working folder.
    file.Format("%s%ld.bmp", name.GetString(), static_cast<long>(::GetTickCount()));
    SetDlgItemText(IDC_AI_FILENAME, file);
}

void CAddImageToClassDlg::OnBrowseFile()
{
    CString current;
    GetDlgItemText(IDC_AI_FILENAME, current);
    CFileDialog dlg(FALSE, "bmp", Trimmed(current), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kImageFilter, this);
    if (dlg.DoModal() == IDOK)
        SetDlgItemText(IDC_AI_FILENAME, dlg.GetPathName());
}

void CAddImageToClassDlg::OnBrowseDir()
{
    CDirSelectorDialog dlg("Select a Directory for ImageFile", nullptr, this);
    if (!dlg.DoBrowse())
        return;
    const CString oldDir = KivoCurrentDirectory();
    const CString newDir = dlg.GetPath();
    // chdir changes the working folder of the whole process, which KivoFullPath and later relative
    // names depend on.
    if (::chdir(newDir) != 0) {
        KivoMessageBoxPrintf("Cannot change to the folder\n%s", newDir.GetString());
        return;
    }
    // Relative image paths already held would silently name other files
    // once the process works elsewhere: point them at the same files.
    if (m_pDoc) {
        for (CKivoSample* s : m_pDoc->m_classes)
            for (CSampleImage* image : s->m_images)
                image->m_path = KivoRebasePath(image->m_path, oldDir, newDir);
    }
    SetDlgItemText(IDC_AI_CURRENT_DIR, newDir);
}

void CAddImageToClassDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    if (m_selectedClass < 0 || !m_pDoc || m_selectedClass >= m_pDoc->GetClassCount()) {
        KivoMessageBoxPrintf("Please select output !!!");
        return;
    }
    const CString name = Trimmed(m_fileName);
    // The name is compared ignoring case, so "Paste-Image.BMP" is refused as well.
    if (name.IsEmpty() || strcasecmp(name, "paste-image.bmp") == 0) {
        KivoMessageBoxPrintf("Please enter the image's filename");
        return;
    }
    // A false result ends here with no message from this function.
    if (!CKivoSample::CheckImageType(name))
        return;
    if (!KivoIsStorableText(name)) {
        KivoMessageBoxPrintf("Image paths are limited to %d bytes on one line", kKivoMaxText);
        return;
    }
    // Only a Yes goes on to overwrite the existing file.
    if (FileExists(name) &&
        AfxMessageBox(CString(name) + " already exists.\nDo you want to replace it?", MB_YESNO) != IDYES)
        return;
    if (!m_pImage || !m_pImage->Save(name)) {
        KivoMessageBoxPrintf("Fail to save\nFile --> %s", name.GetString());
        return;
    }
    // Found by position: two classes may share a name.
    CKivoSample* s = m_pDoc->GetClass(m_selectedClass);
    // The image file is already written when it is added; the document is marked changed only when
    // AddImage accepts the path, but the dialog closes either way.
    if (s && s->AddImage(KivoFullPath(name)))
        m_pDoc->SetModifiedFlag(TRUE);
    EndDialog(IDOK);
}

// ---------------------------------------------------------------- image size

CImageSizeDlg::CImageSizeDlg(CWnd* pParent) : CKivoDialog(IDD_IMAGE_SIZE, pParent) {}

void CImageSizeDlg::DoDataExchange(CDataExchange* pDX)
{
    CKivoDialog::DoDataExchange(pDX);
    // The boxes are only filled, never read back through DDX: OnOK reads them with ReadSize and
    // calls EndDialog itself, so the base OnOK and its validation never run.
    if (!pDX->m_bSaveAndValidate) {
        DDX_Text(pDX, IDC_IMAGE_WIDTH, m_width);
        DDX_Text(pDX, IDC_IMAGE_HEIGHT, m_height);
    }
}

void CImageSizeDlg::OnOK()
{
    int w, h;
    // The product limit is the square of the side limit, so only the side limit can fail here.
    if (!ReadSize(*this, IDC_IMAGE_WIDTH, IDC_IMAGE_HEIGHT, kKivoMaxThumbnailSide,
                  static_cast<long long>(kKivoMaxThumbnailSide) * kKivoMaxThumbnailSide, w, h))
        return;
    m_width = w;
    m_height = h;
    EndDialog(IDOK);
}

// ---------------------------------------------------------------- sample file

BEGIN_MESSAGE_MAP(CSampleFileGeneratorDlg, CKivoDialog)
ON_CONTROL(BN_CLICKED, IDC_SF_BROWSE, OnBrowse)
ON_CONTROL(BN_CLICKED, IDC_SF_GENERATE, OnGenerate)
END_MESSAGE_MAP()

CSampleFileGeneratorDlg::CSampleFileGeneratorDlg(std::vector<CKivoSample*>* pClasses, CWnd* pParent)
    : CKivoDialog(IDD_SAMPLE_FILE_GENERATOR, pParent), m_pClasses(pClasses)
{
}

BOOL CSampleFileGeneratorDlg::OnInitDialog()
{
    const BOOL r = CKivoDialog::OnInitDialog();
    SetDlgItemInt(IDC_SF_INPUT_WIDTH, m_width);
    SetDlgItemInt(IDC_SF_INPUT_HEIGHT, m_height);
    return r;
}

void CSampleFileGeneratorDlg::OnBrowse()
{
    CFileDialog dlg(FALSE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, nullptr, this);
    if (dlg.DoModal() == IDOK)
        SetDlgItemText(IDC_SF_FILENAME, dlg.GetPathName());
}

void CSampleFileGeneratorDlg::OnGenerate()
{
    CString name;
    GetDlgItemText(IDC_SF_FILENAME, name);
    if (name.IsEmpty()) {
        KivoMessageBoxPrintf("Please Enter Filename!!");
        return;
    }
    int w, h;
    if (!ReadSize(*this, IDC_SF_INPUT_WIDTH, IDC_SF_INPUT_HEIGHT, kKivoMaxInputSide, kKivoMaxInputs, w, h))
        return;
    m_width = w;
    m_height = h;
    const int n = m_pClasses ? static_cast<int>(m_pClasses->size()) : 0;
    auto* bar = dynamic_cast<CProgressCtrl*>(GetDlgItem(IDC_SF_PROGRESS));
    int written = 0, skipped = 0;
    bool opened = false;
    // The file the user named is replaced only by a whole sample file: a
    // failed write leaves the old one as it was.
    bool ok = KivoWriteFileAtomically(name, [&](FILE* f) {
        // Set only when the save helper calls back with an open stream, which separates a file
        // that could not be created from one whose writing failed.
        opened = true;
        if (bar) {
            bar->SetRange32(0, n);
            bar->SetPos(0);
            bar->SetStep(1);
        }
        for (int i = 0; i < n; ++i) {
            // Classes are written in order; the first failing class stops the loop, and its lines
            // count toward `written`.
            const KivoSampleLinesResult r = (*m_pClasses)[i]->WriteSampleLines(f, w, h, n);
            written += r.written;
            skipped += r.skipped;
            if (bar)
                bar->StepIt();
            // Returning false makes the helper drop the temporary and keep the old file.
            if (!r.ok)
                return false;
        }
        return true;
    });
    if (!opened) {
        KivoMessageBoxPrintf("Fail to open file %s", name.GetString());
        return;
    }
    // With no classes the loop writes nothing and an empty file is reported as generated.
    if (!ok)
        KivoMessageBoxPrintf("File %s\nNOT generated: writing failed after %d lines", name.GetString(),
                             written);
    else if (skipped > 0)
        KivoMessageBoxPrintf("File %s\nGenerated\n%d image(s) could not be read and were skipped", name.GetString(),
                             skipped);
    else
        KivoMessageBoxPrintf("File %s\nGenerated", name.GetString());
}
