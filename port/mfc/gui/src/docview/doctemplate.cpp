// CDocTemplate and CSingleDocTemplate: making the document, frame and view.
#include "qnmfcgui/docview.h"
#include "qnmfcgui/resource.h"
#include "qnmfcgui/winthread.h"

#include <string>

IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CSingleDocTemplate, CDocTemplate)

CDocTemplate::CDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                           CRuntimeClass* pViewClass)
    : m_nIDResource(nIDResource), m_pDocClass(pDocClass), m_pFrameClass(pFrameClass), m_pViewClass(pViewClass)
{
}

CDocTemplate::~CDocTemplate() = default;

// Splits the template's resource string on '\n' and returns field number index: for "Doc\nText
// Files\n.txt", field 1 is "Text Files". A missing resource or too few fields leaves rString empty
// and returns FALSE. The last field runs to the end of the string.
BOOL CDocTemplate::GetDocString(CString& rString, DocStringIndex index) const
{
    rString.Empty();
    const char* s = QnFindString(nullptr, m_nIDResource);
    if (!s)
        return FALSE;
    const std::string all = s;
    size_t start = 0;
    // Each pass skips one field by moving start just past the next newline.
    for (int i = 0; i < static_cast<int>(index); ++i) {
        const size_t nl = all.find('\n', start);
        if (nl == std::string::npos)
            return FALSE;
        start = nl + 1;
    }
    const size_t end = all.find('\n', start);
    rString = all.substr(start, end == std::string::npos ? std::string::npos : end - start).c_str();
    return TRUE;
}

// Builds a one-entry dialog filter from two fields: name "Text Files" and extension ".txt" give
// "Text Files|*.txt|". If either field is missing or empty, the filter is empty.
CString CDocTemplate::GetFilter() const
{
    CString name, ext;
    if (!GetDocString(name, filterName) || !GetDocString(ext, filterExt) || name.IsEmpty() || ext.IsEmpty())
        return CString();
    return name + "|*" + ext + "|";
}

CDocument* CDocTemplate::CreateNewDocument()
{
    if (!m_pDocClass)
        return nullptr;
    // The object comes from the registered runtime class; anything that is not a CDocument is
    // deleted and the call fails.
    CObject* obj = m_pDocClass->CreateObject();
    auto* doc = dynamic_cast<CDocument*>(obj);
    if (!doc) {
        delete obj;
        return nullptr;
    }
    AttachDocument(doc);
    return doc;
}

void CDocTemplate::AttachDocument(CDocument* pDoc)
{
    pDoc->m_pDocTemplate = this;
}

// LoadFrame builds the frame from the same resource id, with a create context naming the document,
// the view class and this template, so views made during creation can find their document.
CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther)
{
    if (!m_pFrameClass)
        return nullptr;
    CCreateContext context;
    context.m_pCurrentFrame = pOther;
    context.m_pCurrentDoc = pDoc;
    context.m_pNewViewClass = m_pViewClass;
    context.m_pNewDocTemplate = this;
    CObject* obj = m_pFrameClass->CreateObject();
    auto* frame = dynamic_cast<CFrameWnd*>(obj);
    if (!frame) {
        delete obj;
        return nullptr;
    }
    // A frame that fails to load has deleted itself in PostNcDestroy.
    if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context))
        return nullptr;
    return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible)
{
    pFrame->InitialUpdateFrame(pDoc, bMakeVisible);
}

void CDocTemplate::SetDefaultTitle(CDocument* pDocument)
{
    CString title;
    if (!GetDocString(title, docName) || title.IsEmpty())
        title = "Untitled";
    pDocument->SetTitle(title);
}

// Stops at the first document whose save prompt is refused, so the caller can abort; documents
// after it are not asked.
BOOL CDocTemplate::SaveAllModified()
{
    POSITION pos = GetFirstDocPosition();
    while (pos)
        if (CDocument* d = GetNextDoc(pos); d && !d->SaveModified())
            return FALSE;
    return TRUE;
}

void CDocTemplate::CloseAllDocuments(BOOL)
{
    // GetNextDoc moves pos on before OnCloseDocument runs, so a document that deletes itself there
    // cannot break the walk.
    POSITION pos = GetFirstDocPosition();
    while (pos)
        if (CDocument* d = GetNextDoc(pos))
            d->OnCloseDocument();
}

// Clears the back-pointer only when it still names this template, so a document attached elsewhere
// is untouched.
void CDocTemplate::RemoveDocument(CDocument* pDoc)
{
    if (pDoc->m_pDocTemplate == this)
        pDoc->m_pDocTemplate = nullptr;
}

CSingleDocTemplate::CSingleDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                                       CRuntimeClass* pViewClass)
    : CDocTemplate(nIDResource, pDocClass, pFrameClass, pViewClass)
{
}

// The slot is cleared and the document unlinked before any delete, so the document's destructor
// does not call back into this template while it is being destroyed.
CSingleDocTemplate::~CSingleDocTemplate()
{
    if (m_pOnlyDoc) {
        CDocument* doc = m_pOnlyDoc;
        m_pOnlyDoc = nullptr;
        CDocTemplate::RemoveDocument(doc);
        if (doc->m_bAutoDelete)
            delete doc;
    }
}

// A single template has one position, BEFORE_START_POSITION, and only while it holds a document;
// null means no documents.
POSITION CSingleDocTemplate::GetFirstDocPosition() const
{
    return m_pOnlyDoc ? BEFORE_START_POSITION : nullptr;
}

// Returns the document for that one position and always ends the walk by nulling rPos.
CDocument* CSingleDocTemplate::GetNextDoc(POSITION& rPos) const
{
    CDocument* doc = rPos == BEFORE_START_POSITION ? m_pOnlyDoc : nullptr;
    rPos = nullptr;
    return doc;
}

void CSingleDocTemplate::RemoveDocument(CDocument* pDoc)
{
    CDocTemplate::RemoveDocument(pDoc);
    if (m_pOnlyDoc == pDoc)
        m_pOnlyDoc = nullptr;
}

// Reuses the one document, after offering to save it, together with its first view's frame;
// otherwise it makes a new document and a frame for it. A null lpszPathName starts a new document;
// otherwise the file is read. Returns the document, or nullptr on any failure.
CDocument* CSingleDocTemplate::OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible)
{
    CDocument* doc = m_pOnlyDoc;
    CFrameWnd* frame = nullptr;
    bool created = false;
    if (doc) {
        if (!doc->SaveModified())
            return nullptr;
        if (POSITION pos = doc->GetFirstViewPosition())
            if (CView* v = doc->GetNextView(pos))
                frame = v->GetParentFrame();
    } else {
        doc = CreateNewDocument();
        if (!doc)
            return nullptr;
        m_pOnlyDoc = doc;
        created = true;
    }
    if (created) {
        // If the frame cannot be made, the new document is dropped again and the template is left
        // empty.
        frame = CreateNewFrame(doc, nullptr);
        if (!frame) {
            m_pOnlyDoc = nullptr;
            delete doc;
            return nullptr;
        }
        // The first frame made becomes the application's main window when none is set yet.
        CWinApp* app = AfxGetApp();
        if (app && !app->m_pMainWnd)
            app->m_pMainWnd = frame;
    }
    if (!lpszPathName) {
        SetDefaultTitle(doc);
        // A refused new document takes down only a frame made by this call; a reused frame stays.
        if (!doc->OnNewDocument()) {
            if (created && frame)
                frame->DestroyWindow();
            return nullptr;
        }
    } else {
        if (!doc->OnOpenDocument(lpszPathName)) {
            // The document is left empty and untitled rather than half read.
            SetDefaultTitle(doc);
            doc->OnNewDocument();
            if (frame)
                InitialUpdateFrame(frame, doc, bMakeVisible);
            return nullptr;
        }
        // The path is set only after a successful read, which also gives the document its
        // file-name title.
        doc->SetPathName(lpszPathName);
    }
    if (frame)
        InitialUpdateFrame(frame, doc, bMakeVisible);
    return doc;
}
