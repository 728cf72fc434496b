// CQnCadPipeline: the graph of one CAD document: its nodes and links, the
// counters that number them (nodes from 2000, links from 1000), the colour
// of new links, the roster through which nodes are made and returned, and
// the thread array that runs the graph with one thread per node.
//
// Threads: every operation runs on the GUI thread. While running, the node
// threads touch only their own slots and the link queues; the lists and ids
// do not change then (the application disables editing). Stop blocks the
// calling thread, pumping its messages, until every node thread has ended.
//
// Ownership: the pipeline owns its links and is the only place that creates
// or deletes them. Nodes are made by the roster's plug-ins and handed back
// to them, never deleted here. The roster is not owned and must outlive the
// pipeline.
#pragma once

#include "QnCadLink.h"
#include "QnCadProcessor.h"
#include "QnCadProcessorRoster.h"
#include "QnThreadArray.h"
#include "qnmfcgui.h"

class AFX_EXT_CLASS CQnCadPipeline {
public:
    CQnCadPipeline();
    // Stops a running graph, deletes the links and returns every node to
    // its plug-in.
    ~CQnCadPipeline();
    CQnCadPipeline(const CQnCadPipeline&) = delete;
    CQnCadPipeline& operator=(const CQnCadPipeline&) = delete;

    virtual void DrawSelf(CDC* pDC);
    // The pipeline record.
    virtual bool SaveSelf(CArchive& ar);
    // Replaces the graph by the record. Failures are reported in message
    // boxes; what was read before one stays. Always true.
    virtual bool LoadSelf(CArchive& ar);
    // Whether the last LoadSelf stopped before the record's end (a damaged
    // or cut record, an unknown node, a refused link): the graph then holds
    // only what was read, and its owner must not take it for the file.
    bool LoadStoppedEarly() const { return m_bLoadStoppedEarly; }

    void SetRoster(CQnCadProcessorRoster* roster);
    COLORREF& LinkColor();
    bool IsRunning() const;
    CQnThreadArray* GetThreadArray();

    CQnCadProcessor* NewProcessor(const char* key, const char* dllName, bool keepId);
    void AddProcessor(CQnCadProcessor* processor, bool keepId);
    bool RemoveProcessor(CQnCadProcessor* processor);
    CQnCadProcessor* FindProcessor(CQnCadProcessor* processor);
    CQnCadProcessor* FindProcessor(int id);
    CQnCadProcessor* FindProcessor(CPoint& point);
    CQnCadProcessor* GetProcessor(int index);
    int NumberOfProcessor() const;

    CQnCadLink* NewLink(bool keepId);
    // NULL when CanLink refuses.
    CQnCadLink* NewLink(SQnCadLinkInfo* source, SQnCadLinkInfo* destination, bool keepId);
    bool RemoveLink(CQnCadLink* link);
    CQnCadLink* FindLink(CQnCadLink* link);
    CQnCadLink* FindLink(int id);
    CQnCadLink* FindLink(CPoint& point);
    CQnCadLink* GetLink(int index);
    int NumberOfLink() const;
    void SetAllLinksParameter(int maxSize, int waitLimit, DWORD waitMilliSec);
    void SetAllLinksColor(COLORREF color);

    // Deletes every link, returns every node, resets the ids. Only while
    // stopped.
    void RemoveAll();
    // Nodes before links, earlier before later; NULL when nothing is hit.
    SQnPointQuery* QueryPoint(CPoint& point);

    // wnd receives the stop request (WM_USER+1) nodes may post.
    bool Run(CWnd* wnd);
    void Stop();
    void ClearAllQueue();

protected:
    bool CanLink(SQnCadLinkInfo* a, SQnCadLinkInfo* b);

private:
    void StopRunning();
    // LoadSelf's reading part.
    bool LoadRecord(CArchive& ar);
    void DeleteAllLinks();
    void ReturnAllNodes();
    void ReturnNode(CQnCadProcessor* processor);
    void DeleteLink(CQnCadLink* link);

    COLORREF m_linkColor;
    int m_nextLinkId;
    int m_nextNodeId;
    // Set from a successful Run until every node thread has ended.
    bool m_bRunning;
    // Set while a stop waits, so a stop request dispatched meanwhile
    // returns at once.
    bool m_bStopping;
    CQnCadProcessorRoster* m_pRoster;
    CQnThreadArray m_threadArray;
    CList<CQnCadLink*, CQnCadLink*> m_links;
    CList<CQnCadProcessor*, CQnCadProcessor*> m_processors;
    bool m_bLoadStoppedEarly = false;
};
