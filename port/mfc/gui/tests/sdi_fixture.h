// The example program's test fixture: an application with the SDI template,
// a fresh profile, the frame made by ProcessShellCommand; helpers shared by
// the frame, menu and bar tests.
#pragma once

#include "sdi_app.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

namespace sditest {

inline bool PumpUntil(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        MSG msg;
        ::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE);
        std::this_thread::yield();
    }
    return true;
}

inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty())
            out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

inline std::string WindowsDir()
{
    char buf[MAX_PATH + 1] = {};
    GetWindowsDirectoryA(buf, sizeof buf);
    return buf;
}

class CTestApp : public CWinApp {
public:
    CTestApp() : CWinApp("SdiTest") {}
    int m_nAbout = 0;
    // Idle passes the application's loop has run.
    int m_nIdlePasses = 0;
    BOOL OnIdle(LONG lCount) override
    {
        ++m_nIdlePasses;
        return CWinApp::OnIdle(lCount);
    }
    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        return CSdiSplash::SplashFilterMessage(pMsg) || CWinApp::PreTranslateMessage(pMsg);
    }

protected:
    void OnAbout() { ++m_nAbout; }
    DECLARE_MESSAGE_MAP()
};


class SdiTest : public testing::Test {
protected:
    virtual CRuntimeClass* FrameClass() { return RUNTIME_CLASS(CSdiFrame); }
    void SetUp() override
    {
        ASSERT_TRUE(QnIsGuiThread());
        SdiRegisterResources();
        // Empty for every test: a document an earlier run saved would bring
        // up the replace prompt of the save dialog.
        dir = WindowsDir() + "/docs";
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
        std::filesystem::create_directories(dir);
        app.SetRegistryKey("Qn Tests");
        std::remove(QnProfilePath());
        app.LoadStdProfileSettings(4);
        app.AddDocTemplate(
            new CSingleDocTemplate(IDR_SDI, RUNTIME_CLASS(CSdiDoc), FrameClass(), RUNTIME_CLASS(CSdiView)));
        CCommandLineInfo info;
        ASSERT_TRUE(app.ProcessShellCommand(info));
        frame = dynamic_cast<CSdiFrame*>(app.m_pMainWnd);
        ASSERT_NE(frame, nullptr);
    }
    void TearDown() override
    {
        if (app.m_pMainWnd) {
            if (CDocument* d = frame->GetActiveDocument())
                d->SetModifiedFlag(FALSE);
            app.m_pMainWnd->DestroyWindow();
        }
        // The quit the closing main frame posts is not for the next test.
        MSG msg;
        while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    CSdiDoc* Doc() { return static_cast<CSdiDoc*>(frame->GetActiveDocument()); }
    CSdiView* View() { return dynamic_cast<CSdiView*>(frame->GetActiveView()); }
    void Command(UINT id) { frame->SendMessage(WM_COMMAND, id, 0); }
    CString Caption()
    {
        CString s;
        frame->GetWindowText(s);
        return s;
    }

    CTestApp app;
    CSdiFrame* frame = nullptr;
    std::string dir;
};

} // namespace sditest
