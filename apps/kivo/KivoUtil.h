// Small helpers shared by Kivo's classes: bounded line reading for the text
// formats, the message boxes, relative paths, and the hook through which
// tests drive Kivo's modal dialogs.
#pragma once

#include "qnmfcgui.h"

#include <cstdio>
#include <functional>
#include <string>

// The one length limit of class names and image paths, in bytes, on every
// way in (typed, dropped, chosen, read from a file). Linux paths may be up
// to 4095 bytes; a longer name is refused, never cut (a cut path names
// another file).
constexpr int kKivoMaxText = 4095;

enum class KivoLine { Ok, End, TooLong };

// Reads one line of `file` into `line` without its "\n" or "\r\n".
// End: nothing was left to read. TooLong: the line has more than `limit`
// bytes (the rest of it is consumed).
KivoLine KivoReadLine(FILE* file, std::string& line, int limit = kKivoMaxText);
// The next line that is not blank (spaces, tabs, a lone "\r"), as the
// word-reading formats skipped such lines.
KivoLine KivoReadNonBlankLine(FILE* file, std::string& line, int limit = kKivoMaxText);
// Whole-line integers: optional blanks, an optional sign, digits, optional
// blanks; out of int range or anything else fails.
bool KivoParseInt(const std::string& text, int& value);
bool KivoParseIntPair(const std::string& text, int& a, int& b);

// A name or path that may be stored as one line: not empty, at most
// kKivoMaxText bytes, without line breaks.
bool KivoIsStorableText(const char* text);

// Printf-style message box (1024-byte buffer, like the system's own), OK only.
void KivoMessageBoxPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Image paths. A picture chosen, dropped or named now is kept with its full
// path (a relative `path` counts from the working folder): a path relative
// to the working folder named another file, or none, once the document was
// opened from another folder.
CString KivoFullPath(LPCTSTR path);
// The folder (absolute, no trailing '/') of a document path.
CString KivoFolderOf(LPCTSTR documentPath);
// A path read from a document in `documentFolder`: a relative one is looked
// for there first, then in the working folder, and the first that can be
// opened (KivoCanOpenFile) is returned in full; one found in neither is
// returned as written.
CString KivoResolveStoredPath(LPCTSTR path, LPCTSTR documentFolder);
// The form `path` is written in a document in `documentFolder`: relative to
// that folder when the picture lies in it or below (the folder can move
// with its pictures), else as it is.
CString KivoStoredPath(LPCTSTR path, LPCTSTR documentFolder);
// True when `path` (relative ones from the working folder) is a regular
// file this process may read.
bool KivoCanOpenFile(LPCTSTR path);
// `path` (relative to `fromDir` or absolute) made relative to `toDir`, or
// absolute when no relative form exists.
CString KivoRebasePath(LPCTSTR path, LPCTSTR fromDir, LPCTSTR toDir);
CString KivoCurrentDirectory();

// Writes `path` through the save helper (QnSaveFile, port/win32): a
// temporary beside the real file that replaces it once `write`, the flush
// and the close succeeded; on any failure the old file stays and the
// temporary goes.
bool KivoWriteFileAtomically(const char* path, const std::function<bool(FILE*)>& write);

// Kivo's modal and modeless dialogs call the hook once they are up (from
// within their own message loop), so tests can drive them as a user would.
using KivoDialogHook = std::function<void(CDialog&)>;
void KivoSetDialogHook(KivoDialogHook hook);

// Base of Kivo's dialogs: calls the hook after initialisation.
class CKivoDialog : public CDialog {
public:
    explicit CKivoDialog(UINT nIDTemplate, CWnd* pParent = nullptr) : CDialog(nIDTemplate, pParent) {}
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};
