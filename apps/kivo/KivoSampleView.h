// The sample view: the thumbnails of the class selected in the frame's class
// list, and the commands that add and remove images and classes.
#pragma once

#include "qnmfcgui.h"

class CKivoDoc;
class CKivoSample;

class CKivoSampleView : public CScrollView {
    DECLARE_DYNCREATE(CKivoSampleView)
public:
    CKivoSampleView();

    CKivoDoc* GetDocument() const;
    // The class selected in the frame's class list, or null.
    CKivoSample* SelectedClass() const;
    int SelectedClassIndex() const;

    // The image under `point` (client coordinates), crossed out; -1 for none.
    int HitTest(CPoint point);

    void OnInitialUpdate() override;
    void OnDraw(CDC* pDC) override;
    // Public: the frame hands the files dropped on it to the current view.
    void OnDropFiles(HDROP hDropInfo);

    int m_thumbWidth = 50;
    int m_thumbHeight = 80;
    int m_highlighted = -1;
    int m_selected = -1;

protected:
    void Relayout();
    void InvalidateItem(int index);

    BOOL OnEraseBkgnd(CDC* pDC);
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnRButtonDown(UINT nFlags, CPoint point);
    void OnContextMenu(CWnd* pWnd, CPoint point);

    void OnViewImages();
    void OnAddImage();
    void OnRemoveImage();
    void OnImageSize();
    void OnGenerateFile();
    void OnRemoveClass();
    void OnPasteImage();
    void OnUpdateClassSelected(CCmdUI* pCmdUI);
    void OnUpdateRemoveImage(CCmdUI* pCmdUI);
    void OnUpdateGenerateFile(CCmdUI* pCmdUI);
    void OnUpdatePasteImage(CCmdUI* pCmdUI);
    void OnUpdateCopy(CCmdUI* pCmdUI);

    DECLARE_MESSAGE_MAP()
};
