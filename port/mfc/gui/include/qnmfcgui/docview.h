// Documents, views and the single-document template.
//
// Ownership: the template owns its one document (SDI: the document is
// reused for File New and Open, its contents deleted between them) and the
// application owns its templates (deleted with it). Views belong to their
// windows and delete themselves when destroyed; they register with their
// document in OnCreate and leave it when destroyed.
//
// Saving: OnSaveDocument writes Serialize's bytes to a temporary beside
// the file (QnSaveFile, port/win32) that takes the file's place only when
// everything was written and flushed, so a failed save never leaves the old
// document cut short.
//
// Threads: GUI thread only.
#pragma once

#include "qnmfcgui/frame.h"

#include <atomic>
#include <cstdint>
#include <vector>

class CView;
class CDocTemplate;
namespace qn::gui {
class ViewScrollBars;
}

#define AFX_IDP_ASK_TO_SAVE_TEXT "Save changes to %s?"

class AFX_EXT_CLASS CDocument : public CCmdTarget {
    DECLARE_DYNAMIC(CDocument)
public:
    CDocument();
    ~CDocument() override;

    const CString& GetTitle() const { return m_strTitle; }
    virtual void SetTitle(LPCTSTR lpszTitle);
    const CString& GetPathName() const { return m_strPathName; }
    // Sets the path (and the title from its file name); bAddToMRU puts it
    // at the top of the application's recent-file list.
    virtual void SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU = TRUE);
    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

    virtual BOOL IsModified() { return m_bModified; }
    virtual void SetModifiedFlag(BOOL bModified = TRUE) { m_bModified = bModified; }

    void AddView(CView* pView);
    void RemoveView(CView* pView);
    POSITION GetFirstViewPosition() const;
    CView* GetNextView(POSITION& rPosition) const;
    // OnUpdate of every view but pSender.
    void UpdateAllViews(CView* pSender, LPARAM lHint = 0L, CObject* pHint = nullptr);

    virtual BOOL OnNewDocument();
    virtual BOOL OnOpenDocument(LPCTSTR lpszPathName);
    virtual BOOL OnSaveDocument(LPCTSTR lpszPathName);
    virtual void OnCloseDocument();
    virtual void DeleteContents();
    virtual void Serialize(CArchive& ar);
    // The save-changes prompt for a modified document: Yes saves (FALSE
    // when the save failed), No discards, Cancel returns FALSE.
    virtual BOOL SaveModified();
    virtual BOOL CanCloseFrame(CFrameWnd* pFrame);
    // Save (bReplace) or Save As (null path asks for a name).
    virtual BOOL DoSave(LPCTSTR lpszPathName, BOOL bReplace = TRUE);
    virtual BOOL DoFileSave();
    // A message box for a failed load or save (the exception's text when
    // it has one).
    virtual void ReportSaveLoadException(LPCTSTR lpszPathName, CException* e, BOOL bSaving, UINT nIDPDefault);

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    BOOL m_bAutoDelete = TRUE;

protected:
    void OnFileSave();
    void OnFileSaveAs();

    CString m_strTitle;
    CString m_strPathName;
    CDocTemplate* m_pDocTemplate = nullptr;
    BOOL m_bModified = FALSE;
    std::vector<CView*> m_views;

    friend class CDocTemplate;
    DECLARE_MESSAGE_MAP()
};

// What a print job tells the view (see print.h for the DC side).
struct CPrintInfo;

class AFX_EXT_CLASS CView : public CWnd {
    DECLARE_DYNAMIC(CView)
public:
    CView();
    ~CView() override;

    CDocument* GetDocument() const { return m_pDocument; }
    CFrameWnd* GetParentFrame() const;

    virtual void OnInitialUpdate();
    // Default: invalidates the view.
    virtual void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint);
    virtual void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView);
    virtual void OnDraw(CDC* pDC) = 0;
    virtual void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr);

    // Printing (print.cpp): OnFilePrint runs the job through these.
    virtual BOOL OnPreparePrinting(CPrintInfo* pInfo);
    BOOL DoPreparePrinting(CPrintInfo* pInfo);
    virtual void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo);
    virtual void OnPrint(CDC* pDC, CPrintInfo* pInfo);
    virtual void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo);

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    int OnCreate(LPCREATESTRUCT lpcs);
    void OnDestroy();
    void OnPaint();
    void PostNcDestroy() override;
    void OnFilePrint();
    void OnFilePrintPreview();

    CDocument* m_pDocument = nullptr;
    friend class CDocument;
    DECLARE_MESSAGE_MAP()
};

// A view larger than its window: the scroll position moves the DC's
// viewport origin in OnPrepareDC. Scrolling comes from WM_HSCROLL/
// WM_VSCROLL (line, page, thumb, top/bottom), the wheel and the view's own
// scroll bars, shown along the right and bottom edges while the total size
// is larger than the window; a bar covers its strip of the client area,
// which the clamping leaves out. Dragging or clicking a bar sends the view
// WM_HSCROLL/WM_VSCROLL with SB_THUMBPOSITION and the new position.
class AFX_EXT_CLASS CScrollView : public CView {
    DECLARE_DYNAMIC(CScrollView)
public:
    CScrollView();
    // MM_TEXT only. sizePage / sizeLine of 0 mean a tenth / a hundredth of
    // the total.
    void SetScrollSizes(int nMapMode, SIZE sizeTotal, const SIZE& sizePage = sizeDefault,
                        const SIZE& sizeLine = sizeDefault);
    // Any thread: nodes drawing on the canvas from their own threads read it
    // while the GUI thread scrolls.
    CPoint GetScrollPosition() const;
    CSize GetTotalSize() const { return m_totalLog; }
    void ScrollToPosition(POINT pt);
    void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr) override;
    // nScrollCode: LOBYTE horizontal, HIBYTE vertical SB_ code (0xFF: none).
    virtual BOOL OnScroll(UINT nScrollCode, UINT nPos, BOOL bDoScroll = TRUE);
    virtual BOOL OnScrollBy(CSize sizeScroll, BOOL bDoScroll = TRUE);

    static const SIZE sizeDefault;

protected:
    void OnHScroll(UINT nSBCode, UINT nPos, CWnd* pScrollBar);
    void OnVScroll(UINT nSBCode, UINT nPos, CWnd* pScrollBar);
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    void OnSize(UINT nType, int cx, int cy);
    void OnDestroy();
    // The client area the scroll bars leave uncovered.
    void GetScrollClient(LPRECT lpRect) const;
    // Shows, hides and sets the bars from the sizes and the position (GUI thread).
    void UpdateBars();

    int m_nMapMode = MM_TEXT;
    CSize m_totalLog{0, 0};
    CSize m_pageDev{0, 0};
    CSize m_lineDev{0, 0};

    DECLARE_MESSAGE_MAP()

private:
    void StoreScrollPosition(CPoint pt);
    // x in the low half, y in the high half; written on the GUI thread only.
    std::atomic<std::uint64_t> m_pos{0};
    qn::gui::ViewScrollBars* m_pBars = nullptr;
};

class AFX_EXT_CLASS CDocTemplate : public CCmdTarget {
    DECLARE_DYNAMIC(CDocTemplate)
public:
    enum DocStringIndex { windowTitle, docName, fileNewName, filterName, filterExt, regFileTypeId, regFileTypeName };
    enum Confidence { noAttempt, maybeAttemptForeign, maybeAttemptNative, yesAttemptForeign, yesAttemptNative,
                      yesAlreadyOpen };

    ~CDocTemplate() override;
    // Field `index` of the template's '\n'-separated resource string.
    virtual BOOL GetDocString(CString& rString, DocStringIndex index) const;
    // "Filter name|*.ext|" for a file dialog; empty without a filter.
    CString GetFilter() const;

    virtual POSITION GetFirstDocPosition() const = 0;
    virtual CDocument* GetNextDoc(POSITION& rPos) const = 0;
    virtual CDocument* OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible = TRUE) = 0;
    virtual CDocument* CreateNewDocument();
    virtual CFrameWnd* CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther);
    virtual void InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible = TRUE);
    virtual void SetDefaultTitle(CDocument* pDocument);
    virtual BOOL SaveAllModified();
    virtual void CloseAllDocuments(BOOL bEndSession);
    virtual void RemoveDocument(CDocument* pDoc);

    UINT m_nIDResource;
    CRuntimeClass* m_pDocClass;
    CRuntimeClass* m_pFrameClass;
    CRuntimeClass* m_pViewClass;

protected:
    CDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass, CRuntimeClass* pViewClass);
    void AttachDocument(CDocument* pDoc);
};

class AFX_EXT_CLASS CSingleDocTemplate : public CDocTemplate {
    DECLARE_DYNAMIC(CSingleDocTemplate)
public:
    CSingleDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                       CRuntimeClass* pViewClass);
    ~CSingleDocTemplate() override;

    POSITION GetFirstDocPosition() const override;
    CDocument* GetNextDoc(POSITION& rPos) const override;
    // Null path: a new document. The first call makes the document and the
    // frame; later ones reuse them after the save-changes prompt. A file
    // that cannot be read leaves an empty untitled document and returns null.
    CDocument* OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible = TRUE) override;
    void RemoveDocument(CDocument* pDoc) override;

    CDocument* m_pOnlyDoc = nullptr;
};

class AFX_EXT_CLASS CCommandLineInfo : public CObject {
public:
    enum { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppRegister, AppUnregister, FileNothing = -1 };
    CCommandLineInfo() = default;
    ~CCommandLineInfo() override = default;
    // Called for each argument; bFlag when it started with '-' or '/' (the
    // marker stripped). The first plain argument is the file to open; a
    // program overrides this to take flags of its own.
    virtual void ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast);

    BOOL m_bShowSplash = TRUE;
    BOOL m_bRunEmbedded = FALSE;
    BOOL m_bRunAutomated = FALSE;
    int m_nShellCommand = FileNew;
    CString m_strFileName;
};

// Replaces the view of a frame's pane at run time: the old view is
// destroyed, a new one of pViewClass made on the same document, sized to
// the pane, given OnInitialUpdate and made active. Returns it (null on
// failure; the old view is then kept).
AFX_EXT_CLASS CView* QnReplaceView(CFrameWnd* pFrame, CRuntimeClass* pViewClass, UINT nID = AFX_IDW_PANE_FIRST);
