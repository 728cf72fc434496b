/*
 * Grabs one screen area per call as a device-independent bitmap and returns it at 24 bits per
 * pixel or more. The area is a rectangle that Config edits in a dialog, and that SaveConfig and
 * LoadConfig write and read as four ints. A process-wide capture function, when one is set, takes
 * the place of the built-in screen copy for every instance.
 */
#include "QnScreenCapture.h"

#include "QnDibCrop.h"
#include "RectSettingDlg.h"

#include <atomic>
#include <memory>

namespace {

// Shared by all instances; null means CopyScreenToDIB does the grab.
std::atomic<QnScreenCaptureFn> g_capture{nullptr};

} // namespace

CQnScreenCapture::CQnScreenCapture() : m_rectScreen{0, 0, 100, 100} { Name() = "ScreenCapture"; }

CQnScreenCapture::~CQnScreenCapture() = default;

// Returns the function it replaces, so a caller can put it back later.
QnScreenCaptureFn CQnScreenCapture::SetCaptureFunction(QnScreenCaptureFn capture) { return g_capture.exchange(capture); }

bool CQnScreenCapture::Config()
{
    CRectSettingDlg dlg;
    dlg.SetRect(CRect(m_rectScreen));
    if (dlg.DoModal() == IDOK) {
        CRect edited;
        dlg.GetRect(edited);
        m_rectScreen = edited;
    }
    return true;
}

bool CQnScreenCapture::SaveConfig(CArchive& ar)
{
    ar << static_cast<int>(m_rectScreen.left) << static_cast<int>(m_rectScreen.top)
       << static_cast<int>(m_rectScreen.right) << static_cast<int>(m_rectScreen.bottom);
    return true;
}

bool CQnScreenCapture::LoadConfig(CArchive& ar)
{
    int left = 0, top = 0, right = 0, bottom = 0;
    ar >> left >> top >> right >> bottom;
    m_rectScreen = {left, top, right, bottom};
    return true;
}

CDib* CQnScreenCapture::GrabNextImage()
{
    const QnScreenCaptureFn capture = g_capture.load();
    RECT area = m_rectScreen;
    auto image = std::make_unique<CDib>();
    // The function is read once per grab, so a swap made during a grab only affects the next one.
    const HDIB block = capture != nullptr ? capture(&area) : CopyScreenToDIB(&area);
    if (block == 0)
        return NULL;
    if (!image->Create(block)) {
        GlobalFree(block);
        return NULL;
    }
    if (image->m_lpbi->biBitCount >= 24)
        return image.release();
    // Images below 24 bits are converted; when the conversion fails the caller gets NULL, and the
    // unique_ptr frees the original.
    CDib* converted = QnConvertDibTo24(*image);
    if (converted != NULL)
        converted->m_fileName = "ScrCap.jpg";
    return converted;
}
