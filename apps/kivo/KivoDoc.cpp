/*
 * Holds the document's state: the classes it owns as CKivoSample pointers, the recognizer network,
 * the image size and the training pairs. It reads and writes the .Kivo text file, which holds a
 * header, the classes and then the network. Reading parses everything into locals and swaps a
 * fresh network in when the stored one does not fit. It calls DeleteContents and takes the new
 * state only once nothing more can fail, so a refused file leaves the open document as it was.
 * Saving parks every training view at a sample boundary while the file is written. Any change to
 * the classes sets m_setupNeeded and m_pairsStale.
 */
#include "KivoDoc.h"

#include "ClassListBox.h"
#include "KivoBpnView.h"
#include "KivoUtil.h"
#include "SampleProgressDlg.h"
#include "resource.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

IMPLEMENT_DYNCREATE(CKivoDoc, CDocument)

BEGIN_MESSAGE_MAP(CKivoDoc, CDocument)
ON_COMMAND(ID_SAMPLE_ADD, OnSampleAdd)
ON_COMMAND(ID_FILE_OPEN, OnFileOpen)
ON_COMMAND(ID_FILE_SAVE, OnFileSave)
ON_COMMAND(ID_FILE_SAVE_AS, OnFileSaveAs)
ON_UPDATE_COMMAND_UI(ID_FILE_SAVE, OnUpdateFileSave)
ON_UPDATE_COMMAND_UI(ID_FILE_SAVE_AS, OnUpdateFileSave)
END_MESSAGE_MAP()

namespace {

// CFileDialog's filter format: description and pattern pairs separated by '|', ended by '||'.
const char kFilter[] = "Kivo File(*.Kivo)|*.Kivo|All Files (*.*)|*.*||";

// The wait cursor for the length of a scope.
class WaitCursor {
public:
    // SetCursor returns the cursor it replaces, so the destructor restores it on every way out of
    // the scope.
    WaitCursor() : m_old(::SetCursor(::LoadCursor(nullptr, IDC_WAIT))) {}
    ~WaitCursor() { ::SetCursor(m_old); }

private:
    HCURSOR m_old;
};

// Copies a network by its own text, which reads back exactly.
bool CopyNetwork(CKivoRecognizer& to, CKivoRecognizer& from)
{
    char* text = nullptr;
    std::size_t size = 0;
    // The memory stream's buffer and size are valid only after it is flushed or closed, which is
    // why the text is read back after fclose.
    FILE* out = ::open_memstream(&text, &size);
    if (!out)
        return false;
    const bool written = from.WriteStream(out);
    std::fclose(out);
    bool ok = false;
    if (written) {
        FILE* in = ::fmemopen(text, size, "r");
        if (in) {
            ok = to.ReadStream(in);
            std::fclose(in);
        }
    }
    // The stream's buffer is malloc'd and freed here whether or not writing succeeded.
    std::free(text);
    // As after the other ReadStream in this file, the layer index is rebuilt once a read succeeds.
    if (ok)
        to.SetupLayerIndex();
    return ok;
}

std::string Trim(const char* text)
{
    std::string s = text ? text : "";
    // Trims spaces and tabs only. For example "  cat\t" gives first 2 and last 4, so substr(2, 3)
    // is "cat". A null or all-blank text gives an empty string.
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

} // namespace

// The starting network is a 2 by 2 image with 2 outputs, matching Create(width, height, 2,
// outputs) below, with weights drawn from -0.5 to 0.5.
CKivoDoc::CKivoDoc() { CreateInitialNetwork(); }

CKivoDoc::~CKivoDoc() { DeleteClasses(); }

void CKivoDoc::CreateInitialNetwork()
{
    m_recognizer.Create(2, 2, 2, 2);
    m_recognizer.Randomize(-0.5, 0.5);
}

void CKivoDoc::DeleteClasses()
{
    // m_classes owns each sample. Every one is deleted once and the vector cleared, so calling
    // this again is harmless.
    for (CKivoSample* s : m_classes)
        delete s;
    m_classes.clear();
}

BOOL CKivoDoc::OnNewDocument()
{
    if (!CDocument::OnNewDocument())
        return FALSE;
    // DeleteContents destroys the network, so a new one is made after the list is emptied.
    DeleteContents();
    if (CListBox* list = ClassList())
        list->ResetContent();
    CreateInitialNetwork();
    return TRUE;
}

void CKivoDoc::DeleteContents()
{
    DeleteClasses();
    m_recognizer.Destroy();
    // Both flags set to 1 mean the network set-up and the training pairs must be remade before
    // training.
    m_setupNeeded = 1;
    m_pairsStale = 1;
    m_pairs.FreeAll();
    CDocument::DeleteContents();
}

CKivoSample* CKivoDoc::GetClass(int index)
{
    // Out-of-range indexes give null instead of throwing.
    return index >= 0 && index < GetClassCount() ? m_classes[index] : nullptr;
}

CKivoSample* CKivoDoc::FindClass(LPCTSTR name)
{
    // AddClass accepts duplicate names, so the first class with the name is the one returned;
    // RemoveClass likewise removes the first.
    for (CKivoSample* s : m_classes)
        if (s->m_name == name)
            return s;
    return nullptr;
}

BOOL CKivoDoc::RemoveClass(LPCTSTR name)
{
    for (int i = 0; i < GetClassCount(); ++i)
        if (m_classes[i]->m_name == name)
            return RemoveClassAt(i);
    return FALSE;
}

BOOL CKivoDoc::RemoveClassAt(int index)
{
    if (index < 0 || index >= GetClassCount())
        return FALSE;
    delete m_classes[index];
    // Erasing shifts later classes down one; their m_index values stay old until
    // GenerateTrainingPairs renumbers them.
    m_classes.erase(m_classes.begin() + index);
    m_setupNeeded = 1;
    m_pairsStale = 1;
    SetModifiedFlag(TRUE);
    return TRUE;
}

BOOL CKivoDoc::AddClass(LPCTSTR name)
{
    // A name that is empty after trimming is refused silently. One that cannot be stored (too long
    // or on several lines) is refused with a message.
    const std::string trimmed = Trim(name);
    if (trimmed.empty())
        return FALSE;
    if (!KivoIsStorableText(trimmed.c_str())) {
        KivoMessageBoxPrintf("Class names are limited to %d bytes on one line", kKivoMaxText);
        return FALSE;
    }
    m_setupNeeded = 1;
    m_pairsStale = 1;
    m_classes.push_back(new CKivoSample(trimmed.c_str()));
    SetModifiedFlag(TRUE);
    return TRUE;
}

CListBox* CKivoDoc::ClassList()
{
    // The list is looked for in the first view's frame. Failing that, it is whatever
    // KivoClassListOf gives for no frame.
    POSITION pos = GetFirstViewPosition();
    if (CView* view = pos ? GetNextView(pos) : nullptr)
        if (CFrameWnd* frame = view->GetParentFrame())
            if (CListBox* list = KivoClassListOf(frame))
                return list;
    return KivoClassListOf(nullptr);
}

void CKivoDoc::FillClassList()
{
    CListBox* list = ClassList();
    if (!list)
        return;
    // The list is rebuilt in class order, so a list index is also the class index.
    list->ResetContent();
    for (CKivoSample* s : m_classes)
        list->AddString(s->m_name);
}

void CKivoDoc::OnSampleAdd()
{
    CWnd* frame = nullptr;
    POSITION pos = GetFirstViewPosition();
    if (CView* view = pos ? GetNextView(pos) : nullptr)
        frame = view->GetParentFrame();
    CEdit* box = KivoClassNameBoxOf(frame);
    if (!box)
        return;
    CString text;
    box->GetWindowText(text);
    // On refusal the box keeps its text for editing; it is cleared only after the new last class
    // is listed.
    if (text.IsEmpty() || !AddClass(text))
        return;
    if (CListBox* list = ClassList())
        list->AddString(m_classes.back()->m_name);
    box->SetWindowText("");
}

BOOL CKivoDoc::GenerateTrainingPairs(int width, int height, int outputs, C1dArray<SPair>& pairs)
{
    if (m_classes.empty()) {
        KivoMessageBoxPrintf("No sample to generate");
        return FALSE;
    }
    int total = 0;
    for (int i = 0; i < GetClassCount(); ++i) {
        // Each class's m_index is set to its position before pairs are made.
        m_classes[i]->m_index = i;
        total += m_classes[i]->GetImageCount();
    }
    std::printf("raw sample size = %d\n", total);
    CSampleProgressDlg progress;
    progress.Show(AfxGetMainWnd());
    // The range is `outputs` but the bar steps once per class, so it ends full only when the two
    // counts are equal.
    progress.SetRange(0, outputs);
    progress.SetPos(0);
    progress.SetStep(1);
    WaitCursor wait;
    // The array is emptied first; each class then appends its own pairs.
    pairs.RemoveAll();
    for (CKivoSample* s : m_classes) {
        s->GenerateClassPairs(pairs, width, height, outputs);
        progress.StepIt();
    }
    std::printf("idxCnt = %d\n", pairs.GetSize());
    progress.Close();
    // Only filling the document's own m_pairs clears the stale flag; filling any other array
    // leaves it set.
    if (&pairs == &m_pairs)
        m_pairsStale = 0;
    return TRUE;
}

BOOL CKivoDoc::OnOpenDocument(LPCTSTR lpszPathName)
{
    if (IsModified()) {
        const int answer = AfxMessageBox("Save Changes?\nbefore opening a new file", MB_YESNOCANCEL);
        if (answer == IDCANCEL)
            return FALSE;
        // A save that was cancelled or failed keeps the user's work: no open.
        if (answer == IDYES && !DoFileSave())
            return FALSE;
    }
    BOOL ok;
    {
        WaitCursor wait;
        // Reading happens inside its own scope, so the wait cursor is gone before any message box.
        ok = ReadKivoFile(lpszPathName);
    }
    if (ok) {
        SetPathName(lpszPathName);
        SetModifiedFlag(FALSE);
    } else if (m_readError.empty()) {
        KivoMessageBoxPrintf("Fail to open\nFile --> %s", lpszPathName);
    } else {
        KivoMessageBoxPrintf("Fail to open\nFile --> %s\n%s", lpszPathName, m_readError.c_str());
    }
    // Refilled even after a failure, which then lists the classes the document still holds.
    FillClassList();
    // A document named on the command line is read before the frame shows:
    // the program reports once it is up, so the box is not alone on screen.
    if (CWnd* main = AfxGetMainWnd(); ok && main && main->IsWindowVisible())
        ReportMissingImages();
    return ok;
}

// One box, once the classes are listed, for the pictures an opened document
// names but that cannot be opened: the classes would otherwise just show
// empty, with nothing on screen saying why.
void CKivoDoc::ReportMissingImages()
{
    if (m_missingImages.empty())
        return;
    int images = 0;
    // Counts image entries across every class, including duplicates.
    for (const CKivoSample* s : m_classes)
        images += s->GetImageCount();
    // A picture in several classes is named once; the count is of entries.
    std::vector<std::string> named;
    // Each path is named once, in first-seen order.
    for (const std::string& p : m_missingImages)
        if (std::find(named.begin(), named.end(), p) == named.end())
            named.push_back(p);
    constexpr std::size_t kNamed = 10;
    CString text;
    // For example, 3 missing entries naming 2 files among 10 images give "cannot open 3 of its 10
    // image files:" followed by both names. With 13 distinct names, 10 are listed and "... and 3
    // more" is added.
    text.Format("%s cannot open %d of its %d image files:", GetPathName().GetString(),
                static_cast<int>(m_missingImages.size()), images);
    for (std::size_t i = 0; i < named.size() && i < kNamed; ++i)
        text += ("\n" + named[i]).c_str();
    if (named.size() > kNamed) {
        CString more;
        more.Format("\n... and %d more", static_cast<int>(named.size() - kNamed));
        text += more;
    }
    // Cleared before the box is shown, so the same paths are reported once.
    m_missingImages.clear();
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

BOOL CKivoDoc::OnSaveDocument(LPCTSTR lpszPathName)
{
    // An unmodified document is not written and counts as saved; DoFileSaveAs sets the flag first
    // so a new name is always written.
    if (!IsModified())
        return TRUE;
    BOOL ok;
    {
        WaitCursor wait;
        // Training may be running: the weights must stand still while they
        // are written, so the trainer waits at its next sample.
        std::vector<CKivoBpnView*> trainers;
        // Every training view is held before writing and released after, whatever the write
        // returned.
        for (POSITION pos = GetFirstViewPosition(); pos;)
            if (auto* view = dynamic_cast<CKivoBpnView*>(GetNextView(pos)))
                trainers.push_back(view);
        for (CKivoBpnView* view : trainers)
            view->HoldTrainer();
        ok = WriteKivoFile(lpszPathName);
        for (CKivoBpnView* view : trainers)
            view->ReleaseTrainer();
    }
    if (!ok) {
        KivoMessageBoxPrintf("Fail to save\nFile --> %s", lpszPathName);
        return FALSE;
    }
    SetPathName(lpszPathName);
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CKivoDoc::WriteKivoFile(LPCTSTR path)
{
    const CString folder = KivoFolderOf(path);
    return KivoWriteFileAtomically(path, [this, &folder](FILE* f) {
        // Writes the tag, the set-up flag, the image size and the class count on their own lines,
        // then each class with paths relative to `folder`, two newlines and the network. Once `ok`
        // is false, && skips every later write.
        bool ok = std::fprintf(f, "KivoFile\n") >= 0 && std::fprintf(f, "%d\n", m_setupNeeded) >= 0 &&
                  std::fprintf(f, "%d %d\n", m_imgWidth, m_imgHeight) >= 0 &&
                  std::fprintf(f, "%d\n", GetClassCount()) >= 0;
        for (CKivoSample* s : m_classes)
            ok = ok && s->WriteText(f, folder);
        return ok && std::fprintf(f, "\n\n") >= 0 && m_recognizer.WriteStream(f);
    }) ? TRUE : FALSE;
}

BOOL CKivoDoc::ReadKivoFile(LPCTSTR path)
{
    // Cleared so a reason from an earlier read is not shown for this one.
    m_readError.clear();
    // Logs the reason to stderr, keeps it for OnOpenDocument and returns FALSE.
    auto refuse = [&](std::string why) {
        std::fprintf(stderr, "CKivoDoc::ReadKivoFile() -> %s: %s\n", path ? path : "", why.c_str());
        m_readError = std::move(why);
        return FALSE;
    };
    // Only a regular file: a named pipe would hold the program until some
    // other program wrote to it.
    std::string why;
    FILE* f = QnOpenDataStream(path, &why);
    if (!f)
        return refuse(why);
    // Closes the stream on every return below.
    std::unique_ptr<FILE, int (*)(FILE*)> closer(f, std::fclose);

    std::string line;
    if (KivoReadNonBlankLine(f, line, 64) != KivoLine::Ok || Trim(line.c_str()) != "KivoFile") {
        KivoMessageBoxPrintf("File %s is NOT\nan Kivo file format", path);
        return FALSE;
    }
    // Parsed into locals: the document is untouched until everything has been read.
    int setupNeeded = 0, width = 0, height = 0, count = 0;
    if (KivoReadNonBlankLine(f, line, 64) != KivoLine::Ok || !KivoParseInt(line, setupNeeded))
        return refuse("bad set-up flag");
    if (KivoReadNonBlankLine(f, line, 64) != KivoLine::Ok || !KivoParseIntPair(line, width, height) ||
        !KivoInputSizeOk(width, height))
        return refuse("bad image size");
    if (KivoReadNonBlankLine(f, line, 64) != KivoLine::Ok || !KivoParseInt(line, count) || count < 0)
        return refuse("bad class count");
    // unique_ptr frees the classes already read when a later one is refused.
    std::vector<std::unique_ptr<CKivoSample>> classes;
    std::vector<std::string> refused;
    // The count only bounds the loop: a false one ends at the file's end.
    for (int i = 0; i < count; ++i) {
        auto s = std::make_unique<CKivoSample>();
        if (!s->ReadText(f, &refused))
            return refuse("class " + std::to_string(i + 1) + " of " + std::to_string(count) + " is cut or damaged");
        classes.push_back(std::move(s));
    }
    // A relative path is the document's own (beside it) or, in files written
    // before, the working folder's of the time: it is looked for in both.
    const CString folder = KivoFolderOf(path);
    std::vector<std::string> missing;
    for (auto& s : classes)
        for (int i = 0; i < s->GetImageCount(); ++i) {
            CSampleImage* image = s->GetImage(i);
            // Images that cannot be opened are recorded, not refused; the classes still load.
            image->m_path = KivoResolveStoredPath(image->m_path, folder);
            if (!KivoCanOpenFile(image->m_path))
                missing.push_back(image->m_path.GetString());
        }
    // Files written elsewhere may hold a network this library cannot read;
    // their classes still open, with a network made to fit them.
    auto network = std::make_unique<CKivoRecognizer>();
    const bool read = network->ReadStream(f);
    if (read)
        network->SetupLayerIndex();
    // A file with no classes gets 2 outputs.
    const int outputs = count > 0 ? count : 2;
    // Example: a 16 by 16 network with 256 inputs and 3 outputs fits a file with 3 classes. With 4
    // classes and set-up flag 0 it does not fit and is replaced; with flag 1 the mismatch is
    // accepted, since set-up will remake it.
    const bool fits = read && network->m_imgWidth > 0 && network->m_imgHeight > 0 &&
                      network->m_nInputs == network->m_imgWidth * network->m_imgHeight &&
                      (network->m_nOutputs == count || setupNeeded == 1 || count == 0);
    if (!fits) {
        network = std::make_unique<CKivoRecognizer>();
        // A failed Create refuses before the document is touched.
        if (!network->Create(width, height, 2, outputs))
            return refuse("no network fits its classes");
        network->Randomize(-0.5, 0.5);
        KivoMessageBoxPrintf("The network in %s does not fit its classes.\nA new one was made: set it up before training.",
                             path);
        // The replacement is random, so the document is marked as needing set-up.
        setupNeeded = 1;
    }

    // Everything was read: now the document takes it.
    DeleteContents();
    // If copying through text fails, the document gets an unrandomized network of the file's size.
    if (!CopyNetwork(m_recognizer, *network))
        m_recognizer.Create(width, height, 2, outputs);
    for (auto& s : classes)
        m_classes.push_back(s.release());
    m_setupNeeded = setupNeeded;
    m_imgWidth = width;
    m_imgHeight = height;
    m_missingImages = std::move(missing);
    // One refused path shows its own text; several show the first one's text and the total.
    if (refused.size() == 1)
        KivoMessageBoxPrintf("%s", CKivoSample::UnknownTypeText(refused[0].c_str()).c_str());
    else if (refused.size() > 1)
        KivoMessageBoxPrintf("%s\n%d image paths of unknown types were left out",
                             CKivoSample::UnknownTypeText(refused[0].c_str()).c_str(), static_cast<int>(refused.size()));
    return TRUE;
}

BOOL CKivoDoc::DoFileSave()
{
    BOOL ok;
    // A known path is saved in place; otherwise the user is asked for a name.
    if (!GetPathName().IsEmpty())
        ok = OnSaveDocument(GetPathName());
    else
        ok = DoFileSaveAs();
    // Views are refreshed whether or not the save succeeded.
    UpdateAllViews(nullptr);
    return ok;
}

BOOL CKivoDoc::DoFileSaveAs()
{
    CFileDialog dlg(FALSE, "Kivo", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter);
    if (dlg.DoModal() != IDOK)
        return FALSE;
    SetModifiedFlag(TRUE);
    const BOOL ok = OnSaveDocument(dlg.GetPathName());
    UpdateAllViews(nullptr);
    return ok;
}

void CKivoDoc::OnFileOpen()
{
    CFileDialog dlg(TRUE, "Kivo", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter);
    if (dlg.DoModal() != IDOK)
        return;
    // The result is not checked; views are refreshed either way.
    OnOpenDocument(dlg.GetPathName());
    UpdateAllViews(nullptr);
}

void CKivoDoc::OnFileSave() { DoFileSave(); }

void CKivoDoc::OnFileSaveAs() { DoFileSaveAs(); }

// Save and Save As are enabled only while there is at least one class.
void CKivoDoc::OnUpdateFileSave(CCmdUI* pCmdUI) { pCmdUI->Enable(GetClassCount() > 0); }
