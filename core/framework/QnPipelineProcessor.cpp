/*
 * An ordered chain of image processors runs over frames taken from an input queue and handed to an
 * output queue. Two arrays kept in step hold each item and the name of the library that made it.
 * BeforeRun checks the chain and, for a Pervasive run, builds an inner queue between each pair of
 * neighbours. QnProc then runs all items on this thread frame by frame, or lets a thread array run
 * each item on its own queues. AfterStop takes the inner queues down.
 */
#include "QnPipelineProcessor.h"

#include "QnCoreUtil.h"
#include "QnImageQueueConfig.h"
#include "QnStopBell.h"
#include "QnThreadArray.h"

#include <cstdio>

namespace {

// Library name for items the caller made itself: removal never hands them to the roster, and
// deletes them only when deleteLocal is set.
const char kCallerMade[] = "NONE";

// How long an idle single-thread chain waits for a frame before it looks
// again; an arriving frame or a stop request ends the wait at once.
constexpr DWORD kIdleWaitMs = 200;
// How often a Pervasive chain pumps its messages while its items run; a
// stop request ends the pause at once.
constexpr DWORD kWatchMs = 500;

} // namespace

// Inner queue defaults are 10 frames, a wait limit of -1 (which ConfigMultiThreadQueue treats as
// no limit), and 200 ms between tries.
CQnPipelineProcessor::CQnPipelineProcessor()
    : m_pInQueue(NULL), m_pOutQueue(NULL), m_bMultiThread(false), m_nInnerMaxSize(10), m_nInnerWaitLimit(-1),
      m_nInnerWaitMilliSec(200), m_nFrameCount(0), m_nDropped(0)
{
    Name() = "PipelineProcessor";
}

CQnPipelineProcessor::~CQnPipelineProcessor()
{
    // Inner queues go first; items are then removed without caller-made ones being deleted.
    DeleteInnerQueues();
    RemoveAll(false);
}

void CQnPipelineProcessor::SetIoQueue(CQnImageQueue* in, CQnImageQueue* out)
{
    m_pInQueue = in;
    m_pOutQueue = out;
}

bool CQnPipelineProcessor::AddImageProcessor(CQnImageProcessor* p, const char* libraryName)
{
    if (p == NULL)
        return false;
    // An item that fails Init is neither added nor deleted, so it stays the caller's.
    if (!p->Init()) {
        MessageBoxPrintf("Fail to init ImageProcessor %s from %s", (LPCTSTR)p->Name(), libraryName);
        return false;
    }
    m_items.Add(p);
    m_itemLibraries.Add(libraryName);
    return true;
}

bool CQnPipelineProcessor::AddImageProcessor(const char* className, const char* libraryName)
{
    // With no library loaded, no class can be made.
    if (m_roster.GetLoadedDllCount() == 0)
        return false;
    CQnImageProcessor* p = m_roster.GetNewIpClass(className, libraryName);
    if (p == NULL)
        return false;
    if (!p->Init()) {
        MessageBoxPrintf("Fail to init ImageProcessor %s from %s", (LPCTSTR)p->Name(), libraryName);
        // A made item that fails Init goes back to the roster that made it.
        m_roster.FreeIpClass(p, libraryName);
        return false;
    }
    m_items.Add(p);
    m_itemLibraries.Add(libraryName);
    return true;
}

bool CQnPipelineProcessor::RemoveImageProcessor(int index, bool deleteLocal)
{
    if (index < 0 || index >= m_items.GetSize())
        return false;
    // library is a copy, so it stays valid for FreeIpClass after RemoveAt.
    CQnImageProcessor* p = m_items[index];
    const CString library = m_itemLibraries[index];
    m_items.RemoveAt(index);
    m_itemLibraries.RemoveAt(index);
    if (library != kCallerMade) {
        fprintf(stderr, "removing %s %s\n", (LPCTSTR)p->Name(), (LPCTSTR)library);
        m_roster.FreeIpClass(p, library);
    } else if (deleteLocal) {
        delete p;
    }
    return true;
}

bool CQnPipelineProcessor::RemoveImageProcessor(CQnImageProcessor* p, bool deleteLocal)
{
    for (INT_PTR i = 0; i < m_items.GetSize(); ++i)
        if (m_items[i] == p)
            return RemoveImageProcessor(static_cast<int>(i), deleteLocal);
    return false;
}

void CQnPipelineProcessor::RemoveAll(bool deleteLocal)
{
    // Goes backwards, so each removal leaves the indexes still to come unchanged.
    for (INT_PTR i = m_items.GetSize() - 1; i >= 0; --i)
        RemoveImageProcessor(static_cast<int>(i), deleteLocal);
    m_items.RemoveAll();
    m_itemLibraries.RemoveAll();
}

void CQnPipelineProcessor::SwapPipelineItem(int i, int j)
{
    const int n = Size();
    // Out-of-range or equal indexes leave the chain as it is.
    if (i < 0 || j < 0 || i >= n || j >= n || i == j)
        return;
    CQnImageProcessor* p = m_items[i];
    m_items[i] = m_items[j];
    m_items[j] = p;
    const CString library = m_itemLibraries[i];
    m_itemLibraries[i] = m_itemLibraries[j];
    m_itemLibraries[j] = library;
    fprintf(stderr, "CQnPipelineProcessor::SwapPipelineItem() Swaping %d %d\n", i, j);
}

CQnImageProcessor* CQnPipelineProcessor::ImageProcessor(int i)
{
    // An index out of range shows a box and returns NULL, while ImageProcessorLibrary returns an
    // empty name instead.
    if (i < 0 || i >= m_items.GetSize()) {
        AfxMessageBox("CQnPipelineProcessor::ImageProcessor(int i)\ni is out of range of m_arPipeline array");
        return NULL;
    }
    return m_items[i];
}

CString CQnPipelineProcessor::ImageProcessorLibrary(int i)
{
    return i >= 0 && i < m_itemLibraries.GetSize() ? m_itemLibraries[i] : CString();
}

int CQnPipelineProcessor::Size() { return static_cast<int>(m_items.GetSize()); }

CQnImageProcessorRoster* CQnPipelineProcessor::ImageProcessorRoster() { return &m_roster; }

bool CQnPipelineProcessor::IsRunningMultiThread() { return m_bMultiThread; }

bool CQnPipelineProcessor::InitImageProcessor()
{
    // Stops at the first item whose Init fails, leaving later items uninitialised.
    for (INT_PTR i = 0; i < m_items.GetSize(); ++i)
        if (!m_items[i]->Init())
            return false;
    return true;
}

bool CQnPipelineProcessor::Process(CDib* image)
{
    if (m_items.GetSize() == 0)
        return false;
    // Every item works on the same frame in chain order; their results are not checked.
    for (INT_PTR i = 0; i < m_items.GetSize(); ++i)
        m_items[i]->ProcessImage(image);
    return true;
}

bool CQnPipelineProcessor::SetRunMutiThread(bool on)
{
    // Switching off always returns false.
    if (!on) {
        m_bMultiThread = false;
        return false;
    }
    // Fewer than two items cannot be split over threads, so the request is refused.
    if (m_items.GetSize() < 2) {
        AfxMessageBox("Can't run multithread pipeline\nNumber of Items in pipe must >= 2");
        return false;
    }
    OSVERSIONINFO version;
    version.dwOSVersionInfoSize = sizeof(version);
    GetVersionEx(&version);
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    // An empty reason text means that check passed. An NT-family system with at least three
    // processors switches on without asking; otherwise the user decides. Example: two processors
    // give the processor text and a yes/no box.
    const char* osReason = version.dwPlatformId != VER_PLATFORM_WIN32_NT ? "Current OS is not NT4" : "";
    const char* cpuReason = system.dwNumberOfProcessors < 3 ? "Number of Processor <= 2" : "";
    if (*osReason == 0 && *cpuReason == 0) {
        m_bMultiThread = true;
    } else {
        m_bMultiThread = YesNoBoxPrintf("Your system is not suitable to use this option\n%s or\n%s\nDo you want to set it anyway?",
                                        osReason, cpuReason) == IDYES;
    }
    return m_bMultiThread;
}

void CQnPipelineProcessor::ConfigMultiThreadQueue()
{
    SQnImageQueueSettings settings;
    // For -1, meaning no limit, the dialog shows 5 frames and 20 tries with the no-limit boxes
    // set. A cancelled dialog changes nothing.
    settings.queueSize = m_nInnerMaxSize == -1 ? 5 : m_nInnerMaxSize;
    settings.tries = m_nInnerWaitLimit == -1 ? 20 : m_nInnerWaitLimit;
    settings.interval = static_cast<DWORD>(m_nInnerWaitMilliSec);
    settings.sizeNoLimit = m_nInnerMaxSize == -1;
    settings.waitNoLimit = m_nInnerWaitLimit == -1;
    if (!QnRunImageQueueConfigDlg(settings))
        return;
    // A set no-limit flag stores -1 again, whatever number the dialog held.
    m_nInnerMaxSize = settings.sizeNoLimit ? -1 : settings.queueSize;
    m_nInnerWaitLimit = settings.waitNoLimit ? -1 : settings.tries;
    m_nInnerWaitMilliSec = static_cast<int>(settings.interval);
}

long CQnPipelineProcessor::FrameCount()
{
    // Single-thread runs count frames the output queue took; Pervasive runs average each item's
    // TakeFrameCount. Example: three items with 30, 31 and 29 give 30.
    if (!m_bMultiThread)
        return m_nFrameCount.load(std::memory_order_relaxed);
    const INT_PTR n = m_items.GetSize();
    if (n == 0)
        return 0;
    long sum = 0;
    for (INT_PTR i = 0; i < n; ++i)
        sum += m_items[i]->TakeFrameCount();
    return sum / static_cast<long>(n);
}

long CQnPipelineProcessor::FrameDrop() { return m_nDropped.load(std::memory_order_relaxed); }

void CQnPipelineProcessor::ResetFrameCount() { m_nFrameCount.store(0, std::memory_order_relaxed); }

long CQnPipelineProcessor::TakeFrameCount()
{
    if (m_bMultiThread)
        return FrameCount();
    // Read and reset happen in one step, so no frame counted between a read and a separate reset
    // is lost.
    return m_nFrameCount.exchange(0, std::memory_order_relaxed);
}

int CQnPipelineProcessor::InnerMaxSize() const { return m_nInnerMaxSize; }

int CQnPipelineProcessor::InnerWaitLimit() const { return m_nInnerWaitLimit; }

int CQnPipelineProcessor::InnerWaitMilliSec() const { return m_nInnerWaitMilliSec; }

// Values are taken unchecked; the next PrepareQueue applies them.
void CQnPipelineProcessor::SetInnerQueue(int maxSize, int waitLimit, int waitMilliSec)
{
    m_nInnerMaxSize = maxSize;
    m_nInnerWaitLimit = waitLimit;
    m_nInnerWaitMilliSec = waitMilliSec;
}

int CQnPipelineProcessor::InnerQueueCount() { return static_cast<int>(m_innerQueues.GetSize()); }

CQnImageQueue* CQnPipelineProcessor::InnerQueue(int i)
{
    return i >= 0 && i < m_innerQueues.GetSize() ? m_innerQueues[i] : NULL;
}

bool CQnPipelineProcessor::BeforeRun()
{
    // Starting needs items and both outer queues, and a Pervasive run also needs its inner queues.
    // Items without queues fail silently; only an empty chain shows a box.
    if (m_items.GetSize() > 0 && m_pInQueue != NULL && m_pOutQueue != NULL)
        return m_bMultiThread ? PrepareQueue() : true;
    if (m_items.GetSize() > 0)
        return false;
    AfxMessageBox("Pipeline is empty,\nIt will not start\n");
    return false;
}

bool CQnPipelineProcessor::PrepareQueue()
{
    const int n = Size();
    if (n < 2) {
        AfxMessageBox("Can't run multithread pipeline\nNumber of Items in pipe must >= 2");
        return false;
    }
    // Queues of an earlier run are deleted first.
    DeleteInnerQueues();
    // n items need n - 1 inner queues. Example with n = 3: item 0 reads the input queue and writes
    // q0, item 1 reads q0 and writes q1, and item 2 reads q1 and writes the output queue.
    for (int k = 0; k < n - 1; ++k) {
        CQnImageQueue* q = new CQnImageQueue;
        q->SetMaxSize(m_nInnerMaxSize);
        q->SetWaitLimit(m_nInnerWaitLimit);
        q->SetWaitMilliSec(static_cast<DWORD>(m_nInnerWaitMilliSec));
        m_innerQueues.Add(q);
    }
    for (int k = 0; k < n; ++k) {
        CQnImageQueue* in = k == 0 ? m_pInQueue : m_innerQueues[k - 1];
        CQnImageQueue* out = k == n - 1 ? m_pOutQueue : m_innerQueues[k];
        m_items[k]->SetIoQueue(in, out);
    }
    return true;
}

void CQnPipelineProcessor::DeleteInnerQueues()
{
    for (INT_PTR i = 0; i < m_innerQueues.GetSize(); ++i)
        delete m_innerQueues[i];
    m_innerQueues.RemoveAll();
}

bool CQnPipelineProcessor::AfterStop()
{
    // Items' queue pointers are cleared along with the queues they named.
    if (m_bMultiThread || m_innerQueues.GetSize() > 0) {
        DeleteInnerQueues();
        for (INT_PTR i = 0; i < m_items.GetSize(); ++i)
            m_items[i]->SetIoQueue(NULL, NULL);
    }
    return true;
}

unsigned CQnPipelineProcessor::QnProc()
{
    // Both counters restart with each run.
    m_nFrameCount.store(0, std::memory_order_relaxed);
    m_nDropped.store(0, std::memory_order_relaxed);
    if (m_bMultiThread)
        RunMultiThread();
    else
        RunSingleThread();
    return 0;
}

void CQnPipelineProcessor::RunSingleThread()
{
    const INT_PTR n = m_items.GetSize();
    for (INT_PTR i = 0; i < n; ++i) {
        // Items start in order; if one refuses, only those already started are stopped again, and
        // the run ends.
        if (!m_items[i]->BeforeRun()) {
            MessageBoxPrintf("Thread Handler %s.BeforeRun()\nreturns false", (LPCTSTR)m_items[i]->Name());
            for (INT_PTR j = 0; j < i; ++j)
                m_items[j]->AfterStop();
            return;
        }
    }
    fprintf(stderr, "SingleThread PipelineProcessor started\n");
    int processed = 0;
    int dropped = 0;
    while (!RequestStop()) {
        // The mark is taken before Remove, so WaitForAdd can tell whether a frame arrived after
        // it, even one that came between an empty Remove and the wait.
        const std::uint64_t mark = m_pInQueue->AddMark();
        CDib* image = m_pInQueue->Remove();
        if (image == NULL) {
            m_pInQueue->WaitForAdd(mark, QnIdleWait(kIdleWaitMs), this);
            continue;
        }
        for (INT_PTR i = 0; i < n; ++i) {
            m_items[i]->ProcessImage(image);
            // A stop request mid-chain skips the remaining items, and the partly processed frame
            // is still offered to the output queue.
            if (RequestStop())
                break;
        }
        // A frame the output queue takes is counted as processed; a refused frame is deleted here
        // and counted as dropped.
        if (m_pOutQueue->Add(image, true, this)) {
            ++processed;
            m_nFrameCount.fetch_add(1, std::memory_order_relaxed);
        } else {
            delete image;
            ++dropped;
            m_nDropped.fetch_add(1, std::memory_order_relaxed);
        }
    }
    for (INT_PTR i = 0; i < n; ++i)
        m_items[i]->AfterStop();
    fprintf(stderr, "SingleThread PipelineProcessor stopped, process %d, drop %d frames\n", processed, dropped);
}

void CQnPipelineProcessor::RunMultiThread()
{
    CQnThreadArray array;
    for (INT_PTR i = 0; i < m_items.GetSize(); ++i)
        array.Add(m_items[i]);
    // Each item runs on its own thread; if they cannot start, the run ends here.
    if (!array.Run())
        return;
    fprintf(stderr, "Pervasive PipelineProcessor started\n");
    while (!RequestStop()) {
        // This thread only waits for a stop request and keeps messages pumping, while frames move
        // through the items' own threads.
        QnSleepUnlessStopped(*this, QnIdleWait(kWatchMs));
        PumpOneMessage();
    }
    array.Stop();
    fprintf(stderr, "Pervasive PipelineProcessor stopped\n");
}

bool CQnPipelineProcessor::SaveConfig(CArchive& ar)
{
    // Record order is roster config, item count, a name and library per item, the four queue
    // settings (the last is 1 for Pervasive), then each item's own settings in chain order;
    // LoadConfig reads the same order.
    m_roster.SaveConfig(ar);
    ar << static_cast<int>(m_items.GetSize());
    for (INT_PTR i = 0; i < m_items.GetSize(); ++i)
        ar << m_items[i]->Name() << m_itemLibraries[i];
    ar << m_nInnerMaxSize << m_nInnerWaitLimit << m_nInnerWaitMilliSec << (m_bMultiThread ? 1 : 0);
    for (INT_PTR i = 0; i < m_items.GetSize(); ++i)
        m_items[i]->SaveConfig(ar);
    return true;
}

bool CQnPipelineProcessor::LoadConfig(CArchive& ar, CQnReceivedLibraries* received)
{
    // The chain is emptied first, so a load never adds to existing items.
    RemoveAll(false);
    m_roster.LoadConfig(ar, received);

    int n = 0;
    ar >> n;
    // Each pair takes at least two bytes; a count the archive cannot hold is
    // damage, and nothing is allocated for it.
    if (n < 0)
        AfxThrowArchiveException(CArchiveException::badIndex);
    ar.CheckCount(static_cast<DWORD_PTR>(n), 2);

    // The settings records carry no length, so those of an item that could
    // not be made cannot be skipped: only the items before the first such
    // item get their settings back.
    int restorable = -1;
    CString missingName;
    CString missingLibrary;
    for (int i = 0; i < n; ++i) {
        CString name;
        CString library;
        ar >> name >> library;
        bool made = false;
        // Each item is made and initialised as in AddImageProcessor(className, libraryName); a
        // failure is only recorded, and the loop keeps reading pairs.
        if (m_roster.GetLoadedDllCount() > 0) {
            CQnImageProcessor* p = m_roster.GetNewIpClass(name, library);
            if (p != NULL) {
                if (p->Init()) {
                    m_items.Add(p);
                    m_itemLibraries.Add(library);
                    made = true;
                } else {
                    MessageBoxPrintf("Fail to init ImageProcessor %s from %s", (LPCTSTR)p->Name(), (LPCTSTR)library);
                    m_roster.FreeIpClass(p, library);
                }
            }
        }
        if (!made) {
            MessageBoxPrintf("CQnPipelineProcessor::AddImageProcessor(%s, %s)\nreturns false;\n", (LPCTSTR)name,
                             (LPCTSTR)library);
            if (restorable < 0) {
                // restorable is the count of items made before the first failure. Example: with A,
                // B, C stored and B missing, A and C are made, restorable is 1, and only A reads
                // its settings.
                restorable = static_cast<int>(m_items.GetSize());
                missingName = name;
                missingLibrary = library;
            }
        }
    }

    int flag = 0;
    ar >> m_nInnerMaxSize >> m_nInnerWaitLimit >> m_nInnerWaitMilliSec >> flag;
    // Only the value 1 switches Pervasive on.
    m_bMultiThread = flag == 1;

    const int settled = restorable < 0 ? Size() : restorable;
    for (int i = 0; i < settled; ++i)
        m_items[i]->LoadConfig(ar);
    if (restorable >= 0) {
        MessageBoxPrintf("%s from %s was not restored;\nthe items after it keep their initial settings.",
                         (LPCTSTR)missingName, (LPCTSTR)missingLibrary);
        // The items made so far stay in the chain, but the throw tells the caller the load was
        // incomplete.
        AfxThrowArchiveException(CArchiveException::generic);
    }
    return true;
}
