// CQnCadTreeView: the left pane: every loaded plug-in with its class keys,
// read from the document's roster. It rebuilds itself on the first update
// and whenever the document says the plug-in list changed.
//
// The GUI layer has no CTreeView yet, so this is a CView that fills its
// client area with a CTreeCtrl. Threads: GUI thread only.
#pragma once

#include "qnmfcgui.h"

class CQnCadDoc;

class CQnCadTreeView : public CView {
    DECLARE_DYNCREATE(CQnCadTreeView)
public:
    CQnCadDoc* GetDocument() const;
    CTreeCtrl& GetTreeCtrl() { return m_tree; }
    void OnDraw(CDC* pDC) override;
    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;

protected:
    int OnCreate(LPCREATESTRUCT lpcs);
    void OnSize(UINT nType, int cx, int cy);
    DECLARE_MESSAGE_MAP()

private:
    void Rebuild();
    CTreeCtrl m_tree;
};
