#include "DirectoryString.h"

#include <limits.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kSeparator = '/';
const char* const kMacroNames[] = {"windowsdir", "systemdir", "currentdir", "datedir"};

} // namespace

void (*CDirectoryString::s_pfnGetLocalTime)(SYSTEMTIME*) = &GetLocalTime;

CDirectoryString::CDirectoryString() = default;

CDirectoryString::CDirectoryString(const CDirectoryString& other) : m_strPath(other.m_strPath) {}

CDirectoryString::CDirectoryString(const char* text) { ProcessMacros(text); }

CDirectoryString::CDirectoryString(const CString& text) { ProcessMacros(text); }

CDirectoryString::CDirectoryString(const wchar_t* text)
{
    std::string narrow;
    for (const wchar_t* p = text; p && *p; ++p)
        narrow += (*p >= 0 && *p <= 0xFF) ? static_cast<char>(*p) : '?';
    ProcessMacros(narrow.c_str());
}

CDirectoryString::~CDirectoryString() = default;

CDirectoryString& CDirectoryString::operator=(const CDirectoryString& other)
{
    m_strPath = other.m_strPath;
    return *this;
}

CString CDirectoryString::operator=(const CString& text)
{
    ProcessMacros(text);
    return m_strPath;
}

CString CDirectoryString::operator=(const char* text)
{
    ProcessMacros(text);
    return m_strPath;
}

CString CDirectoryString::operator+=(const char* text)
{
    CString whole = m_strPath;
    whole += text ? text : "";
    ProcessMacros(whole);
    return m_strPath;
}

CString CDirectoryString::operator+=(char c)
{
    CString whole = m_strPath;
    whole += c;
    ProcessMacros(whole);
    return m_strPath;
}

CString CDirectoryString::operator+=(const CString& text)
{
    CString whole = m_strPath;
    whole += text;
    ProcessMacros(whole);
    return m_strPath;
}

void CDirectoryString::ProcessMacros(const char* text)
{
    if (text == NULL)
        return;
    Expand(text);
    if (!EndsWithSeparator()) {
        CString again = m_strPath;
        again += kSeparator;
        Expand(again);
    }
}

// One pass over the text: plain text is kept, a bracketed name is replaced
// by its directory (or dropped when it names none), and an opening bracket
// without a closing one ends the scan with the rest kept as it is.
void CDirectoryString::Expand(const char* text)
{
    std::vector<char> work(text, text + std::strlen(text) + 1);
    m_strPath.Empty();
    char* rest = work.data();
    for (;;) {
        char* open = std::strchr(rest, '[');
        if (open == NULL)
            break;
        char* close = std::strchr(open + 1, ']');
        if (close == NULL)
            break;
        *open = '\0';
        Concat(rest);
        *close = '\0';
        ExpandMacro(open + 1);
        rest = close + 1;
    }
    Concat(rest);
}

bool CDirectoryString::EndsWithSeparator() const
{
    const int n = m_strPath.GetLength();
    return n > 0 && (m_strPath[n - 1] == '/' || m_strPath[n - 1] == '\\');
}

void CDirectoryString::GetWindowsDirectory()
{
    // Paths here may be longer than MAX_PATH: a buffer that cannot hold one
    // would leave it empty.
    char buffer[PATH_MAX] = "";
    ::GetWindowsDirectory(buffer, sizeof buffer);
    m_strPath = buffer;
    Fixate();
}

void CDirectoryString::GetSystemDirectory()
{
    // Paths here may be longer than MAX_PATH: a buffer that cannot hold one
    // would leave it empty.
    char buffer[PATH_MAX] = "";
    ::GetSystemDirectory(buffer, sizeof buffer);
    m_strPath = buffer;
    Fixate();
}

void CDirectoryString::GetCurrentDirectory()
{
    // Paths here may be longer than MAX_PATH: a buffer that cannot hold one
    // would leave it empty.
    char buffer[PATH_MAX] = "";
    ::GetCurrentDirectory(sizeof buffer, buffer);
    m_strPath = buffer;
    Fixate();
}

void CDirectoryString::GetDateDirectory()
{
    char buffer[16];
    GetDateString(buffer);
    m_strPath = buffer;
    Fixate();
}

void CDirectoryString::Fixate()
{
    if (!EndsWithSeparator())
        m_strPath += kSeparator;
}

void CDirectoryString::ExpandMacro(char* name)
{
    CDirectoryString value;
    switch (GetMacroIndex(name)) {
    case 0: value.GetWindowsDirectory(); break;
    case 1: value.GetSystemDirectory(); break;
    case 2: value.GetCurrentDirectory(); break;
    case 3: value.GetDateDirectory(); break;
    default: return;
    }
    Concat(value.m_strPath);
}

int CDirectoryString::GetMacroIndex(char* name)
{
    if (name == NULL)
        return -1;
    for (int i = 0; i < 4; ++i)
        if (std::strcmp(name, kMacroNames[i]) == 0)
            return i;
    return -1;
}

void CDirectoryString::GetDateString(char* buffer)
{
    SYSTEMTIME now{};
    s_pfnGetLocalTime(&now);
    std::snprintf(buffer, 9, "%02d%02d%04d", now.wDay % 100, now.wMonth % 100, now.wYear % 10000);
}

void CDirectoryString::Concat(const char* text) { m_strPath += text; }
