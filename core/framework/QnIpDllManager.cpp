/*
 * Owns the loaded libraries in m_dlls and a fixed table m_table of function records, of which the
 * first m_nCount are in use, filled from each library's records and from built-in functions.
 * Functions are found by index or by name (linear, first match) and run through the run and init
 * pointers in their record. The library list persists as a text file, a count line and then one
 * path per line, or in an archive as a count and then the paths; loading either loads each path
 * again.
 */
#include "QnIpDllManager.h"

#include "DirectoryListing.h"
#include "QnReceivedLibraries.h"
#include "QnSIpBuildIn.h"
#include "qnbase/dirselector.h"

#include <climits>
#include <cstring>
#include <new>
#include <string>

namespace {

// One line of a list file, whole, without its line end; false at the end of
// the file.
bool ReadLine(FILE* file, std::string& line)
{
    // Example: "abc\n" gives "abc" and true; a last line without a line end still gives true;
    // nothing left gives false. A carriage return stays in and is removed by Trimmed.
    line.clear();
    int c;
    while ((c = fgetc(file)) != EOF && c != '\n')
        line.push_back(static_cast<char>(c));
    return c != EOF || !line.empty();
}

// Example: " a.so\r" gives "a.so"; a line of only blanks gives an empty string.
std::string Trimmed(const std::string& s)
{
    const char* blanks = " \t\r\f\v";
    const size_t first = s.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

} // namespace

CQnIpDllManager::CQnIpDllManager() : m_nCount(0) {}

CQnIpDllManager::CQnIpDllManager(char* listFile) : m_nCount(0)
{
    if (!Load(listFile))
        fprintf(stderr, "fail loading IpDLL --> %s\n", listFile);
}

CQnIpDllManager::~CQnIpDllManager() { Destroy(); }

// Records are not cleared; resetting the count hides them from every lookup.
void CQnIpDllManager::Destroy()
{
    for (INT_PTR i = 0; i < m_dlls.GetSize(); ++i) {
        m_dlls[i]->Free();
        delete m_dlls[i];
    }
    m_dlls.RemoveAll();
    m_nCount = 0;
}

// Copying stops when the table is full; records copied before that stay. Example: room for 2 of 5
// records copies 2 and returns false.
bool CQnIpDllManager::CopyRecords(const SIpFunction* records, int n)
{
    for (int i = 0; i < n; ++i) {
        if (m_nCount >= kMaxFunctions) {
            fprintf(stderr, "Too many IP function Added");
            return false;
        }
        m_table[m_nCount] = records[i];
        m_table[m_nCount].Terminate();
        ++m_nCount;
    }
    return true;
}

bool CQnIpDllManager::LoadDll(char* path)
{
    CQnIpDll* dll = new CQnIpDll;
    dll->Load(path);
    if (!dll->IsValid()) {
        delete dll;
        fprintf(stderr, "Fail Loading %s\n", path);
        return false;
    }
    for (INT_PTR i = 0; i < m_dlls.GetSize(); ++i) {
        // Duplicates are found by library name, not by path, so the same library under another
        // file is refused too.
        if (*m_dlls[i]->GetDllName() == *dll->GetDllName()) {
            AfxMessageBox("The dll is already installed");
            fprintf(stderr, "Dll %s is already installed", (LPCTSTR)*dll->GetDllName());
            delete dll;
            return false;
        }
    }
    // The library is kept even when the table fills part way, with only the records that fitted
    // listed.
    CopyRecords(dll->GetSIpFunction(), dll->GetNumberOfFunctions());
    m_dlls.Add(dll);
    fprintf(stderr, "Loaded %s\n", (LPCTSTR)*dll->GetDllName());
    return true;
}

// Used for list and archive loading: unlike LoadDll it neither checks for an installed library of
// the same name nor shows a message box.
void CQnIpDllManager::LoadListed(const char* path)
{
    if (std::strlen(path) >= PATH_MAX) {
        fprintf(stderr, "Fail Loading %s\n", path);
        return;
    }
    // Load takes a writable buffer, so the const path is copied.
    std::string writable(path);
    CQnIpDll* dll = new CQnIpDll;
    dll->Load(writable.data());
    if (!dll->IsValid()) {
        delete dll;
        fprintf(stderr, "Fail Loading %s\n", path);
        return;
    }
    CopyRecords(dll->GetSIpFunction(), dll->GetNumberOfFunctions());
    m_dlls.Add(dll);
    fprintf(stderr, "Loaded %s\n", (LPCTSTR)*dll->GetDllName());
}

void CQnIpDllManager::UnloadDll(char*) { fprintf(stderr, "CQnIpDllManager::UnloadDll() is a dummy\n"); }

int CQnIpDllManager::ScanDll(char* folder)
{
    CString dir;
    if (folder == NULL) {
        CDirSelectorDialog chooser("LookFor IP-Dll");
        if (!chooser.DoBrowse())
            return 0;
        dir = chooser.GetPath();
    } else {
        dir = folder;
    }
    fprintf(stderr, "looking in %s for IP_DLL\n", (LPCTSTR)dir);
    CDirectoryListing listing(dir, "*.so", "*.*", 1);
    CStringArray files;
    if (listing.Files() != NULL)
        files.Copy(*listing.Files());
    for (INT_PTR i = 0; i < files.GetSize(); ++i) {
        std::string path = std::string((LPCTSTR)dir) + "/" + (LPCTSTR)files[i];
        if (LoadDll(path.data()))
            fprintf(stderr, "found IP-DLL at %s\n", (LPCTSTR)files[i]);
    }
    // The count of files found, not of libraries loaded. Example: three .so files of which one
    // loads returns 3.
    return static_cast<int>(files.GetSize());
}

bool CQnIpDllManager::LoadLines(FILE* file)
{
    std::string line;
    int count = 0;
    bool haveCount = false;
    while (!haveCount && ReadLine(file, line)) {
        const std::string text = Trimmed(line);
        if (text.empty())
            continue;
        // atoi turns a line that is not a number into 0, which loads nothing.
        count = std::atoi(text.c_str());
        haveCount = true;
    }
    if (!haveCount || count < 1)
        return true;
    // Blank lines are skipped and do not count; lines past the count are ignored, and a file that
    // ends early just stops. Example: "2", blank, "a.so", "b.so", "c.so" loads a.so and b.so.
    for (int loaded = 0; loaded < count && ReadLine(file, line);) {
        const std::string path = Trimmed(line);
        if (path.empty())
            continue;
        LoadListed(path.c_str());
        ++loaded;
    }
    return true;
}

bool CQnIpDllManager::Load(char* listFile)
{
    // A list that is not a regular file (a pipe would wait for a writer)
    // reads as missing.
    FILE* file = listFile != NULL ? QnOpenDataStream(listFile) : NULL;
    // A missing list is not an error; Load always reports true.
    if (file == NULL)
        return true;
    LoadLines(file);
    fclose(file);
    return true;
}

bool CQnIpDllManager::Save(char* listFile)
{
    // With no library loaded nothing is written and any old list stays as it was.
    if (m_dlls.GetSize() == 0)
        return true;
    // The list replaces the old one only once it is whole on disk.
    return listFile != NULL && QnSaveThroughStream(listFile, [this](FILE* file) { return Save(file); });
}

bool CQnIpDllManager::Load(FILE* file)
{
    if (file != NULL)
        LoadLines(file);
    return true;
}

bool CQnIpDllManager::Save(FILE* file)
{
    if (file == NULL)
        return false;
    // The same layout LoadLines reads: the count, then one file name per line.
    fprintf(file, "%d\n", static_cast<int>(m_dlls.GetSize()));
    for (INT_PTR i = 0; i < m_dlls.GetSize(); ++i)
        fprintf(file, "%s\n", (LPCTSTR)*m_dlls[i]->GetDllFileName());
    return true;
}

bool CQnIpDllManager::Load(CArchive& ar)
{
    int count = 0;
    ar >> count;
    // Paths are read one by one; a count the archive cannot hold ends in the
    // archive's end-of-file exception, never in an allocation. Read from a
    // file from elsewhere, a path loads only as that file's rule admits it.
    CQnReceivedLibraries* received = CQnReceivedLibraries::Current();
    for (int i = 0; i < count; ++i) {
        CString path;
        ar >> path;
        // A refused path is skipped without counting against the stored count.
        if (received != NULL && (path = received->Admit(path)).IsEmpty())
            continue;
        LoadListed(path);
    }
    return true;
}

bool CQnIpDllManager::Save(CArchive& ar)
{
    // Read back by Load(CArchive&) as a count and then the file names.
    ar << static_cast<int>(m_dlls.GetSize());
    for (INT_PTR i = 0; i < m_dlls.GetSize(); ++i)
        ar << *m_dlls[i]->GetDllFileName();
    return true;
}

bool CQnIpDllManager::AddIpFunction(SIpFunction* records, int n)
{
    // No records or a NULL pointer is a success that adds nothing.
    if (n < 1 || records == NULL)
        return true;
    return CopyRecords(records, n);
}

bool CQnIpDllManager::AddIpFunction(char* name, SIpRunFunction run, SIpInitFunction init)
{
    // Built-in functions are listed under the library name "BuildIn", which GetFunctionNameByDll
    // matches.
    char buildIn[] = "BuildIn";
    return AddIpFunction(name, buildIn, run, init);
}

bool CQnIpDllManager::AddIpFunction(char* name, char* dllName, SIpRunFunction run, SIpInitFunction init)
{
    if (m_nCount >= kMaxFunctions) {
        fprintf(stderr, "Too many IP function Added");
        return false;
    }
    // A name must leave room for its terminator: one whose length equals the field size is
    // refused.
    if (name == NULL || dllName == NULL || std::strlen(name) >= SIpFunction::kFunctionNameSize ||
        std::strlen(dllName) >= SIpFunction::kDllNameSize) {
        fprintf(stderr, "CQnIpDllManager::AddIpFunction() name too long\n");
        return false;
    }
    m_table[m_nCount].Set(name, dllName, run, init);
    ++m_nCount;
    return true;
}

void CQnIpDllManager::AddBuildinIpFunction()
{
    const SQnSIpBuildIn* table = QnSIpBuildInTable();
    for (int i = 0; i < QnSIpBuildInCount(); ++i) {
        // The name is copied because AddIpFunction takes a writable char pointer; failures past a
        // full table are ignored.
        std::string name(table[i].name);
        AddIpFunction(name.data(), table[i].run, table[i].init);
    }
}

int CQnIpDllManager::GetIpFunctionIdx(char* name)
{
    // A NULL name finds nothing and gives -1.
    for (unsigned i = 0; name != NULL && i < m_nCount; ++i)
        if (std::strcmp(m_table[i].m_szFunctionName, name) == 0)
            return static_cast<int>(i);
    return -1;
}

// An unsigned index needs only the upper check.
SIpFunction* CQnIpDllManager::GetIpFunction(unsigned int index) { return index < m_nCount ? &m_table[index] : NULL; }

SIpFunction* CQnIpDllManager::GetIpFunction(char* name)
{
    const int i = GetIpFunctionIdx(name);
    return i < 0 ? NULL : &m_table[i];
}

int CQnIpDllManager::RunIpInitFunction(int index)
{
    if (index < 0 || static_cast<unsigned>(index) >= m_nCount)
        return -1;
    // A record without an init function still reports 1; only a bad index gives -1.
    if (m_table[index].m_pInit != NULL)
        m_table[index].m_pInit();
    return 1;
}

int CQnIpDllManager::RunIpInitFunction(char* name)
{
    const int i = GetIpFunctionIdx(name);
    return i < 0 ? -1 : RunIpInitFunction(i);
}

int CQnIpDllManager::RunIpFunction(int index, CDibImage* image, CStdioEdit* console)
{
    // The cast turns a negative index into a huge one, so this one test rejects both; example: -1
    // becomes 4294967295, past any count.
    if (static_cast<unsigned>(index) >= m_nCount)
        return -1;
    if (m_table[index].m_pRun == NULL) {
        fprintf(stderr, "CQnIpDllManager::RunIpFunction() %s has no run function\n", m_table[index].m_szFunctionName);
        return -1;
    }
    // The run function's own result is passed back.
    return m_table[index].m_pRun(image, console);
}

int CQnIpDllManager::RunIpFunction(char* name, CDibImage* image, CStdioEdit* console)
{
    const int i = GetIpFunctionIdx(name);
    return i < 0 ? -1 : RunIpFunction(i, image, console);
}

void CQnIpDllManager::GetLoadedDllName(CStringArray& names)
{
    names.RemoveAll();
    for (INT_PTR i = 0; i < m_dlls.GetSize(); ++i)
        names.Add(*m_dlls[i]->GetDllName());
}

void CQnIpDllManager::GetFunctionNameByDll(CString& dllName, CStringArray& names)
{
    names.RemoveAll();
    for (unsigned i = 0; i < m_nCount; ++i)
        if (dllName == m_table[i].m_szDllName)
            names.Add(m_table[i].m_szFunctionName);
}

CArray<CQnIpDll*, CQnIpDll*>& CQnIpDllManager::GetIpDLLArray() { return m_dlls; }

// A reference, so a caller can change the count of records in use.
unsigned int& CQnIpDllManager::NumberOfIpFunction() { return m_nCount; }
