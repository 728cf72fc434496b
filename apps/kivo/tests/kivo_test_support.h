// What Kivo's tests share: a started GUI in a scratch working directory,
// image files made by the test, stdout capture, and a small frame that
// carries the class bar and hosts the sample view, as the program's does.
#pragma once

#include "ClassListBox.h"
#include "KivoBpnView.h"
#include "KivoDoc.h"
#include "KivoSampleView.h"
#include "KivoUtil.h"
#include "qnbase.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kivotest {

bool PumpUntil(const std::function<bool()>& cond, int timeoutMs = 10000);
void PumpAll();

// A 24-bit picture of width x height whose pixel (x, y) (top row first) is
// colour(x, y) as 0x00BBGGRR, saved as BMP (or JPEG by the name).
bool WriteImage(const std::string& path, int width, int height, const std::function<COLORREF(int, int)>& colour);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
std::string CurrentDir();
// The network's weights as its own writer prints them.
std::string NetworkText(CKivoRecognizer& net);

// Everything printed on standard output while it lives.
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    std::string Text();

private:
    bool m_done = false;
    std::string m_text;
};

class CKivoHostFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CKivoHostFrame)
public:
    CKivoClassBar m_classBar;
    CKivoBpnBar m_bpnBar;
    // Replaces the pane's view by one of `viewClass` (its initial update runs).
    CView* Switch(CRuntimeClass* viewClass);

protected:
    int OnCreate(LPCREATESTRUCT lpcs);
    void OnDropFiles(HDROP hDrop);
    DECLARE_MESSAGE_MAP()
};

class CKivoHostApp : public CWinApp {
public:
    CKivoHostApp() : CWinApp("KivoTest") {}

protected:
    DECLARE_MESSAGE_MAP()
};

// The document, frame and sample view as the program makes them.
class KivoHostTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    CKivoDoc* Doc();
    CKivoSampleView* View();
    CKivoBpnView* BpnView();
    CString BarText(UINT id);
    void SetBarText(UINT id, const char* text);
    CListBox* List() { return &frame->m_classBar.m_wndClassList; }
    void Command(UINT id) { frame->SendMessage(WM_COMMAND, id, 0); }
    bool Enabled(UINT id);
    // Types `name` into the class box and presses the add button.
    void AddClass(const char* name);
    // Selects the class at `index` and shows its images.
    void ShowClass(int index);
    // Resizes the view's client area.
    void SizeView(int width, int height);

    CKivoHostApp app;
    CKivoHostFrame* frame = nullptr;
};

} // namespace kivotest
