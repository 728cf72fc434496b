/*
 * Base image processor that runs on a thread. In direct mode, chosen by SetImage, QnProc processes
 * that one image once and returns. In pipelined mode, chosen by SetIoQueue with two queues, it
 * loops until asked to stop: it takes frames from the input queue, processes them and passes them
 * to the output queue. A frame counter is kept in an atomic so other threads can read it. Both
 * setters refuse while the thread runs. Subclasses supply ProcessImage.
 */
#include "QnImageProcessor.h"

#include "QnCoreUtil.h"
#include "QnStopBell.h"

#include <cstdio>

namespace {

// How long an idle pipelined processor waits for a frame before it pumps its
// messages; an arriving frame or a stop request ends the wait at once.
constexpr DWORD kIdleWaitMs = 100;

} // namespace

CQnImageProcessor::CQnImageProcessor()
    : m_bPipelined(false), m_pImage(NULL), m_pInQueue(NULL), m_pOutQueue(NULL), m_nFrameCount(0),
      m_bHasConfigDlg(false)
{
    Name() = "AbstractImageProcessor";
}

// The image and queue pointers are copied, not the objects, so copies share them. The atomic
// counter is loaded and stored because std::atomic cannot be copied.
CQnImageProcessor::CQnImageProcessor(const CQnImageProcessor& other)
    : CQnThreadHandler(other), m_bPipelined(other.m_bPipelined), m_pImage(other.m_pImage),
      m_pInQueue(other.m_pInQueue), m_pOutQueue(other.m_pOutQueue),
      m_nFrameCount(other.m_nFrameCount.load(std::memory_order_relaxed)), m_bHasConfigDlg(other.m_bHasConfigDlg)
{
}

CQnImageProcessor& CQnImageProcessor::operator=(const CQnImageProcessor& other)
{
    if (this == &other)
        return *this;
    CQnThreadHandler::operator=(other);
    m_bPipelined = other.m_bPipelined;
    m_pImage = other.m_pImage;
    m_pInQueue = other.m_pInQueue;
    m_pOutQueue = other.m_pOutQueue;
    m_nFrameCount.store(other.m_nFrameCount.load(std::memory_order_relaxed), std::memory_order_relaxed);
    m_bHasConfigDlg = other.m_bHasConfigDlg;
    return *this;
}

CQnImageProcessor::~CQnImageProcessor() {}

bool CQnImageProcessor::BeforeRun() { return true; }

bool CQnImageProcessor::AfterStop() { return true; }

bool CQnImageProcessor::SaveConfig(CArchive&) { return true; }

bool CQnImageProcessor::LoadConfig(CArchive&) { return true; }

bool CQnImageProcessor::Config() { return true; }

void CQnImageProcessor::SetImage(CDib* image)
{
    // QnProc reads m_pImage and m_bPipelined, so they are not changed while it runs.
    if (IsRunning()) {
        AfxMessageBox("CQnImageProcessor is Running\nCan't Set new CDib");
        return;
    }
    m_pImage = image;
    // Setting an image switches to direct mode and drops any pipeline choice.
    m_bPipelined = false;
}

void CQnImageProcessor::SetIoQueue(CQnImageQueue* in, CQnImageQueue* out)
{
    if (IsRunning()) {
        AfxMessageBox("CQnImageProcessor is Running\nCan't Set I/O queue");
        return;
    }
    // Pipelining needs both queues; if either is NULL, both are cleared and direct mode is used.
    if (in != NULL && out != NULL) {
        m_pInQueue = in;
        m_pOutQueue = out;
        m_bPipelined = true;
        printf("set IO queue for %s\n", (LPCTSTR)Name());
    } else {
        m_pInQueue = NULL;
        m_pOutQueue = NULL;
        m_bPipelined = false;
        printf("set IO queue to NULL for %s\n", (LPCTSTR)Name());
    }
}

long CQnImageProcessor::FrameCount() const { return m_nFrameCount.load(std::memory_order_relaxed); }

void CQnImageProcessor::ResetFrameCount() { m_nFrameCount.store(0, std::memory_order_relaxed); }

// Reads and zeroes the count in one step, so an increment from the running thread cannot fall
// between a read and a reset, as it can with FrameCount followed by ResetFrameCount.
long CQnImageProcessor::TakeFrameCount() { return m_nFrameCount.exchange(0, std::memory_order_relaxed); }

bool CQnImageProcessor::HasConfigDlg() const { return m_bHasConfigDlg; }

bool CQnImageProcessor::IsPipelined() const { return m_bPipelined; }

unsigned CQnImageProcessor::QnProc()
{
    if (!m_bPipelined) {
        ProcessImage(m_pImage);
        return 0;
    }
    fprintf(stderr, "ImageProcessor %s started\n", (LPCTSTR)Name());
    m_nFrameCount.store(0, std::memory_order_relaxed);
    int processed = 0;
    int dropped = 0;
    while (!RequestStop()) {
        const std::uint64_t mark = m_pInQueue->AddMark();
        CDib* image = m_pInQueue->Remove();
        if (image != NULL) {
            ProcessImage(image);
            // A refused frame still belongs to this processor, so it is deleted and counted as
            // dropped.
            if (m_pOutQueue->Add(image, true, this)) {
                ++processed;
                m_nFrameCount.fetch_add(1, std::memory_order_relaxed);
            } else {
                delete image;
                ++dropped;
            }
        } else {
            // An empty queue waits up to the idle time, then handles one message, and the loop
            // checks for a stop again.
            m_pInQueue->WaitForAdd(mark, QnIdleWait(kIdleWaitMs), this);
            PumpOneMessage();
        }
    }
    fprintf(stderr, "ImageProcessor %s stopped, process %d, drop %d frames\n", (LPCTSTR)Name(), processed, dropped);
    return 0;
}
