// Registered window classes and the windows made from them.
#include "qnmfcgui/wndclass.h"

#include "qnmfcgui/dc.h"
#include "qnmfcgui/gdiobj.h"
#include "qnmfcgui/winapi.h"
#include "qnmfcgui/wnd.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <string>

namespace {

// The class as stored. `name` holds a copy of the caller's class name, and `wc.lpszClassName` is
// pointed at that copy, so the caller's string may go away after registration.
struct ClassEntry {
    WNDCLASS wc{};
    std::string name; // wc.lpszClassName points here
    ATOM atom = 0;
};

// Lookup key: the name lower-cased byte by byte, so "Edit" and "EDIT" name one class. A null name
// gives the empty key.
std::string Key(LPCTSTR name)
{
    std::string k = name ? name : "";
    std::transform(k.begin(), k.end(), k.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return k;
}

struct Registry {
    std::mutex m;
    std::map<std::string, ClassEntry> classes;
    // The next atom to hand out, counting up from 0xC000 with each registration. Unregistering a
    // class does not give its atom back.
    ATOM next = 0xC000;
};

Registry& Reg()
{
    static Registry* r = new Registry; // outlives every static window
    return *r;
}

// Copies the class out while the lock is held, so the caller can keep using the copy after the
// lock is released, even if the class is unregistered meanwhile.
bool Lookup(LPCTSTR name, WNDCLASS& out)
{
    auto& r = Reg();
    std::lock_guard g(r.m);
    auto it = r.classes.find(Key(name));
    if (it == r.classes.end())
        return false;
    out = it->second.wc;
    return true;
}

// A window whose messages go to its class's procedure. It deletes itself
// after WM_NCDESTROY, as the window is all there is of it.
class CProcWnd : public CWnd {
public:
    // `gone` points at CreateWindowEx's local flag. WindowProc sets it when the window is
    // destroyed, so the failure path knows the object has already deleted itself.
    CProcWnd(const WNDCLASS& wc, bool* gone) : m_wc(wc), m_gone(gone) {}

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The class procedure sees every message first. Only after it returns, and only on
        // WM_NCDESTROY, does the object clear its handle and delete itself. After that, only the
        // local `r` is used.
        const LRESULT r = m_wc.lpfnWndProc(m_hWnd, message, wParam, lParam);
        if (message == WM_NCDESTROY) {
            if (m_gone)
                *m_gone = true;
            m_hWnd = nullptr;
            delete this;
        }
        return r;
    }

    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The class brush fills the whole client rectangle and the function returns 1 to report
        // the background as erased. If the DC is unknown it returns 0 (not erased).
        if (message == WM_ERASEBKGND && m_wc.hbrBackground) {
            CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam));
            if (!dc)
                return 0;
            RECT rc;
            ::GetClientRect(m_hWnd, &rc);
            CBrush* brush = static_cast<CBrush*>(CGdiObject::FromHandle(m_wc.hbrBackground));
            dc->FillRect(&rc, brush);
            return 1;
        }
        // The class cursor is applied on every WM_SETCURSOR. Classes without a cursor fall through
        // to the base handling.
        if (message == WM_SETCURSOR && m_wc.hCursor) {
            ::SetCursor(m_wc.hCursor);
            return TRUE;
        }
        return CWnd::DefWindowProc(message, wParam, lParam);
    }

    // Set only while CreateWindowEx runs (its caller's local flag).
    void Forget() { m_gone = nullptr; }

private:
    WNDCLASS m_wc;
    bool* m_gone;
};

} // namespace

// Rejects a null struct, a null or empty name, or a missing procedure with
// ERROR_INVALID_PARAMETER. A name already registered, compared case-insensitively, fails with
// ERROR_CLASS_ALREADY_EXISTS.
ATOM RegisterClass(const WNDCLASS* lpWndClass)
{
    if (!lpWndClass || !lpWndClass->lpszClassName || !*lpWndClass->lpszClassName || !lpWndClass->lpfnWndProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto& r = Reg();
    std::lock_guard g(r.m);
    const std::string key = Key(lpWndClass->lpszClassName);
    if (r.classes.count(key)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    ClassEntry& e = r.classes[key];
    e.wc = *lpWndClass;
    e.name = lpWndClass->lpszClassName;
    e.wc.lpszClassName = e.name.c_str();
    // The menu name is not kept, so GetClassInfo always reports none.
    e.wc.lpszMenuName = nullptr;
    e.atom = r.next++;
    return e.atom;
}

#ifndef ERROR_CLASS_DOES_NOT_EXIST
// Used only if the platform headers lack this code.
#define ERROR_CLASS_DOES_NOT_EXIST 1411u
#endif

// Only the module that registered a class takes it away.
BOOL UnregisterClass(LPCTSTR lpClassName, HINSTANCE hInstance)
{
    auto& r = Reg();
    std::lock_guard g(r.m);
    auto it = r.classes.find(Key(lpClassName));
    // A name registered under a different hInstance is reported exactly like an unknown name.
    if (it == r.classes.end() || it->second.wc.hInstance != hInstance) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    r.classes.erase(it);
    return TRUE;
}

// The instance argument is ignored; the class is found by name alone.
BOOL GetClassInfo(HINSTANCE, LPCTSTR lpClassName, LPWNDCLASS lpWndClass)
{
    WNDCLASS wc;
    if (!lpWndClass || !Lookup(lpClassName, wc))
        return FALSE;
    *lpWndClass = wc;
    return TRUE;
}

HWND CreateWindowEx(DWORD dwExStyle, LPCTSTR lpClassName, LPCTSTR lpWindowName, DWORD dwStyle, int x, int y,
                    int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE, LPVOID lpParam)
{
    WNDCLASS wc;
    if (!Lookup(lpClassName, wc)) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    // Starts false. It becomes true only if the window is destroyed during creation, and then
    // CProcWnd has already freed `w`.
    bool gone = false;
    auto* w = new CProcWnd(wc, &gone);
    if (!w->CreateEx(dwExStyle, lpClassName, lpWindowName, dwStyle, x, y, nWidth, nHeight, hWndParent, hMenu,
                     lpParam)) {
        // Destroyed during creation: the window took its object with it.
        if (!gone)
            delete w;
        return nullptr;
    }
    // Detaches the local flag before returning, because the flag goes out of scope while a later
    // WM_NCDESTROY would still write through the pointer.
    w->Forget();
    return w->GetSafeHwnd();
}

LRESULT DefWindowProc(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    CWnd* w = CWnd::FromHandle(hWnd);
    // An unknown handle gets 0.
    return w ? w->DefWindowProc(Msg, wParam, lParam) : 0;
}
