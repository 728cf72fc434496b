/*
 * Runs the common dialogs (file, colour, font, folder and print) behind the MFC-style classes.
 * Each DoModal first asks Scripted. While a CQnCommonDialogScript exists, every dialog is logged
 * as a QnCommonDialogRecord and answered from its queue, with no UI. Otherwise the dialog is asked
 * live, through Qt on the GUI thread via OnGui or through a message box for printing, and the
 * answer is written back into the dialog's Win32-style structure and fields. The file dialog also
 * remembers the folder of the last chosen file, which StartFolder uses for the next Open or Save
 * dialog.
 */
#include "guibridge.h"
#include "qnmfcgui/commdlg.h"
#include "qnmfcgui/msgbox.h"

#include <QColorDialog>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QFileDialog>
#include <QFontDialog>

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>

IMPLEMENT_DYNAMIC(CCommonDialog, CDialog)
IMPLEMENT_DYNAMIC(CFileDialog, CCommonDialog)
IMPLEMENT_DYNAMIC(CColorDialog, CCommonDialog)
IMPLEMENT_DYNAMIC(CFontDialog, CCommonDialog)
IMPLEMENT_DYNAMIC(CQnFolderDialog, CCommonDialog)
IMPLEMENT_DYNAMIC(CPrintDialog, CCommonDialog)

namespace {

// This is the process-wide state behind CQnCommonDialogScript. Its constructor sets active and its
// destructor clears it, and every member is read and written under lock.
struct Script {
    std::mutex lock;
    bool active = false;
    std::deque<QnCommonDialogAnswer> answers;
    std::vector<QnCommonDialogRecord> records;
};

Script& S()
{
    // It is allocated once and never deleted, so it stays usable while other statics are
    // destroyed.
    static auto* s = new Script;
    return *s;
}

// With a script: records the dialog and gives the scripted answer (a
// cancel once it is spent). Without one: nothing.
std::optional<QnCommonDialogAnswer> Scripted(QnCommonDialogRecord rec)
{
    Script& s = S();
    std::lock_guard g(s.lock);
    if (!s.active)
        return std::nullopt;
    QnCommonDialogAnswer a;
    // Answers are used in the order given, one per dialog shown. The answer's ok is copied into
    // the record, so Records shows what each dialog returned.
    if (!s.answers.empty()) {
        a = s.answers.front();
        s.answers.pop_front();
    }
    rec.ok = a.ok;
    s.records.push_back(rec);
    return a;
}

// Runs fn on the GUI thread (the caller waits); false without a GUI.
bool OnGui(const std::function<void()>& fn)
{
    // When already on the GUI thread, fn runs directly instead of going through RunOnGuiSync.
    if (qn::gui::IsGuiThread()) {
        fn();
        return true;
    }
    return qn::gui::HasGui() && qn::gui::RunOnGuiSync(fn);
}

bool Exists(const CString& path)
{
    struct stat st{};
    // Only regular files count: a directory, or a path stat cannot read, is treated as not
    // existing. This drives the overwrite and must-exist checks in CFileDialog::DoModal.
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// "desc|pat;pat|desc|pat||" -> Qt's "desc (pat pat);;desc (pat)".
QString QtFilter(const CString& mfc, const CString& defExt)
{
    QStringList parts = QString::fromLatin1(mfc.GetString()).split('|');
    QStringList out;
    // Worked: "Text|*.txt;*.log|All|*.*||" becomes "Text (*.txt *.log);;All (*.*)". The first
    // empty description ends the list, and an odd leftover piece is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break;
        QString pats = parts[i + 1];
        pats.replace(';', ' ');
        out << parts[i] + " (" + pats + ")";
    }
    // With no usable filter, a default extension "txt" gives the single filter "*.txt".
    if (out.isEmpty() && !defExt.IsEmpty())
        out << QString("*.%1").arg(QString::fromLatin1(defExt.GetString()));
    return out.join(";;");
}

DWORD Tid() { return static_cast<DWORD>(::GetCurrentThreadId()); }

// This is set by SetPrintFileAsked and shown in the live print prompt.
std::string g_printFileAsked;

// The folder of the file last chosen in an Open or Save dialog.
std::mutex& LastFolderLock()
{
    static auto* m = new std::mutex;
    return *m;
}
std::string& LastFolder()
{
    static auto* s = new std::string;
    return *s;
}

// Where an Open or Save dialog starts: the file's own folder, else the
// initial folder, else the folder last chosen in this process, else the
// user's documents folder; never the working folder, which is wherever the
// program happened to be started.
std::string StartFolder(const char* file, const char* initialDir)
{
    const std::string name(file ? file : "");
    // "/home/a/x.txt" starts in "/home/a" and "/x.txt" starts in "/". A bare "x.txt" falls through
    // to the later choices.
    if (const std::size_t slash = name.rfind('/'); slash != std::string::npos)
        return slash == 0 ? std::string("/") : name.substr(0, slash);
    if (initialDir && *initialDir)
        return initialDir;
    {
        std::lock_guard g(LastFolderLock());
        if (!LastFolder().empty())
            return LastFolder();
    }
    return qn::gui::DocumentsFolder();
}

} // namespace

std::string qn::gui::DocumentsFolder()
{
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to the home folder when Qt gives no documents location or it is not an existing
    // folder.
    if (!docs.isEmpty() && QFileInfo(docs).isDir())
        return docs.toLocal8Bit().toStdString();
    return QDir::homePath().toLocal8Bit().toStdString();
}

void qn::gui::SetPrintFileAsked(const std::string& path) { g_printFileAsked = path; }
std::string qn::gui::PrintFileAsked() { return g_printFileAsked; }

CQnCommonDialogScript::CQnCommonDialogScript(std::vector<QnCommonDialogAnswer> answers)
{
    Script& s = S();
    std::lock_guard g(s.lock);
    // Starting a script replaces any queued answers and clears earlier records.
    s.active = true;
    s.answers.assign(answers.begin(), answers.end());
    s.records.clear();
}

CQnCommonDialogScript::~CQnCommonDialogScript()
{
    Script& s = S();
    std::lock_guard g(s.lock);
    // Ending the script discards unused answers and the records, so Records must be read while it
    // still exists.
    s.active = false;
    s.answers.clear();
    s.records.clear();
}

void CQnCommonDialogScript::Push(const QnCommonDialogAnswer& answer)
{
    Script& s = S();
    std::lock_guard g(s.lock);
    s.answers.push_back(answer);
}

std::vector<QnCommonDialogRecord> CQnCommonDialogScript::Records() const
{
    Script& s = S();
    std::lock_guard g(s.lock);
    return s.records;
}

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt, LPCTSTR lpszFileName, DWORD dwFlags,
                         LPCTSTR lpszFilter, CWnd* pParentWnd)
    : CCommonDialog(pParentWnd), m_bOpen(bOpenFileDialog), m_strDefExt(lpszDefExt), m_strFilter(lpszFilter)
{
    // The API form of the filter: '|' becomes the zero separator.
    std::string z(m_strFilter.GetString());
    // Example: "Text|*.txt||" becomes "Text\0*.txt\0\0". The explicit length keeps the embedded
    // zeros in the CString.
    for (char& c : z)
        if (c == '|')
            c = '\0';
    m_strFilterZ = CString(z.data(), static_cast<int>(z.size()));
    if (lpszFileName)
        std::strncpy(m_szFile, lpszFileName, sizeof m_szFile - 1);
    m_ofn.lStructSize = sizeof m_ofn;
    m_ofn.hwndOwner = pParentWnd ? pParentWnd->GetSafeHwnd() : nullptr;
    // lpstrFilter and lpstrDefExt point into the member CStrings, so they follow those members'
    // buffers.
    m_ofn.lpstrFilter = m_strFilter.IsEmpty() ? nullptr : m_strFilterZ.GetString();
    m_ofn.nFilterIndex = 1;
    m_ofn.lpstrFile = m_szFile;
    m_ofn.nMaxFile = sizeof m_szFile;
    m_ofn.Flags = dwFlags;
    m_ofn.lpstrDefExt = m_strDefExt.IsEmpty() ? nullptr : m_strDefExt.GetString();
}

INT_PTR CFileDialog::DoModal()
{
    const DWORD tid = Tid();
    // Multiple selection applies to Open dialogs only; a Save dialog ignores OFN_ALLOWMULTISELECT.
    const bool multiple = m_bOpen && (m_ofn.Flags & OFN_ALLOWMULTISELECT) != 0;
    m_paths.clear();
    // Loops until an answer is a cancel or passes the checks below. Each pass records and consumes
    // a new answer, so after a scripted name is rejected, the next queued answer is taken.
    for (;;) {
        QnCommonDialogRecord rec{m_bOpen ? QnCommonDialogKind::Open : QnCommonDialogKind::Save,
                                 m_ofn.lpstrTitle ? m_ofn.lpstrTitle : "",
                                 m_strFilter.GetString(),
                                 m_szFile,
                                 m_ofn.Flags,
                                 tid,
                                 false};
        const std::string folder = StartFolder(m_szFile, m_ofn.lpstrInitialDir);
        std::optional<QnCommonDialogAnswer> a = Scripted(rec);
        if (!a) {
            QnCommonDialogAnswer live;
            OnGui([&] {
                const QString caption = QString::fromLatin1(m_ofn.lpstrTitle ? m_ofn.lpstrTitle : "");
                // A bare name starts in the start folder, not the working
                // folder (which is wherever the program was started).
                const std::string name(m_szFile);
                // A name with a slash is used as it is. A bare name is joined to the start folder:
                // folder "/home/a" and "x.txt" give "/home/a/x.txt", and an empty name gives the
                // folder alone.
                const QString dir = QString::fromLocal8Bit(
                    (name.find('/') != std::string::npos ? name
                                                         : folder + (name.empty() ? "" : "/" + name))
                        .c_str());
                const QString filter = QtFilter(m_strFilter, m_strDefExt);
                if (multiple) {
                    const QStringList picked = QFileDialog::getOpenFileNames(nullptr, caption, dir, filter);
                    std::vector<std::string> paths;
                    for (const QString& p : picked)
                        paths.push_back(p.toLocal8Bit().toStdString());
                    live = QnCommonDialogAnswer::Paths(std::move(paths));
                    return;
                }
                // We ask about replacing files ourselves, with our text.
                const QString p = m_bOpen ? QFileDialog::getOpenFileName(nullptr, caption, dir, filter)
                                          : QFileDialog::getSaveFileName(nullptr, caption, dir, filter, nullptr,
                                                                         QFileDialog::DontConfirmOverwrite);
                live.ok = !p.isEmpty();
                live.path = p.toLocal8Bit().toStdString();
            });
            a = live;
        }
        if (!a->ok)
            return IDCANCEL;
        // A filter index above zero replaces the current one; zero keeps it.
        if (a->filterIndex > 0)
            m_ofn.nFilterIndex = static_cast<DWORD>(a->filterIndex);
        std::vector<CString> paths{CString(a->path.c_str())};
        // The first path is always a->path. The extra picks in a->more count only for a
        // multiple-select Open.
        if (multiple)
            for (const std::string& more : a->more)
                paths.emplace_back(more.c_str());
        bool again = false;
        for (CString& path : paths) {
            // A name without an extension gets the default one.
            const int slash = path.ReverseFind('/');
            // Only the part after the last slash is checked for a dot. With default "txt",
            // "/a.b/notes" becomes "/a.b/notes.txt" while "notes.md" is kept as it is.
            if (!m_strDefExt.IsEmpty() && path.Mid(slash + 1).Find('.') < 0)
                path += CString(".") + m_strDefExt;
            // Answering anything but Yes runs the dialog again. A missing file for an Open with
            // OFN_FILEMUSTEXIST does the same after its message. The first failing path stops the
            // check of the rest.
            if (!m_bOpen && (m_ofn.Flags & OFN_OVERWRITEPROMPT) && Exists(path)) {
                CString text = path + " already exists.\nDo you want to replace it?";
                again = AfxMessageBox(text, MB_YESNO | MB_ICONEXCLAMATION) != IDYES;
            } else if (m_bOpen && (m_ofn.Flags & OFN_FILEMUSTEXIST) && !Exists(path)) {
                CString text = path + "\nFile not found.\nCheck the file name and try again.";
                AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
                again = true;
            }
            if (again)
                break;
        }
        if (again)
            continue;
        m_paths = paths;
        const CString& path = paths.front();
        m_strPath = path;
        // The folder is remembered only when the slash is not the first character, so "/x.txt"
        // leaves it unchanged.
        if (const int slash = path.ReverseFind('/'); slash > 0) {
            std::lock_guard g(LastFolderLock());
            LastFolder() = static_cast<LPCTSTR>(path.Left(slash));
        }
        std::strncpy(m_szFile, path, sizeof m_szFile - 1);
        m_szFile[sizeof m_szFile - 1] = '\0';
        // Worked: for "/home/a/x.txt" the name starts at 8 and the dot is at 9, so nFileExtension
        // is 10. For "/home/a.b/x" the dot at 7 lies before the name, so it is 0.
        const int name = m_strPath.ReverseFind('/') + 1;
        m_ofn.nFileOffset = static_cast<WORD>(name);
        const int dot = m_strPath.ReverseFind('.');
        m_ofn.nFileExtension = static_cast<WORD>(dot >= name ? dot + 1 : 0);
        return IDOK;
    }
}

// A position is the index of the next path plus one, so the first is not
// null.
POSITION CFileDialog::GetStartPosition() const
{
    return m_paths.empty() ? nullptr : reinterpret_cast<POSITION>(std::uintptr_t{1});
}

CString CFileDialog::GetNextPathName(POSITION& pos) const
{
    const std::size_t index = reinterpret_cast<std::uintptr_t>(pos) - 1;
    if (pos == nullptr || index >= m_paths.size()) {
        pos = nullptr;
        return CString();
    }
    // With three paths, pos 1 returns index 0 and moves to 2, pos 2 returns index 1 and moves to
    // 3, and pos 3 returns index 2 and sets pos to null.
    pos = index + 1 < m_paths.size() ? reinterpret_cast<POSITION>(std::uintptr_t{index + 2}) : nullptr;
    return m_paths[index];
}

// Without a slash, ReverseFind gives -1 and the whole path is the name.
CString CFileDialog::GetFileName() const { return m_strPath.Mid(m_strPath.ReverseFind('/') + 1); }

CString CFileDialog::GetFileExt() const
{
    const CString name = GetFileName();
    const int dot = name.ReverseFind('.');
    // The name "x.tar.gz" gives "gz"; a name without a dot has no extension.
    return dot < 0 ? CString() : name.Mid(dot + 1);
}

CString CFileDialog::GetFileTitle() const
{
    const CString name = GetFileName();
    const int dot = name.ReverseFind('.');
    // The name "x.tar.gz" gives "x.tar"; a name without a dot is its own title.
    return dot < 0 ? name : name.Left(dot);
}

CString CFileDialog::GetFolderPath() const
{
    const int slash = m_strPath.ReverseFind('/');
    return slash < 0 ? CString() : m_strPath.Left(slash);
}

CColorDialog::CColorDialog(COLORREF clrInit, DWORD dwFlags, CWnd* pParentWnd) : CCommonDialog(pParentWnd)
{
    m_cc.lStructSize = sizeof m_cc;
    m_cc.hwndOwner = pParentWnd ? pParentWnd->GetSafeHwnd() : nullptr;
    m_cc.rgbResult = clrInit;
    // CC_RGBINIT is added only for a non-zero initial colour, so black leaves the flags as given.
    m_cc.Flags = dwFlags | (clrInit ? CC_RGBINIT : 0);
}

INT_PTR CColorDialog::DoModal()
{
    char init[16];
    // The record carries the initial COLORREF as six hex digits; 0x0000FF prints as "0000FF".
    std::snprintf(init, sizeof init, "%06X", static_cast<unsigned>(m_cc.rgbResult));
    std::optional<QnCommonDialogAnswer> a =
        Scripted({QnCommonDialogKind::Color, "", "", init, m_cc.Flags, Tid(), false});
    if (!a) {
        QnCommonDialogAnswer live;
        const COLORREF c = m_cc.rgbResult;
        OnGui([&] {
            const QColor q = QColorDialog::getColor(QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
            live.ok = q.isValid();
            // A cancelled Qt colour dialog gives an invalid colour, which makes ok false.
            live.color = RGB(q.red(), q.green(), q.blue());
        });
        a = live;
    }
    if (!a->ok)
        return IDCANCEL;
    m_cc.rgbResult = a->color;
    return IDOK;
}

CFontDialog::CFontDialog(LPLOGFONT lplfInitial, DWORD dwFlags, CDC*, CWnd* pParentWnd) : CCommonDialog(pParentWnd)
{
    if (lplfInitial)
        m_lf = *lplfInitial;
    m_cf.lStructSize = sizeof m_cf;
    m_cf.hwndOwner = pParentWnd ? pParentWnd->GetSafeHwnd() : nullptr;
    m_cf.lpLogFont = &m_lf;
    m_cf.Flags = dwFlags | (lplfInitial ? CF_INITTOLOGFONTSTRUCT : 0);
}

INT_PTR CFontDialog::DoModal()
{
    std::optional<QnCommonDialogAnswer> a =
        Scripted({QnCommonDialogKind::Font, "", "", m_lf.lfFaceName, m_cf.Flags, Tid(), false});
    if (!a) {
        QnCommonDialogAnswer live;
        const LOGFONT init = m_lf;
        OnGui([&] {
            bool ok = false;
            QFont f(QString::fromLatin1(init.lfFaceName));
            if (init.lfHeight)
                f.setPixelSize(std::abs(static_cast<int>(init.lfHeight)));
            const QFont r = QFontDialog::getFont(&ok, f);
            live.ok = ok;
            if (ok) {
                std::strncpy(live.font.lfFaceName, r.family().toLatin1().constData(), LF_FACESIZE - 1);
                // A font sized in pixels reports no point size, so 10 points is assumed.
                const int pt = r.pointSize() > 0 ? r.pointSize() : 10;
                live.pointSize = pt * 10;
                // Pixels of the em at 96 pixels per inch, negative as GDI's
                // character height.
                live.font.lfHeight = -((pt * 96 + 36) / 72);
                live.font.lfWeight = r.bold() ? FW_BOLD : 400;
                live.font.lfItalic = r.italic() ? 1 : 0;
            }
        });
        a = live;
    }
    if (!a->ok)
        return IDCANCEL;
    m_lf = a->font;
    // A scripted answer without a point size gets one from the height, in tenths: a height of -13
    // gives (13 * 720 + 48) / 96 = 98.
    m_cf.iPointSize = a->pointSize ? a->pointSize
                                   : static_cast<int>((std::abs(static_cast<int>(m_lf.lfHeight)) * 720 + 48) / 96);
    m_cf.rgbColors = a->color;
    return IDOK;
}

CQnFolderDialog::CQnFolderDialog(LPCTSTR lpszTitle, LPCTSTR lpszInitial, CWnd* pParentWnd)
    : CCommonDialog(pParentWnd), m_strTitle(lpszTitle), m_strPath(lpszInitial)
{
}

INT_PTR CQnFolderDialog::DoModal()
{
    std::optional<QnCommonDialogAnswer> a =
        Scripted({QnCommonDialogKind::Folder, m_strTitle.GetString(), "", m_strPath.GetString(), 0, Tid(), false});
    if (!a) {
        QnCommonDialogAnswer live;
        OnGui([&] {
            const QString p = QFileDialog::getExistingDirectory(nullptr, QString::fromLatin1(m_strTitle.GetString()),
                                                                QString::fromLatin1(m_strPath.GetString()));
            live.ok = !p.isEmpty();
            live.path = p.toLocal8Bit().toStdString();
        });
        a = live;
    }
    if (!a->ok)
        return IDCANCEL;
    CString p(a->path.c_str());
    // Trailing slashes are dropped but a lone "/" is kept, so "/tmp//" becomes "/tmp".
    while (p.GetLength() > 1 && p[p.GetLength() - 1] == '/')
        p = p.Left(p.GetLength() - 1);
    m_strPath = p;
    return IDOK;
}

CPrintDialog::CPrintDialog(BOOL bPrintSetupOnly, DWORD dwFlags, CWnd* pParentWnd)
    : CCommonDialog(pParentWnd), m_bSetup(bPrintSetupOnly)
{
    m_pd.lStructSize = sizeof m_pd;
    m_pd.hwndOwner = pParentWnd ? pParentWnd->GetSafeHwnd() : nullptr;
    m_pd.Flags = dwFlags | (bPrintSetupOnly ? PD_PRINTSETUP : 0);
    m_pd.nCopies = 1;
    m_pd.nFromPage = m_pd.nToPage = m_pd.nMinPage = m_pd.nMaxPage = 1;
}

INT_PTR CPrintDialog::DoModal()
{
    std::optional<QnCommonDialogAnswer> a = Scripted(
        {m_bSetup ? QnCommonDialogKind::PrintSetup : QnCommonDialogKind::Print, "", "", "", m_pd.Flags, Tid(), false});
    if (!a) {
        // No printer dialog of our own yet: asked live, the user confirms
        // printing to the default device.
        CString text = m_bSetup ? "Use the default printer (PDF file)?" : "Print to the default printer (PDF file)?";
        // The file set by SetPrintFileAsked is shown on its own line when printing, not for setup.
        if (const std::string file = qn::gui::PrintFileAsked(); !m_bSetup && !file.empty())
            text += CString("\n") + file.c_str();
        const int r = AfxMessageBox(text, MB_OKCANCEL | MB_ICONQUESTION);
        return r == IDOK ? IDOK : IDCANCEL;
    }
    // A scripted answer only decides OK or Cancel; none of its fields reach m_pd.
    return a->ok ? IDOK : IDCANCEL;
}
