/*
 * Turns a list of image files into the frames of the movie-reader base. BeforeRun rewinds the list
 * and checks every path. It marks the ones it cannot open in a per-run table, and a box names each
 * newly missing path once. ReadFrame then walks the list, either in order or from a random draw.
 * It skips marked entries, loads one file and passes the image through optional 24-bit conversion,
 * crop and resize, in that order. The records store the settings and then the list, and loading
 * resolves every stored path against the archive.
 */
#include "QnCadImageFileReader.h"
#include "GetFilePathDlg.h"

#include "QnCadGif89FileReader.h"
#include "QnDibCrop.h"
#include "QnImageFileGraberConfigDlg.h"
#include "qnbase.h"

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

namespace {

// BeforeRun reads through this pointer at every start, so the variable it points at must outlive
// all later runs; null means the seed comes from the clock.
const unsigned* s_testSeed = nullptr;

// A file the node could open: a regular file it may read. Whether it
// decodes is found when it is read.
bool CanOpen(const CString& path)
{
    struct stat st {};
    // A directory or device passes stat but fails S_ISREG. The access check then needs read
    // permission, so an unreadable regular file counts as missing here.
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode) && ::access(path, R_OK) == 0;
}

// At most this many paths are named in the box; the rest are counted.
constexpr int kPathsNamed = 10;

} // namespace

void CQnCadImageFileReader::SetSeedForTests(const unsigned* seed)
{
    s_testSeed = seed;
}

CQnCadImageFileReader::CQnCadImageFileReader()
    : m_nListPosition(0), m_bLoop(true), m_bConvertTo24Bits(false), m_bResize(false), m_nRandomOrder(0),
      m_nResizeWidth(256), m_nResizeHeight(128), m_rectCrop(0, 0, 0, 0)
{
    Name() = "ImageFileReader";
    m_description = "Read image or sequence of image files(bmp, jpg)";
}

CQnCadImageFileReader::~CQnCadImageFileReader() {}

bool CQnCadImageFileReader::BeforeRun()
{
    // The seed is set before the base call, so even a run that is then refused has reseeded the
    // process-wide generator that random order draws from.
    QnSrand(s_testSeed ? *s_testSeed : static_cast<unsigned>(std::time(nullptr)));
    m_nListPosition = 0;
    // The base resets its failure counters first; an empty list is refused with no box of this
    // node's own.
    if (!CQnCadMovieFileReader::BeforeRun() || m_fileList.GetSize() == 0)
        return false;
    const int count = static_cast<int>(m_fileList.GetSize());
    // The table is rebuilt at the list's size with every entry cleared, so marks from an earlier
    // run never carry over.
    m_unreadable.assign(static_cast<std::size_t>(count), 0);
    std::vector<CString> missing, unreported;
    for (int i = 0; i < count; ++i) {
        const CString& path = m_fileList[i];
        const std::string key(static_cast<LPCTSTR>(path));
        if (CanOpen(path)) {
            // A path that can be opened again is dropped from the reported set, so it is named
            // again if it later goes missing.
            m_reportedMissing.erase(key);
            continue;
        }
        m_unreadable[static_cast<std::size_t>(i)] = 1;
        missing.push_back(path);
        // insert fails for a path named before, including a second copy of the same path in this
        // list. That path still counts in missing but is not named again.
        if (m_reportedMissing.insert(key).second)
            unreported.push_back(path);
    }
    // Example: with 5 files, 2 missing and one of them named in an earlier run, the box names only
    // the other one, under "2 of its 5". If all 5 are missing, every one is named whatever was
    // reported before.
    const bool none = static_cast<int>(missing.size()) == count;
    if (none || !unreported.empty())
        ReportMissing(none ? missing : unreported, static_cast<int>(missing.size()), none);
    // The run starts when at least one file can be opened.
    return !none;
}

// One box for what the node cannot open (a document moved, or opened from
// another folder than its pictures were stored for): the node's stderr
// lines alone left an empty display unexplained.
void CQnCadImageFileReader::ReportMissing(const std::vector<CString>& paths, int missing, bool none)
{
    CString text;
    // The count is of all missing files, so it can exceed the paths listed below it when only
    // newly missing ones are passed in.
    text.Format("%s:%d cannot open %d of its %d image files:", static_cast<LPCTSTR>(Name()), IdNumber(), missing,
                static_cast<int>(m_fileList.GetSize()));
    // Example: 13 paths gives 10 lines of paths, then "... and 3 more".
    const int named = std::min(static_cast<int>(paths.size()), kPathsNamed);
    for (int i = 0; i < named; ++i)
        text += "\n" + paths[static_cast<std::size_t>(i)];
    if (static_cast<int>(paths.size()) > named) {
        CString more;
        more.Format("\n... and %d more", static_cast<int>(paths.size()) - named);
        text += more;
    }
    if (none)
        text += "\nIt has nothing to show and does not start.";
    // The box is modal, so BeforeRun waits on it before the run starts or is refused.
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

int CQnCadImageFileReader::NumberOfFrame()
{
    // The base takes this as the length of a pass when it decides a whole pass has failed.
    return static_cast<int>(m_fileList.GetSize());
}

// The base's index is ignored; m_nListPosition is this node's own cursor and survives between
// calls.
CDib* CQnCadImageFileReader::ReadFrame(int)
{
    const int count = static_cast<int>(m_fileList.GetSize());
    if (count == 0)
        return NULL;
    // Past the end, the cursor either wraps to 0 or, with loop off, stays there so that every
    // later call gives NULL.
    if (m_nListPosition >= count) {
        if (!m_bLoop)
            return NULL;
        m_nListPosition = 0;
    }
    // Files found unreadable in this run are passed over without trying
    // them again (each try printed its failure anew): the next readable one
    // is read instead, in list order (from the drawn place in random order,
    // so the draws stay those of the generator).
    auto unreadable = [this](int i) {
        return static_cast<std::size_t>(i) < m_unreadable.size() && m_unreadable[static_cast<std::size_t>(i)] != 0;
    };
    const bool random = m_nRandomOrder == 1;
    if (random)
        m_nListPosition = QnRand() % count;
    // passed counts the entries stepped over. After count steps every entry has been found
    // unreadable, and the call gives NULL. Example: with 3 entries, 0 and 1 marked and the cursor
    // at 0, the loop steps to 1, then 2, and file 2 is read.
    for (int passed = 0; unreadable(m_nListPosition); ++passed) {
        if (passed == count)
            return NULL;
        if (++m_nListPosition >= count) {
            // In list order with loop off, skipping past the end gives NULL; random order always
            // wraps.
            if (!m_bLoop && !random)
                return NULL;
            m_nListPosition = 0;
        }
    }
    CDib* image = new CDib;
    if (!image->Load(m_fileList[m_nListPosition])) {
        // The reason is kept for the base's one message when a whole pass yields nothing.
        m_strReadFailure = m_fileList[m_nListPosition] + ": " + CDib::LastLoadFailure();
        delete image;
        // Marking the entry means later calls in this run skip it without loading it again; the
        // bound check stops a list grown since BeforeRun from writing past the table.
        if (static_cast<std::size_t>(m_nListPosition) < m_unreadable.size())
            m_unreadable[static_cast<std::size_t>(m_nListPosition)] = 1;
        // The cursor moves past the failed file, so the next call tries the one after it.
        ++m_nListPosition;
        return NULL;
    }
    // Each step replaces the image only when its helper returns a new one; on NULL the image
    // carries on unchanged into the next step.
    if (m_bConvertTo24Bits) {
        if (CDib* full = QnConvertDibTo24(*image)) {
            delete image;
            image = full;
        }
    }
    // The default all-zero rectangle is empty, so no crop is made until one is set.
    if (!m_rectCrop.IsRectEmpty()) {
        if (CDib* cut = QnCropDib(*image, m_rectCrop)) {
            delete image;
            image = cut;
        }
    }
    // Resizing comes after the crop, so the output has the set size whatever was cut.
    if (m_bResize) {
        if (CDib* sized = QnResizeDib(*image, m_nResizeWidth, m_nResizeHeight)) {
            delete image;
            image = sized;
        }
    }
    // In random order this advance is overwritten by the next call's draw.
    ++m_nListPosition;
    return image;
}

void CQnCadImageFileReader::DrawSelf(CDC* pDC)
{
    CQnCadMovieFileReader::DrawSelf(pDC);
    QnDrawMovieLabel(pDC, m_viewRect, "bmp", CPoint(0, 3), "jpg", CPoint(1, 15));
}

bool CQnCadImageFileReader::SaveSelf(CArchive& ar)
{
    CQnCadMovieFileReader::SaveSelf(ar);
    // Flags go out as ints 0 or 1, in exactly the order LoadSelf reads them back.
    ar << static_cast<int>(m_bLoop ? 1 : 0) << static_cast<int>(m_bConvertTo24Bits ? 1 : 0)
       << static_cast<int>(m_bResize ? 1 : 0) << m_nRandomOrder << m_nResizeWidth << m_nResizeHeight
       << static_cast<int>(m_rectCrop.left) << static_cast<int>(m_rectCrop.top) << static_cast<int>(m_rectCrop.right)
       << static_cast<int>(m_rectCrop.bottom);
    m_fileList.Serialize(ar);
    return true;
}

bool CQnCadImageFileReader::LoadSelf(CArchive& ar)
{
    CQnCadMovieFileReader::LoadSelf(ar);
    int loop, convert, resize, l, t, r, b;
    ar >> loop >> convert >> resize >> m_nRandomOrder >> m_nResizeWidth >> m_nResizeHeight >> l >> t >> r >> b;
    // Only a stored 1 reads as true.
    m_bLoop = loop == 1;
    m_bConvertTo24Bits = convert == 1;
    m_bResize = resize == 1;
    m_rectCrop.SetRect(l, t, r, b);
    // The old list is emptied first. The reported set is cleared as well, so a freshly loaded
    // document names its missing files again.
    m_fileList.RemoveAll();
    m_reportedMissing.clear();
    m_fileList.Serialize(ar);
    for (INT_PTR i = 0; i < m_fileList.GetSize(); ++i)
        m_fileList[i] = QnResolveStoredPath(m_fileList[i], ar);
    return true;
}

bool CQnCadImageFileReader::ConfigSelf()
{
    CQnImageFileGraberConfigDlg dlg(NULL);
    // The dialog edits the list itself through this pointer, and every field is copied back after
    // DoModal whatever it returns, so Cancel does not undo changes.
    dlg.SetFileNameList(&m_fileList);
    dlg.m_rectCrop = m_rectCrop;
    dlg.m_bConvertTo24 = m_bConvertTo24Bits;
    dlg.m_bLoop = m_bLoop;
    dlg.m_nWidth = m_nResizeWidth;
    dlg.m_nHeight = m_nResizeHeight;
    dlg.m_bResize = m_bResize;
    dlg.m_bRandom = m_nRandomOrder == 1;
    dlg.DoModal();
    m_rectCrop = dlg.m_rectCrop;
    m_bConvertTo24Bits = dlg.m_bConvertTo24 != 0;
    m_bLoop = dlg.m_bLoop != 0;
    m_nResizeWidth = dlg.m_nWidth;
    m_nResizeHeight = dlg.m_nHeight;
    m_bResize = dlg.m_bResize != 0;
    // Random order is kept as an int, 1 for on and 0 for off.
    m_nRandomOrder = dlg.m_bRandom ? 1 : 0;
    return true;
}
