// The profile as INI files in the per-user Windows directory.
#include "qnmfcgui/profile.h"
#include "appstate.h"
#include "qnmfcgui/winthread.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <strings.h>

namespace {

// One mutex guards both the name map and every INI read or rewrite, so two writers in this process
// never interleave their read-modify-write of a file.
std::mutex g_lock;

// key is the sanitised registry key (empty when none is set) and profile the sanitised INI base
// name; EnsureNames points the CWinApp's m_pszProfileName and m_pszRegistryKey into these strings.
struct AppNames {
    std::string key;
    std::string profile;
};
// Never destroyed, for the same reason as the document state's map.
std::map<const CWinApp*, AppNames>& Names()
{
    static auto* names = new std::map<const CWinApp*, AppNames>;
    return *names;
}

// A name from the program becomes one path component and nothing else.
std::string Component(const char* name)
{
    // "a/b" becomes "a_b"; null, empty, "." and ".." all become "_", so the result can only name
    // an entry inside one directory.
    std::string out = name ? name : "";
    for (char& c : out)
        if (c == '/' || c == '\\')
            c = '_';
    if (out.empty() || out == "." || out == "..")
        out = "_";
    return out;
}

std::string WindowsDir()
{
    char buf[MAX_PATH + 1] = {};
    GetWindowsDirectoryA(buf, sizeof buf);
    return buf;
}

// A profile that is not a regular file (a named pipe would hold the
// program at start) reads as empty.
std::vector<std::string> ReadLines(const std::string& path)
{
    std::vector<std::string> lines;
    QnDataBytes bytes;
    // An unreadable or missing file gives no lines: reads fall back to their defaults and writes
    // start from an empty file.
    if (!QnReadDataFile(path.c_str(), bytes))
        return lines;
    const char* p = reinterpret_cast<const char*>(bytes.data.get());
    const char* end = p + bytes.size;
    while (p < end) {
        // CRLF and LF files split alike; a last line without a newline is kept, and a trailing
        // newline adds no empty line, because p then reaches end.
        const char* eol = std::find(p, end, '\n');
        std::string line(p, eol);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        p = eol == end ? end : eol + 1;
    }
    return lines;
}

std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

bool SectionName(const std::string& line, std::string& name)
{
    std::string t = Trim(line);
    // "[ Foo ]" yields "Foo"; "[]" is still a header, with an empty name.
    if (t.size() < 2 || t.front() != '[' || t.back() != ']')
        return false;
    name = Trim(t.substr(1, t.size() - 2));
    return true;
}

bool EntryOf(const std::string& line, std::string& key, std::string& value)
{
    // Only the first '=' splits, so "a = b=c" gives key "a" and value "b=c"; lines without '=' or
    // with a blank key are kept as text, not entries.
    size_t eq = line.find('=');
    if (eq == std::string::npos)
        return false;
    key = Trim(line.substr(0, eq));
    value = Trim(line.substr(eq + 1));
    return !key.empty();
}

bool Same(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

bool MakeDirs(const std::string& path)
{
    // Every prefix that ends before a '/' is made, then the whole path: "/h/u/w" makes "/h",
    // "/h/u", "/h/u/w". Starting at 1 skips the empty prefix of an absolute path.
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            std::string part = path.substr(0, i);
            if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
                return false;
        }
    }
    return true;
}

// A value is one line: line breaks would make new entries on reading.
std::string OneLine(const char* v)
{
    // Callers pass only a non-null value.
    std::string s = v;
    for (char& c : s)
        if (c == '\n' || c == '\r')
            c = ' ';
    return s;
}

CString PathFor(const CWinApp* app)
{
    // With key "K" and profile "P" this gives "<windir>/K/P.ini"; with no key, "<windir>/P.ini".
    const AppNames& n = Names()[app];
    std::string dir = WindowsDir();
    if (!n.key.empty())
        dir += "/" + n.key;
    return CString((dir + "/" + n.profile + ".ini").c_str());
}

void EnsureNames(CWinApp* app)
{
    AppNames& n = Names()[app];
    // The profile name is fixed on first use, so a later change to the app name does not move the
    // profile.
    if (n.profile.empty())
        n.profile = Component(app->m_pszAppName ? app->m_pszAppName : AfxGetAppName());
    app->m_pszProfileName = n.profile.c_str();
    app->m_pszRegistryKey = n.key.empty() ? nullptr : n.key.c_str();
}

} // namespace

CString QnIniRead(const CString& path, LPCTSTR section, LPCTSTR entry, LPCTSTR def, BOOL* found)
{
    // found tells an empty value from a missing one. Each section with the matching name is
    // searched, and the first matching key wins; a null section or entry always gives def.
    if (found)
        *found = FALSE;
    std::lock_guard<std::mutex> lock(g_lock);
    bool inSection = false;
    for (const std::string& line : ReadLines(static_cast<LPCTSTR>(path))) {
        std::string name, key, value;
        if (SectionName(line, name)) {
            inSection = section && Same(name, section);
        } else if (inSection && entry && EntryOf(line, key, value) && Same(key, entry)) {
            if (found)
                *found = TRUE;
            return CString(value.c_str());
        }
    }
    return CString(def ? def : "");
}

BOOL QnIniWrite(const CString& path, LPCTSTR section, LPCTSTR entry, LPCTSTR value)
{
    // A null entry drops the whole section, header included. A null value drops the entry.
    // Otherwise the first match is replaced in place and later duplicates are dropped. Without a
    // match, the entry goes at the end of the first matching section.
    if (!section)
        return FALSE;
    std::lock_guard<std::mutex> lock(g_lock);
    const std::string file = static_cast<LPCTSTR>(path);
    std::vector<std::string> lines = ReadLines(file);
    std::vector<std::string> out;
    bool inSection = false, sectionSeen = false, written = false;
    auto addEntry = [&] {
        if (!written && entry && value)
            out.push_back(std::string(entry) + "=" + OneLine(value));
        written = true;
    };
    for (const std::string& line : lines) {
        std::string name, key, v;
        if (SectionName(line, name)) {
            if (inSection)
                addEntry();
            inSection = Same(name, section);
            if (inSection) {
                sectionSeen = true;
                if (!entry)
                    continue;
            }
            out.push_back(line);
            continue;
        }
        if (inSection) {
            if (!entry)
                continue;
            if (EntryOf(line, key, v) && Same(key, entry)) {
                if (!written && value)
                    out.push_back(key + "=" + OneLine(value));
                written = true;
                continue;
            }
        }
        out.push_back(line);
    }
    if (inSection)
        addEntry();
    // A new section is appended only when there is an entry and a value to put in it.
    if (!sectionSeen && entry && value) {
        out.push_back("[" + std::string(section) + "]");
        out.push_back(std::string(entry) + "=" + OneLine(value));
    }
    const size_t slash = file.rfind('/');
    // Parent folders are made first, so the first write under a new registry key can create its
    // file.
    if (slash != std::string::npos && !MakeDirs(file.substr(0, slash)))
        return FALSE;
    std::string text;
    for (const std::string& l : out)
        text += l + "\r\n";
    return QnSaveWholeFile(file.c_str(), text.data(), text.size());
}

CString QnProfilePath()
{
    CWinApp* app = AfxGetApp();
    std::lock_guard<std::mutex> lock(g_lock);
    // Without an application object, the name comes from AfxGetAppName, there is no registry key,
    // and nothing is kept in the map.
    if (!app) {
        std::string p = WindowsDir() + "/" + Component(AfxGetAppName()) + ".ini";
        return CString(p.c_str());
    }
    EnsureNames(app);
    return PathFor(app);
}

void CWinApp::SetRegistryKey(LPCTSTR lpszRegistryKey)
{
    std::lock_guard<std::mutex> lock(g_lock);
    // A null or empty key puts the profile directly in the Windows directory.
    Names()[this].key = lpszRegistryKey && *lpszRegistryKey ? Component(lpszRegistryKey) : std::string();
    EnsureNames(this);
}

UINT CWinApp::GetProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nDefault)
{
    BOOL found = FALSE;
    const CString v = QnIniRead(QnProfilePath(), lpszSection, lpszEntry, "", &found);
    if (!found)
        return static_cast<UINT>(nDefault);
    const char* s = v;
    char* end = nullptr;
    // "0x1F" gives 31 and "12px" gives 12. A value with no digits, such as "abc", gives 0 rather
    // than nDefault, which is used only when the entry is missing.
    const bool hex = (s[0] == '0' && (s[1] == 'x' || s[1] == 'X'));
    const long long n = std::strtoll(hex ? s + 2 : s, &end, hex ? 16 : 10);
    if (end == (hex ? s + 2 : s))
        return 0;
    return static_cast<UINT>(n);
}

BOOL CWinApp::WriteProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nValue)
{
    // Sixteen bytes hold any 32-bit int, as "-2147483648" is eleven characters.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", nValue);
    return QnIniWrite(QnProfilePath(), lpszSection, lpszEntry, buf);
}

CString CWinApp::GetProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszDefault)
{
    return QnIniRead(QnProfilePath(), lpszSection, lpszEntry, lpszDefault, nullptr);
}

BOOL CWinApp::WriteProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszValue)
{
    return QnIniWrite(QnProfilePath(), lpszSection, lpszEntry, lpszValue);
}

void qn::gui::ForgetProfileNames(const CWinApp* app)
{
    std::lock_guard<std::mutex> lock(g_lock);
    // The app's m_pszProfileName and m_pszRegistryKey point into this entry, so they must not be
    // read after it is erased.
    Names().erase(app);
}
