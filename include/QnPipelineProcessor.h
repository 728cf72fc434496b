// CQnPipelineProcessor: an ordered chain of image processors working on the
// same frame one after the other. As a pipeline stage it takes frames from
// its input queue, passes each through every item and offers it to its
// output queue, either all on its own thread ("single thread") or one thread
// per item joined by inner queues ("Pervasive", multi-thread). Process runs
// the chain synchronously on one frame on the caller's thread.
//
// Ownership: an item with a library name belongs to that library through the
// chain's own roster and always goes back to it on removal; an item added
// with the name "NONE" belongs to whoever added it and is deleted on removal
// only when asked. Inner queues live from BeforeRun to AfterStop.
// Threads: editing, records and dialogs on the GUI thread while the chain
// does not run. Frame counts are written on the workers and may be read or
// reset from any thread. Process must not be used while the chain runs.
#pragma once

class CQnReceivedLibraries;

#include "QnImageProcessor.h"
#include "QnImageProcessorRoster.h"
#include "QnImageQueue.h"
#include "QnThreadHandler.h"
#include "qnmfcgui.h"

#include <atomic>

class AFX_EXT_CLASS CQnPipelineProcessor : public CQnThreadHandler {
public:
    CQnPipelineProcessor();
    // Removes every item (library items go back), then the roster goes.
    ~CQnPipelineProcessor() override;
    CQnPipelineProcessor(const CQnPipelineProcessor&) = delete;
    CQnPipelineProcessor& operator=(const CQnPipelineProcessor&) = delete;

    bool BeforeRun() override;
    bool AfterStop() override;

    void SetIoQueue(CQnImageQueue* in, CQnImageQueue* out);

    // Init()s p; on success appends it under libraryName ("NONE" for an item
    // the caller made and keeps owning).
    bool AddImageProcessor(CQnImageProcessor* p, const char* libraryName);
    // Makes the item through the roster, Init()s it and appends it.
    bool AddImageProcessor(const char* className, const char* libraryName);
    bool RemoveImageProcessor(int index, bool deleteLocal);
    bool RemoveImageProcessor(CQnImageProcessor* p, bool deleteLocal);
    void RemoveAll(bool deleteLocal);
    void SwapPipelineItem(int i, int j);

    CQnImageProcessor* ImageProcessor(int i);
    // The library display name of item i ("NONE" for caller-made items), or
    // an empty text outside the chain.
    CString ImageProcessorLibrary(int i);
    int Size();
    CQnImageProcessorRoster* ImageProcessorRoster();
    bool IsRunningMultiThread();

    bool InitImageProcessor();
    bool Process(CDib* image);
    // Returns the mode now set.
    bool SetRunMutiThread(bool on);
    void ConfigMultiThreadQueue();

    // Single thread: frames passed on. Pervasive: the items' mean, and their
    // counts start again from 0.
    long FrameCount();
    long FrameDrop();
    void ResetFrameCount();
    // FrameCount, the count starting again from 0 in the same step.
    long TakeFrameCount();

    // The chain record. A record whose item cannot be made again restores
    // the settings of the items before it, tells the user, and throws
    // CArchiveException (the rest of the record cannot be located). A record
    // from a file of elsewhere passes `received`: its library list then loads
    // only what that admits (CQnImageProcessorRoster::LoadConfig).
    bool SaveConfig(CArchive& ar);
    bool LoadConfig(CArchive& ar, CQnReceivedLibraries* received = NULL);

    int InnerMaxSize() const;
    int InnerWaitLimit() const;
    int InnerWaitMilliSec() const;
    void SetInnerQueue(int maxSize, int waitLimit, int waitMilliSec);
    // The inner queues of a Pervasive run (between BeforeRun and AfterStop).
    int InnerQueueCount();
    CQnImageQueue* InnerQueue(int i);

private:
    unsigned QnProc() override;
    bool PrepareQueue();
    void DeleteInnerQueues();
    void RunSingleThread();
    void RunMultiThread();

    CArray<CQnImageQueue*, CQnImageQueue*> m_innerQueues;
    CArray<CQnImageProcessor*, CQnImageProcessor*> m_items;
    CStringArray m_itemLibraries;
    CQnImageQueue* m_pInQueue;
    CQnImageQueue* m_pOutQueue;
    CQnImageProcessorRoster m_roster;
    bool m_bMultiThread;
    int m_nInnerMaxSize;
    int m_nInnerWaitLimit;
    int m_nInnerWaitMilliSec;
    std::atomic<int> m_nFrameCount;
    std::atomic<int> m_nDropped;
};
