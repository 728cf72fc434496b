/*
 * Takes images off a queue on its own thread and shows each in a child image window. Create makes
 * the window and attaches the queue, BeforeRun refuses a run without a queue, and QnProc loops
 * until a stop is requested, drawing, counting and deleting each image it removes. The counters
 * are atomics so another thread can read them while the loop runs.
 */
#include "QnImageConsumer.h"
#include "QnCoreUtil.h"

#include <cstdio>

CQnImageConsumer::CQnImageConsumer()
    : m_pInQueue(NULL), m_bHasConfigDlg(false), m_nFrameCount(0), m_nTotalFrameConsume(0)
{
    Name() = "DisplayOutput";
}

CQnImageConsumer::~CQnImageConsumer()
{
    if (m_ImageWnd.GetSafeHwnd() != NULL)
        m_ImageWnd.DestroyWindow();
}

bool CQnImageConsumer::Create(CWnd* parent, CQnImageQueue* queue)
{
    if (parent != NULL) {
        // The window is made only once, filling the parent's client area; later calls just show it
        // again. With no parent no window exists, and images are counted but not drawn.
        if (m_ImageWnd.GetSafeHwnd() == NULL) {
            CRect area;
            parent->GetClientRect(&area);
            if (!m_ImageWnd.Create(NULL, "ImageView", WS_CHILD | WS_VISIBLE, area, parent, 0)) {
                fprintf(stderr, "Fail -->  CQnImageConsumer::Create\n");
                return false;
            }
        }
        m_ImageWnd.ShowWindow(SW_SHOW);
    }
    m_pInQueue = queue;
    // A run's totals start here as well as on the thread: a caller that
    // waits for the run's total (the viewer's run limit) must never read
    // the previous run's before the thread has started.
    m_nFrameCount.store(0, std::memory_order_relaxed);
    m_nTotalFrameConsume.store(0, std::memory_order_relaxed);
    return true;
}

bool CQnImageConsumer::BeforeRun() { return m_pInQueue != NULL; }

bool CQnImageConsumer::AfterStop() { return true; }

bool CQnImageConsumer::Config() { return true; }

bool CQnImageConsumer::SaveConfig(CArchive&) { return true; }

bool CQnImageConsumer::LoadConfig(CArchive&) { return true; }

void CQnImageConsumer::OnNewImage(CDib* image)
{
    if (m_ImageWnd.GetSafeHwnd() != NULL)
        m_ImageWnd.DrawImage(image, true);
}

void CQnImageConsumer::SetImageQueue(CQnImageQueue* queue) { m_pInQueue = queue; }

bool CQnImageConsumer::HasConfigDlg() const { return m_bHasConfigDlg; }

int CQnImageConsumer::NumberOfFrameCount() const { return m_nFrameCount.load(std::memory_order_relaxed); }

int CQnImageConsumer::NumberOfTotalFrameConsume() const
{
    return m_nTotalFrameConsume.load(std::memory_order_relaxed);
}

void CQnImageConsumer::ResetFrameCount() { m_nFrameCount.store(0, std::memory_order_relaxed); }

// Reading and zeroing in one step means a frame counted between a read and a separate reset is
// never lost.
int CQnImageConsumer::TakeFrameCount() { return m_nFrameCount.exchange(0, std::memory_order_relaxed); }

unsigned CQnImageConsumer::QnProc()
{
    fprintf(stderr, "ImageConsumer %s started\n", (LPCTSTR)Name());
    m_nFrameCount.store(0, std::memory_order_relaxed);
    m_nTotalFrameConsume.store(0, std::memory_order_relaxed);
    while (!RequestStop()) {
        CDib* image = m_pInQueue->Remove();
        if (image != NULL) {
            OnNewImage(image);
            m_nFrameCount.fetch_add(1, std::memory_order_relaxed);
            m_nTotalFrameConsume.fetch_add(1, std::memory_order_relaxed);
            // Images removed from the queue belong to the consumer, so each is deleted once drawn.
            delete image;
        } else {
            // Idle: up to 200 ms, but an image added or a stop request
            // meanwhile ends the wait.
            m_pInQueue->WaitForImage(200, this);
            // Window messages are still dispatched, one per idle pass, while no images arrive.
            PumpOneMessage();
        }
    }
    fprintf(stderr, "ImageConsumer %s stopped, consume %d frame\n", (LPCTSTR)Name(),
            m_nTotalFrameConsume.load(std::memory_order_relaxed));
    return 0;
}
