/*
 * Owns a graph of processor nodes and the links between them, and runs it with one thread per
 * node. Nodes come from a roster by class key and library name and go back to it when removed;
 * links are created and deleted here. Node ids count up from 2000 and link ids from 1000, and node
 * ids are what a saved document uses to tie link ends to nodes. Run hands every node to the thread
 * array and StopRunning stops the threads and empties the link queues. SaveSelf writes a header,
 * the nodes, then the links, and LoadRecord reads them back in that order.
 */
#include "QnCadPipeline.h"

#include "QnCoreUtil.h"
#include "QnReceivedLibraries.h"

#include <climits>
#include <cstdio>

CQnCadPipeline::CQnCadPipeline()
    : m_linkColor(0x00C8C800), m_nextLinkId(1000), m_nextNodeId(2000), m_bRunning(false), m_bStopping(false), m_pRoster(NULL), m_links(10), m_processors(10)
{
}

CQnCadPipeline::~CQnCadPipeline()
{
    // Threads stop before any link goes; links are deleted before nodes because a link's
    // destructor writes to both of its nodes' pins.
    StopRunning();
    DeleteAllLinks();
    ReturnAllNodes();
}

void CQnCadPipeline::SetRoster(CQnCadProcessorRoster* roster) { m_pRoster = roster; }

COLORREF& CQnCadPipeline::LinkColor() { return m_linkColor; }

bool CQnCadPipeline::IsRunning() const { return m_bRunning; }

CQnThreadArray* CQnCadPipeline::GetThreadArray() { return &m_threadArray; }

// Nodes

CQnCadProcessor* CQnCadPipeline::NewProcessor(const char* key, const char* dllName, bool keepId)
{
    if (m_pRoster == NULL) {
        MessageBoxPrintf("Roster has not been setted");
        return NULL;
    }
    CQnCadProcessor* processor = m_pRoster->GetNewIpClass(key, dllName);
    if (processor == NULL) {
        MessageBoxPrintf("There is no %s in %s dll", key, dllName);
        return NULL;
    }
    AddProcessor(processor, keepId);
    return processor;
}

void CQnCadPipeline::AddProcessor(CQnCadProcessor* processor, bool keepId)
{
    // keepId keeps the id the node already has, as loading does; otherwise the next node id is
    // taken.
    if (!keepId)
        processor->IdNumber() = m_nextNodeId++;
    m_processors.AddTail(processor);
}

bool CQnCadPipeline::RemoveProcessor(CQnCadProcessor* processor)
{
    POSITION pos = m_processors.Find(processor);
    if (pos == NULL)
        return false;
    // Every link on either side is removed first; deleting a link clears the pin on the node at
    // its other end too.
    for (EAreaType type : {eInputPin, eOutputPin}) {
        const int count = type == eInputPin ? processor->NumberOfInputPin() : processor->NumberOfOutputPin();
        for (int i = 0; i < count; ++i) {
            CQnCadLink* link = processor->GetPinLink(type, i);
            if (link != NULL)
                RemoveLink(link);
        }
    }
    m_processors.RemoveAt(pos);
    // The node leaves the list before going back to the roster, so no lookup can find it
    // afterwards.
    ReturnNode(processor);
    return true;
}

void CQnCadPipeline::ReturnNode(CQnCadProcessor* processor)
{
    // The roster is told the node's library name; with no roster set, nothing is called.
    if (m_pRoster != NULL)
        m_pRoster->FreeIpClass(processor, processor->DllName());
}

CQnCadProcessor* CQnCadPipeline::FindProcessor(CQnCadProcessor* processor)
{
    // A membership test by pointer: the same pointer comes back only if it is in the graph.
    return m_processors.Find(processor) != NULL ? processor : NULL;
}

CQnCadProcessor* CQnCadPipeline::FindProcessor(int id)
{
    for (POSITION pos = m_processors.GetHeadPosition(); pos != NULL;) {
        CQnCadProcessor* processor = m_processors.GetNext(pos);
        if (processor->IdNumber() == id)
            return processor;
    }
    return NULL;
}

CQnCadProcessor* CQnCadPipeline::FindProcessor(CPoint& point)
{
    for (POSITION pos = m_processors.GetHeadPosition(); pos != NULL;) {
        CQnCadProcessor* processor = m_processors.GetNext(pos);
        // The first node in list order whose rect contains the point wins where nodes overlap.
        if (processor->ViewRect().PtInRect(point))
            return processor;
    }
    return NULL;
}

CQnCadProcessor* CQnCadPipeline::GetProcessor(int index)
{
    if (index < 0)
        return NULL;
    POSITION pos = m_processors.FindIndex(index);
    // FindIndex gives NULL past the last node, so an index out of range returns NULL.
    return pos != NULL ? m_processors.GetAt(pos) : NULL;
}

int CQnCadPipeline::NumberOfProcessor() const { return static_cast<int>(m_processors.GetCount()); }

// Links

bool CQnCadPipeline::CanLink(SQnCadLinkInfo* a, SQnCadLinkInfo* b)
{
    // Both ends must be nodes of this graph, and not the same node.
    if (a == NULL || b == NULL || a->m_pProcessor == NULL || b->m_pProcessor == NULL)
        return false;
    if (FindProcessor(a->m_pProcessor) == NULL || FindProcessor(b->m_pProcessor) == NULL)
        return false;
    if (a->m_pProcessor == b->m_pProcessor)
        return false;
    // IsPinLinked reports a pin that does not exist (bad number or type).
    for (SQnCadLinkInfo* end : {a, b}) {
        // The pin number must be within its own side's count: a node with one input and two
        // outputs accepts input 0 and outputs 0 and 1.
        const bool exists = (end->m_pinType == eInputPin || end->m_pinType == eOutputPin) && end->m_pinNumber >= 0 &&
                            end->m_pinNumber < (end->m_pinType == eInputPin ? end->m_pProcessor->NumberOfInputPin()
                                                                             : end->m_pProcessor->NumberOfOutputPin());
        if (end->m_pProcessor->IsPinLinked(end->m_pinType, end->m_pinNumber) || !exists)
            return false;
    }
    // Either argument may be the output end: (input, output) and (output, input) both pass; two
    // inputs or two outputs do not.
    return (a->m_pinType == eInputPin && b->m_pinType == eOutputPin) ||
           (a->m_pinType == eOutputPin && b->m_pinType == eInputPin);
}

CQnCadLink* CQnCadPipeline::NewLink(bool keepId)
{
    CQnCadLink* link = new CQnCadLink;
    // With keepId the link keeps the -1 its constructor gives until the caller sets an id.
    if (!keepId)
        link->IdNumber() = m_nextLinkId++;
    // A new link takes the pipeline's current link color.
    link->SetColor(m_linkColor);
    m_links.AddTail(link);
    return link;
}

CQnCadLink* CQnCadPipeline::NewLink(SQnCadLinkInfo* source, SQnCadLinkInfo* destination, bool keepId)
{
    if (!CanLink(source, destination))
        return NULL;
    CQnCadLink* link = NewLink(keepId);
    // Link registers this link on both pins, so a later CanLink on either pin fails.
    link->Link(source, destination);
    return link;
}

bool CQnCadPipeline::RemoveLink(CQnCadLink* link)
{
    POSITION pos = m_links.Find(link);
    if (pos == NULL)
        return false;
    m_links.RemoveAt(pos);
    // Deleting the link clears both of its pins through the link's destructor.
    delete link;
    return true;
}

CQnCadLink* CQnCadPipeline::FindLink(CQnCadLink* link) { return m_links.Find(link) != NULL ? link : NULL; }

CQnCadLink* CQnCadPipeline::FindLink(int id)
{
    for (POSITION pos = m_links.GetHeadPosition(); pos != NULL;) {
        CQnCadLink* link = m_links.GetNext(pos);
        if (link->IdNumber() == id)
            return link;
    }
    return NULL;
}

CQnCadLink* CQnCadPipeline::FindLink(CPoint& point)
{
    for (POSITION pos = m_links.GetHeadPosition(); pos != NULL;) {
        CQnCadLink* link = m_links.GetNext(pos);
        // The first link in list order whose curve passes within the hit tolerance is returned.
        if (link->QueryPoint(point)->m_bHit)
            return link;
    }
    return NULL;
}

CQnCadLink* CQnCadPipeline::GetLink(int index)
{
    if (index < 0)
        return NULL;
    POSITION pos = m_links.FindIndex(index);
    return pos != NULL ? m_links.GetAt(pos) : NULL;
}

int CQnCadPipeline::NumberOfLink() const { return static_cast<int>(m_links.GetCount()); }

// Only links that exist now get these queue settings; NewLink does not apply them to later links.
void CQnCadPipeline::SetAllLinksParameter(int maxSize, int waitLimit, DWORD waitMilliSec)
{
    for (POSITION pos = m_links.GetHeadPosition(); pos != NULL;) {
        CQnCadLink* link = m_links.GetNext(pos);
        link->SetMaxSize(maxSize);
        link->SetWaitLimit(waitLimit);
        link->SetWaitMilliSec(waitMilliSec);
    }
}

void CQnCadPipeline::SetAllLinksColor(COLORREF color)
{
    // The stored color also becomes the color of links made later.
    m_linkColor = color;
    for (POSITION pos = m_links.GetHeadPosition(); pos != NULL;)
        m_links.GetNext(pos)->SetColor(color);
}

// Whole graph

void CQnCadPipeline::DeleteAllLinks()
{
    // Each link is deleted while its nodes still exist, so its destructor can clear their pins.
    while (!m_links.IsEmpty())
        delete m_links.RemoveHead();
}

void CQnCadPipeline::ReturnAllNodes()
{
    while (!m_processors.IsEmpty())
        ReturnNode(m_processors.RemoveHead());
}

void CQnCadPipeline::RemoveAll()
{
    DeleteAllLinks();
    ReturnAllNodes();
    // The counters restart, so a rebuilt graph numbers from 2000 and 1000 again.
    m_nextLinkId = 1000;
    m_nextNodeId = 2000;
    m_bRunning = false;
}

SQnPointQuery* CQnCadPipeline::QueryPoint(CPoint& point)
{
    // Nodes are checked before links, and a point inside a node's rect is answered by that node
    // alone, even where a link passes under it.
    for (POSITION pos = m_processors.GetHeadPosition(); pos != NULL;) {
        CQnCadProcessor* processor = m_processors.GetNext(pos);
        if (processor->ViewRect().PtInRect(point))
            return processor->QueryPoint(point);
    }
    for (POSITION pos = m_links.GetHeadPosition(); pos != NULL;) {
        SQnPointQuery* query = m_links.GetNext(pos)->QueryPoint(point);
        if (query->m_bHit)
            return query;
    }
    // NULL when neither a node rect nor a link curve is hit.
    return NULL;
}

void CQnCadPipeline::DrawSelf(CDC* pDC)
{
    // Links are drawn first, so nodes paint over the ends of their links.
    for (POSITION pos = m_links.GetHeadPosition(); pos != NULL;)
        m_links.GetNext(pos)->DrawSelf(pDC);
    for (POSITION pos = m_processors.GetHeadPosition(); pos != NULL;)
        m_processors.GetNext(pos)->DrawSelf(pDC);
}

// Running

bool CQnCadPipeline::Run(CWnd* wnd)
{
    // A graph past what the machine can start would leave the GUI waiting
    // on threads that never come; it is refused before any node prepares.
    const int room = QnThreadRoom();
    if (NumberOfProcessor() > room) {
        MessageBoxPrintf("This graph needs a thread for each of its %d nodes,\nbut this machine can start only %d "
                         "more threads.\nThe graph is not run.",
                         NumberOfProcessor(), room);
        return false;
    }
    // One slot per node, filled in list order.
    m_threadArray.SetSize(NumberOfProcessor());
    int index = 0;
    for (POSITION pos = m_processors.GetHeadPosition(); pos != NULL; ++index) {
        CQnCadProcessor* processor = m_processors.GetNext(pos);
        // Each node gets the window before any thread starts.
        processor->SetViewWnd(wnd);
        processor->SetWnd(wnd);
        m_threadArray.SetAt(index, processor);
    }
    // m_bRunning reports whether the thread array started.
    m_bRunning = m_threadArray.Run();
    return m_bRunning;
}

// Running stays set until every node thread has ended: the wait dispatches
// the GUI's messages, and the commands that change the graph look at it.
void CQnCadPipeline::StopRunning()
{
    // m_bStopping stops a second stop from entering while the first is still waiting, since that
    // wait lets GUI commands run.
    if (!m_bRunning || m_bStopping)
        return;
    m_bStopping = true;
    m_threadArray.Stop();
    // The queues are emptied only after every thread has stopped, so no thread fills them again
    // afterwards.
    m_threadArray.SetSize(0);
    ClearAllQueue();
    m_bRunning = false;
    m_bStopping = false;
}

void CQnCadPipeline::Stop() { StopRunning(); }

void CQnCadPipeline::ClearAllQueue()
{
    // Empties each link's queue.
    for (POSITION pos = m_links.GetHeadPosition(); pos != NULL;)
        m_links.GetNext(pos)->RemoveAll();
}

// Records

bool CQnCadPipeline::SaveSelf(CArchive& ar)
{
    // Layout: next link id, next node id, link count, node count and color, then each node as
    // name, library name and its own record, then each link as source id, pin number and pin type,
    // the same three for the destination, and the link's config.
    ar << m_nextLinkId << m_nextNodeId << NumberOfLink() << NumberOfProcessor();
    ar << static_cast<DWORD>(m_linkColor);
    for (POSITION pos = m_processors.GetHeadPosition(); pos != NULL;) {
        CQnCadProcessor* processor = m_processors.GetNext(pos);
        // The name is written where LoadRecord reads the class key, and LoadRecord checks it
        // against the node's record.
        ar << processor->Name() << processor->DllName();
        processor->SaveSelf(ar);
    }
    for (POSITION pos = m_links.GetHeadPosition(); pos != NULL;) {
        CQnCadLink* link = m_links.GetNext(pos);
        for (SQnCadLinkInfo* end : {link->Source(), link->Destination()}) {
            // An end with no node is written as -1, for which loading normally finds no node, so
            // that link is skipped.
            ar << (end->m_pProcessor != NULL ? end->m_pProcessor->IdNumber() : -1);
            ar << end->m_pinNumber << static_cast<int>(end->m_pinType);
        }
        link->SaveConfig(ar);
    }
    return true;
}

bool CQnCadPipeline::LoadSelf(CArchive& ar)
{
    // Libraries the document's records name load only as its reader admits
    // them; the missing ones are named once, after everything else.
    CQnReceivedLibraries received;
    bool result;
    {
        CQnReceivedLibraries::CScope scope(&received);
        result = LoadRecord(ar);
    }
    received.ReportMissing();
    // The stored next id is not trusted: one at or below a loaded id would
    // give a new node that id, and a save would tie links to either node.
    for (POSITION pos = m_processors.GetHeadPosition(); pos != NULL;) {
        const int id = m_processors.GetNext(pos)->IdNumber();
        // Stored next id 2000 with loaded ids 2000 and 2005 gives 2006; an id of INT_MAX is
        // skipped so id + 1 cannot overflow.
        if (id >= m_nextNodeId && id < INT_MAX)
            m_nextNodeId = id + 1;
    }
    return result;
}

bool CQnCadPipeline::LoadRecord(CArchive& ar)
{
    // Loading replaces the whole graph: the run is stopped and the old links and nodes are
    // released before anything is read.
    StopRunning();
    DeleteAllLinks();
    ReturnAllNodes();
    m_nextLinkId = 1000;
    m_nextNodeId = 2000;
    m_bRunning = false;
    // Set before reading so every early return leaves it set; only a complete read clears it.
    m_bLoadStoppedEarly = true;

    // The class key of the node entry read last names the document's place
    // in the failure messages.
    CString key;
    // A node whose own record the file ends inside is handed back, not kept.
    CQnCadProcessor* partial = NULL;
    CQnCadLink* partialLink = NULL;
    try {
        int links, nodes;
        DWORD color;
        ar >> m_nextLinkId >> m_nextNodeId >> links >> nodes >> color;
        m_linkColor = color;

        for (int i = 0; i < nodes; ++i) {
            CString dllName;
            ar >> key >> dllName;
            if (m_pRoster == NULL) {
                MessageBoxPrintf("Roster has not been setted");
                MessageBoxPrintf("Fail while loading %s", (LPCTSTR)key);
                // Returns true even here: the nodes already loaded stay in the graph, and the
                // failure is reported by message box.
                return true;
            }
            CQnCadProcessor* processor = m_pRoster->GetNewIpClass(key, dllName);
            if (processor == NULL) {
                MessageBoxPrintf("There is no %s in %s dll", (LPCTSTR)key, (LPCTSTR)dllName);
                MessageBoxPrintf("Fail while loading %s", (LPCTSTR)key);
                return true;
            }
            // The node joins the graph before its record is read, so a throw inside LoadSelf finds
            // it through partial and removes it.
            AddProcessor(processor, true);
            partial = processor;
            processor->LoadSelf(ar);
            partial = NULL;
            // The record repeats the class key as the node's name. One that
            // differs is damage, and kept it would be saved as the key, so
            // the saved file would stop at this node.
            if (processor->Name() != key) {
                fprintf(stderr, "CQnCadPipeline::LoadSelf() the %s node's record names it %s\n", (LPCTSTR)key,
                        (LPCTSTR)processor->Name());
                // No links exist yet at this point, since links are read after all nodes, so the
                // node can leave the list and go straight back to the roster.
                m_processors.RemoveAt(m_processors.Find(processor));
                ReturnNode(processor);
                MessageBoxPrintf("Fail while loading %s", (LPCTSTR)key);
                return true;
            }
        }

        for (int i = 0; i < links; ++i) {
            SQnCadLinkInfo source, destination;
            int sourceId, destinationId, sourceType, destinationType;
            ar >> sourceId >> source.m_pinNumber >> sourceType;
            ar >> destinationId >> destination.m_pinNumber >> destinationType;
            source.m_pinType = static_cast<EAreaType>(sourceType);
            destination.m_pinType = static_cast<EAreaType>(destinationType);
            source.m_pProcessor = FindProcessor(sourceId);
            destination.m_pProcessor = FindProcessor(destinationId);
            // A link with an end that names no loaded node is dropped; three ints are read past in
            // place of its config record before moving to the next link.
            if (source.m_pProcessor == NULL || destination.m_pProcessor == NULL) {
                int skipped;
                ar >> skipped >> skipped >> skipped;
                continue;
            }
            if (!CanLink(&source, &destination)) {
                fprintf(stderr, "Fail to add link CQnCadPipeline::LoadSelf(CArchive &ar)\n");
                MessageBoxPrintf("Fail while loading %s", (LPCTSTR)key);
                return true;
            }
            // Link ids are not in the record, so each loaded link gets a fresh id.
            CQnCadLink* link = NewLink(false);
            // CanLink was checked just above, so the ends are joined directly instead of through
            // NewLink(source, destination).
            link->Link(&source, &destination);
            partialLink = link;
            link->LoadConfig(ar);
            partialLink = NULL;
            // The document's link color overrides any color the config set.
            link->SetColor(m_linkColor);
        }
        m_bLoadStoppedEarly = false;
    } catch (CArchiveException* e) {
        // MFC exceptions are freed with Delete, not with delete.
        e->Delete();
        // At most one of these is set: partialLink only while a link's config is read, partial
        // only while a node's record is read.
        if (partialLink != NULL)
            RemoveLink(partialLink);
        if (partial != NULL) {
            m_processors.RemoveAt(m_processors.Find(partial));
            ReturnNode(partial);
        }
        fprintf(stderr, "CQnCadPipeline::LoadSelf() the document ends before its last entry\n");
        // Cut before the first node entry: the file is what failed to load.
        if (key.IsEmpty() && ar.GetFile() != NULL)
            key = ar.GetFile()->GetFilePath();
        // The fallback name when no file path is available.
        if (key.IsEmpty())
            key = "the graph";
        MessageBoxPrintf("Fail while loading %s", (LPCTSTR)key);
    }
    // Always true; a failed load is reported by message box and m_bLoadStoppedEarly.
    return true;
}
