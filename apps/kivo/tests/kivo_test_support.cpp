/*
 * Prepares the shared ground for Kivo's GUI tests: a gtest listener gives every test a fresh
 * mkdtemp folder as its working directory and deletes it afterwards, and a global environment
 * starts the GUI once before any test. Helpers pump queued messages and Qt events, write 24-bit
 * bitmaps pixel by pixel, read and write whole files and capture stdout. A host frame and app
 * rebuild the program's window with the class bar and network bar, and KivoHostTest creates
 * document, frame and sample view through a single-document template in SetUp and takes them down
 * in TearDown.
 */
#include "kivo_test_support.h"

#include "resource.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace kivotest {

namespace {

// Kivo reads and writes beside the current directory, so every test starts
// in an empty folder of its own: a file one test leaves behind must not
// answer another's "already exists", nor the same test's on a repeated run.
class FreshDirectoryPerTest : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override
    {
        // mkdtemp replaces the XXXXXX in place, so the name must be a writable array rather than a
        // string literal.
        char dir[] = "/tmp/kivo_tests_XXXXXX";
        if (!mkdtemp(dir) || chdir(dir) != 0) {
            std::perror("kivo tests: no working folder");
            std::abort();
        }
        // Kept so OnTestEnd can remove the folder the test ran in.
        m_dir = dir;
    }
    void OnTestEnd(const testing::TestInfo&) override
    {
        // The working directory leaves the folder before it is deleted.
        if (chdir("/tmp") != 0)
            std::perror("kivo tests: chdir /tmp");
        std::error_code ignored;
        // The error_code overload reports failure instead of throwing, so a folder that cannot be
        // removed does not end the run.
        std::filesystem::remove_all(m_dir, ignored);
    }

private:
    std::string m_dir;
};

// Runs during static initialisation, before any test starts; the comma expression registers the
// listener, which gtest then owns, and yields true to initialise the flag.
const bool g_freshDirectories = (testing::UnitTest::GetInstance()->listeners().Append(new FreshDirectoryPerTest), true);

class GuiEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        // Static so argc and argv stay valid after SetUp returns, since the GUI started here may
        // keep pointers to them.
        static char name[] = "kivo_tests";
        static char* argv[] = {name, nullptr};
        static int argc = 1;
        ASSERT_TRUE(QnGuiInit(argc, argv)) << "no GUI could be started";
    }
};

// gtest takes ownership of the environment and runs its SetUp once before the first test.
const testing::Environment* const g_gui = testing::AddGlobalTestEnvironment(new GuiEnvironment);

} // namespace

// The condition is checked before any waiting, so one already true returns at once; each pass
// waits at most 20 ms for events, and false comes only once the deadline passes with the condition
// still unmet.
bool PumpUntil(const std::function<bool()>& cond, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

void PumpAll()
{
    MSG msg;
    // PeekMessage with PM_REMOVE takes each queued message off the queue; Qt's events then get one
    // pass that does not wait for more.
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    QCoreApplication::processEvents();
}

bool WriteImage(const std::string& path, int width, int height, const std::function<COLORREF(int, int)>& colour)
{
    CDib dib;
    if (!dib.Create24Bits(width, height))
        return false;
    auto* bits = reinterpret_cast<unsigned char*>(dib.GetBits());
    // Bitmap rows are padded to a multiple of 4 bytes: a width of 5 gives 15 bytes, rounded up to
    // 16.
    const int stride = (width * 3 + 3) & ~3;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const COLORREF c = colour(x, y);
            // Rows are stored bottom-up, so picture row 0 goes into the last stored row; each
            // pixel is written in blue, green, red order.
            unsigned char* p = bits + static_cast<std::size_t>(height - 1 - y) * stride + 3 * x;
            p[0] = GetBValue(c);
            p[1] = GetGValue(c);
            p[2] = GetRValue(c);
        }
    return dib.Save(path.c_str());
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as bytes; a file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string CurrentDir() { return KivoCurrentDirectory().GetString(); }

StdoutCapture::StdoutCapture() { testing::internal::CaptureStdout(); }

// Ending the capture here means it is always stopped, even when Text is never called, before a
// later capture can begin.
StdoutCapture::~StdoutCapture() { Text(); }

std::string StdoutCapture::Text()
{
    // GetCapturedStdout is called only once; later calls return the stored text.
    if (!m_done) {
        // Flushing first moves anything still buffered into the captured output.
        std::fflush(stdout);
        m_text = testing::internal::GetCapturedStdout();
        m_done = true;
    }
    return m_text;
}

// Routes ID_FILE_NEW to CWinApp::OnFileNew, so the New command works in the host app.
BEGIN_MESSAGE_MAP(CKivoHostApp, CWinApp)
ON_COMMAND(ID_FILE_NEW, CWinApp::OnFileNew)
END_MESSAGE_MAP()

IMPLEMENT_DYNCREATE(CKivoHostFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CKivoHostFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_DROPFILES()
END_MESSAGE_MAP()

int CKivoHostFrame::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CFrameWnd::OnCreate(lpcs) == -1)
        return -1;
    // The frame fails to be created, by returning -1, unless both bars are created on it.
    if (!m_classBar.CreateFor(this) || !m_bpnBar.CreateFor(this))
        return -1;
    return 0;
}

void CKivoHostFrame::OnDropFiles(HDROP hDrop)
{
    // Drops go to whichever view is active; when it is neither kind, DragFinish still releases the
    // drop handle.
    if (auto* view = dynamic_cast<CKivoSampleView*>(GetActiveView()))
        view->OnDropFiles(hDrop);
    else if (auto* bpn = dynamic_cast<CKivoBpnView*>(GetActiveView()))
        bpn->OnDropFiles(hDrop);
    else
        ::DragFinish(hDrop);
}

CView* CKivoHostFrame::Switch(CRuntimeClass* viewClass) { return QnReplaceView(this, viewClass); }

void KivoHostTest::SetUp()
{
    // The template ties CKivoDoc, the host frame and the sample view together; ProcessShellCommand
    // with a default CCommandLineInfo runs File New, which creates all three.
    app.AddDocTemplate(new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CKivoDoc), RUNTIME_CLASS(CKivoHostFrame),
                                              RUNTIME_CLASS(CKivoSampleView)));
    CCommandLineInfo info;
    ASSERT_TRUE(app.ProcessShellCommand(info));
    frame = dynamic_cast<CKivoHostFrame*>(app.m_pMainWnd);
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(Doc(), nullptr);
    ASSERT_NE(View(), nullptr);
    // A fixed frame size gives each test the same starting layout.
    frame->MoveWindow(0, 0, 700, 500);
    frame->ShowWindow(SW_SHOW);
    PumpAll();
}

void KivoHostTest::TearDown()
{
    // An empty hook stops one test's dialog script from reaching the next test.
    KivoSetDialogHook({});
    if (app.m_pMainWnd) {
        if (Doc())
            Doc()->SetModifiedFlag(FALSE);
        app.m_pMainWnd->DestroyWindow();
    }
    PumpAll();
}

CKivoDoc* KivoHostTest::Doc() { return dynamic_cast<CKivoDoc*>(frame->GetActiveDocument()); }

CKivoSampleView* KivoHostTest::View() { return dynamic_cast<CKivoSampleView*>(frame->GetActiveView()); }

CKivoBpnView* KivoHostTest::BpnView() { return dynamic_cast<CKivoBpnView*>(frame->GetActiveView()); }

CString KivoHostTest::BarText(UINT id)
{
    CString text;
    frame->m_bpnBar.GetDlgItemText(id, text);
    return text;
}

void KivoHostTest::SetBarText(UINT id, const char* text) { frame->m_bpnBar.SetDlgItemText(id, text); }

bool KivoHostTest::Enabled(UINT id)
{
    CCmdUI ui;
    ui.m_nID = id;
    // Passing TRUE makes a command with no update handler count as disabled, so m_bEnabled is the
    // state a menu item would show.
    ui.DoUpdate(frame, TRUE);
    return ui.m_bEnabled;
}

void KivoHostTest::AddClass(const char* name)
{
    frame->m_classBar.m_wndClassName.SetWindowText(name);
    Command(ID_SAMPLE_ADD);
}

void KivoHostTest::ShowClass(int index)
{
    List()->SetCurSel(index);
    Command(ID_SAMPLE_VIEW_IMAGES);
}

void KivoHostTest::SizeView(int width, int height)
{
    CRect client, viewRect;
    View()->GetClientRect(&client);
    CRect frameClient;
    frame->GetClientRect(&frameClient);
    // Grow or shrink the frame by what the view lacks.
    frame->MoveWindow(0, 0, frameClient.Width() + width - client.Width(),
                      frameClient.Height() + height - client.Height());
    frame->RecalcLayout();
    PumpAll();
}

std::string NetworkText(CKivoRecognizer& net)
{
    // WriteStream writes to a FILE, so the network is written to a temporary file that is rewound
    // and read back; with no temporary file the result is empty.
    FILE* f = std::tmpfile();
    if (!f)
        return {};
    net.WriteStream(f);
    std::string text;
    std::rewind(f);
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    std::fclose(f);
    return text;
}

} // namespace kivotest
