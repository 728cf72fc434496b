// CDirectoryString: a directory path whose text may name directories by
// macro: "[windowsdir]", "[systemdir]", "[currentdir]" and "[datedir]"
// (day, month, year as eight digits). Names are case-sensitive; an unknown
// bracketed name is dropped; an opening bracket without a closing one is
// kept as text. After every expansion the text ends with the path
// separator, '/' in this build (a trailing '\' counts as one too).
//
// Threads: one thread at a time. "[currentdir]" reads the process's current
// directory, which every thread shares.
#pragma once

#include "qnwin.h"
#include "qnmfc.h"

class AFX_EXT_CLASS CDirectoryString {
public:
    CDirectoryString();
    CDirectoryString(const CDirectoryString& other);
    CDirectoryString(const char* text);
    CDirectoryString(const CString& text);
    // Characters above 255 become '?' (the text is one byte a character).
    CDirectoryString(const wchar_t* text);
    virtual ~CDirectoryString();

    CDirectoryString& operator=(const CDirectoryString& other);
    CString operator=(const CString& text);
    CString operator=(const char* text);
    // Append raw text, then expand the whole text again.
    CString operator+=(const char* text);
    CString operator+=(char c);
    CString operator+=(const CString& text);

    // The held text becomes the expansion of text; null changes nothing.
    void ProcessMacros(const char* text);
    void GetWindowsDirectory();
    void GetSystemDirectory();
    void GetCurrentDirectory();
    // The date folder name, relative: eight digits and the separator.
    void GetDateDirectory();
    // Appends the separator unless the text already ends with one.
    void Fixate();

    // The expanded path; callers read it directly.
    CString m_strPath;

protected:
    void ExpandMacro(char* name);
    // 0 windowsdir, 1 systemdir, 2 currentdir, 3 datedir, -1 anything else.
    int GetMacroIndex(char* name);
    // Writes the eight digits of today's date (day, month, year) and a
    // terminator into buffer (at least 9 bytes).
    void GetDateString(char* buffer);
    void Concat(const char* text);

    // The clock of "[datedir]"; tests set another one.
    static void (*s_pfnGetLocalTime)(SYSTEMTIME* time);

private:
    void Expand(const char* text);
    bool EndsWithSeparator() const;
};
