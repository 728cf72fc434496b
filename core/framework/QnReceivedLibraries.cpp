/*
 * Decides which libraries a document may name. A name is admitted only as a bare file name, either
 * matching a library already mapped into the process or naming a regular file in the program's own
 * folder. Anything else is recorded once so that ReportMissing can list it. The list belongs to a
 * CQnReceivedLibraries object that a CScope makes current for its thread, restoring the previous
 * one on exit so scopes can nest.
 */
#include "QnReceivedLibraries.h"

#include "QnCoreUtil.h"

#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

namespace {

// There is one current list per thread, so documents opened on different threads do not share one.
thread_local CQnReceivedLibraries* t_current = nullptr;

std::string FileName(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path of a library of that file name among those loaded now; a load of
// it only counts one more reference and runs nothing.
std::string LoadedWithName(const std::string& name)
{
    struct Search {
        const std::string* name;
        std::string found;
    } search{&name, {}};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            // Entries without an absolute path are skipped, such as the main program, which
            // reports an empty name. Returning 1 ends the walk at the first match.
            if (info->dlpi_name == nullptr || info->dlpi_name[0] != '/')
                return 0;
            if (FileName(info->dlpi_name) != *s->name)
                return 0;
            s->found = info->dlpi_name;
            return 1;
        },
        &search);
    return search.found;
}

// The program's own folder, where its plug-ins lie.
std::string PluginFolder()
{
    char exe[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return std::string();
    // readlink writes no terminator, so n alone gives the length. Keeping the trailing slash lets
    // the caller append a file name directly; a path with no slash yields an empty folder.
    const std::string path(exe, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/') + 1);
}

bool IsRegularFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

CQnReceivedLibraries::CQnReceivedLibraries() = default;
CQnReceivedLibraries::~CQnReceivedLibraries() = default;

CString CQnReceivedLibraries::Admit(const char* named)
{
    const std::string path = named != NULL ? named : "";
    const std::string name = FileName(path);
    // Only the last part of the path is used, so folders named in the document are never searched;
    // "." and ".." are refused.
    if (!name.empty() && name != "." && name != "..") {
        const std::string loaded = LoadedWithName(name);
        if (!loaded.empty())
            return CString(loaded.c_str());
        const std::string folder = PluginFolder();
        if (!folder.empty() && IsRegularFile(folder + name))
            return CString((folder + name).c_str());
    }
    // A path is listed once however often it is asked for. A NULL or empty name ends up here too
    // and is recorded as missing.
    for (INT_PTR i = 0; i < m_missing.GetSize(); ++i)
        if (m_missing[i] == path.c_str())
            return CString();
    m_missing.Add(path.c_str());
    return CString();
}

void CQnReceivedLibraries::ReportMissing(const char* text)
{
    if (m_missing.GetSize() == 0)
        return;
    CString list;
    for (INT_PTR i = 0; i < m_missing.GetSize(); ++i)
        list += m_missing[i] + "\n";
    // The list is cleared before it is shown, so each missing library is reported only once.
    m_missing.RemoveAll();
    if (text != NULL) {
        MessageBoxPrintf(text, (LPCTSTR)list);
        return;
    }
    MessageBoxPrintf("This document uses libraries that are not loaded here:\n%sThey were not loaded: a library "
                     "runs its code as soon as it loads.\nIf you trust them, load them with Load DLL and open the "
                     "document again.",
                     (LPCTSTR)list);
}

CQnReceivedLibraries* CQnReceivedLibraries::Current() { return t_current; }

CQnReceivedLibraries::CScope::CScope(CQnReceivedLibraries* libraries) : m_previous(t_current)
{
    t_current = libraries;
}

CQnReceivedLibraries::CScope::~CScope() { t_current = m_previous; }
