/*
 * Base image producer that runs on a thread. Create attaches it to a parent window for a preview
 * and to an output queue, and BeforeRun refuses to run without a queue. QnProc loops until asked
 * to stop: it calls GrabNextImage, draws each image when previewing and passes it to the queue.
 * Counters are atomics that other threads read. When a frame target is set, reaching it posts a
 * stop message to the viewer window.
 */
#include "QnImageProducer.h"

#include "QnStopBell.h"

#include <cstdio>

CQnImageProducer::CQnImageProducer()
    : m_pParentWnd(NULL), m_pOutQueue(NULL), m_nDroppedFrame(0), m_nTotalFrameGrab(0), m_nFrameCount(0),
      m_nWaitLimit(5), m_nFramesToProduce(-1), m_bHasConfigDlg(true), m_bShowPreview(true)
{
    Name() = "AbstractProducerDevice";
}

CQnImageProducer::~CQnImageProducer()
{
    if (m_ImageWnd.GetSafeHwnd() != NULL)
        m_ImageWnd.DestroyWindow();
}

bool CQnImageProducer::BeforeRun() { return m_pOutQueue != NULL; }

bool CQnImageProducer::AfterStop() { return true; }

bool CQnImageProducer::Create(CWnd* parent, CQnImageQueue* queue)
{
    // With no parent, the preview is turned off and no window is created.
    if (parent == NULL) {
        m_bShowPreview = false;
        m_pParentWnd = NULL;
        m_pOutQueue = queue;
        return true;
    }
    // A different parent means the old preview window is destroyed and created again below, inside
    // the new parent.
    if (parent != m_pParentWnd) {
        if (m_ImageWnd.GetSafeHwnd() != NULL)
            m_ImageWnd.DestroyWindow();
        m_pParentWnd = parent;
    }
    if (m_ImageWnd.GetSafeHwnd() == NULL) {
        CRect area;
        parent->GetClientRect(&area);
        // The preview fills the parent's client area as it is when the window is created.
        if (!m_ImageWnd.Create(NULL, "ImageView", WS_CHILD | WS_VISIBLE, area, parent, 0)) {
            fprintf(stderr, "Fail -->  CQnImageProducer::Create\n");
            return false;
        }
    }
    m_bShowPreview = true;
    m_ImageWnd.ShowWindow(SW_SHOW);
    m_pOutQueue = queue;
    return true;
}

bool CQnImageProducer::SaveConfig(CArchive&) { return true; }

bool CQnImageProducer::LoadConfig(CArchive&) { return true; }

void CQnImageProducer::SetImageQueue(CQnImageQueue* queue) { m_pOutQueue = queue; }

void CQnImageProducer::SetNumberOfFrameToProduce(int frames) { m_nFramesToProduce = frames; }

void CQnImageProducer::SetWaitLimit(int limit) { m_nWaitLimit = limit; }

int CQnImageProducer::GetWaitLimit() const { return m_nWaitLimit; }

bool CQnImageProducer::HasConfigDlg() const { return m_bHasConfigDlg; }

int CQnImageProducer::NumberOfDroppedFrame() const { return m_nDroppedFrame.load(std::memory_order_relaxed); }

int CQnImageProducer::NumberOfTotalFrameGrab() const { return m_nTotalFrameGrab.load(std::memory_order_relaxed); }

int CQnImageProducer::NumberOfFrameCount() const { return m_nFrameCount.load(std::memory_order_relaxed); }

void CQnImageProducer::ResetFrameCount() { m_nFrameCount.store(0, std::memory_order_relaxed); }

int CQnImageProducer::TakeFrameCount() { return m_nFrameCount.exchange(0, std::memory_order_relaxed); }

unsigned CQnImageProducer::QnProc()
{
    fprintf(stderr, "ImageProducer %s started\n", (LPCTSTR)Name());
    // The counters start again from zero on every run.
    m_nDroppedFrame.store(0, std::memory_order_relaxed);
    m_nTotalFrameGrab.store(0, std::memory_order_relaxed);
    m_nFrameCount.store(0, std::memory_order_relaxed);
    bool toldCannotStop = false;
    while (!RequestStop()) {
        CDib* image = GrabNextImage();
        if (image != NULL) {
            // Drawn before Add, since once queued the image can be taken by another thread.
            if (m_bShowPreview)
                m_ImageWnd.DrawImage(image, true);
            // A refused frame still belongs to the producer, so it is deleted and counted as
            // dropped.
            if (m_pOutQueue->Add(image, true, this)) {
                m_nFrameCount.fetch_add(1, std::memory_order_relaxed);
                m_nTotalFrameGrab.fetch_add(1, std::memory_order_relaxed);
            } else {
                delete image;
                m_nDroppedFrame.fetch_add(1, std::memory_order_relaxed);
            }
        } else {
            // Nothing ready: a short pause instead of spinning a core; a
            // stop request ends it at once.
            QnSleepUnlessStopped(*this, 1);
        }
        // Only an exact match triggers, and only frames that were queued count. With a target of
        // 100, the hundredth queued frame triggers. The test also runs on passes without an image,
        // so the count can sit at the limit.
        if (m_nTotalFrameGrab.load(std::memory_order_relaxed) == m_nFramesToProduce) {
            // Looks for the top-level window with this title, posts it WM_STOP_PIPELINE and leaves
            // the loop; without that window the thread keeps grabbing.
            const HWND viewer = ::FindWindow(NULL, "QnVantor");
            if (viewer != NULL) {
                ::PostMessage(viewer, WM_STOP_PIPELINE, 0, 0);
                break;
            }
            // Said once per run: the count stays at the limit for every
            // later pass.
            if (!toldCannotStop) {
                fprintf(stderr, "Can't stop ImageProducer %s\npVN == NULL\n", (LPCTSTR)Name());
                toldCannotStop = true;
            }
        }
    }
    fprintf(stderr, "ImageProducer %s stopped, produce %d, drop %d frames\n", (LPCTSTR)Name(),
            m_nTotalFrameGrab.load(std::memory_order_relaxed), m_nDroppedFrame.load(std::memory_order_relaxed));
    return 0;
}
