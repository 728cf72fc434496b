/*
 * Shows the thumbnails of the class selected in the frame's class list, reading that selection
 * again on every use instead of keeping it. Drawing goes through an off-screen bitmap as large as
 * the scroll area, and a relayout asked for through the document's m_relayout flag is done at the
 * next paint. Mouse clicks hit-test thumbnails into m_highlighted and m_selected, which the remove
 * command then uses. Adding, dropping and removing images set the document's modified flag and
 * m_pairsStale, so the training pairs count as out of date.
 */
#include "KivoSampleView.h"

#include "ClassListBox.h"
#include "KivoDoc.h"
#include "SampleDialogs.h"
#include "resource.h"

#include <algorithm>
#include <vector>

IMPLEMENT_DYNCREATE(CKivoSampleView, CScrollView)

BEGIN_MESSAGE_MAP(CKivoSampleView, CScrollView)
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_RBUTTONDOWN()
ON_WM_CONTEXTMENU()
ON_WM_DROPFILES()
ON_COMMAND(ID_SAMPLE_VIEW_IMAGES, OnViewImages)
ON_COMMAND(ID_SAMPLE_ADD_IMAGE, OnAddImage)
ON_COMMAND(ID_SAMPLE_REMOVE_IMAGE, OnRemoveImage)
ON_COMMAND(ID_SAMPLE_IMAGE_SIZE, OnImageSize)
ON_COMMAND(ID_SAMPLE_GENERATE_FILE, OnGenerateFile)
ON_COMMAND(ID_SAMPLE_REMOVE, OnRemoveClass)
ON_COMMAND(ID_SAMPLE_PASTE_IMAGE, OnPasteImage)
ON_UPDATE_COMMAND_UI(ID_SAMPLE_VIEW_IMAGES, OnUpdateClassSelected)
ON_UPDATE_COMMAND_UI(ID_SAMPLE_ADD_IMAGE, OnUpdateClassSelected)
ON_UPDATE_COMMAND_UI(ID_SAMPLE_IMAGE_SIZE, OnUpdateClassSelected)
ON_UPDATE_COMMAND_UI(ID_SAMPLE_REMOVE, OnUpdateClassSelected)
ON_UPDATE_COMMAND_UI(ID_SAMPLE_REMOVE_IMAGE, OnUpdateRemoveImage)
ON_UPDATE_COMMAND_UI(ID_SAMPLE_GENERATE_FILE, OnUpdateGenerateFile)
ON_UPDATE_COMMAND_UI(ID_SAMPLE_PASTE_IMAGE, OnUpdatePasteImage)
ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, OnUpdateCopy)
END_MESSAGE_MAP()

namespace {

// Shows the wait cursor for its scope and puts back the cursor that was current before.
class WaitCursor {
public:
    WaitCursor() : m_old(::SetCursor(::LoadCursor(nullptr, IDC_WAIT))) {}
    ~WaitCursor() { ::SetCursor(m_old); }

private:
    HCURSOR m_old;
};

} // namespace

CKivoSampleView::CKivoSampleView() = default;

CKivoDoc* CKivoSampleView::GetDocument() const { return dynamic_cast<CKivoDoc*>(m_pDocument); }

int CKivoSampleView::SelectedClassIndex() const
{
    CListBox* list = KivoClassListOf(GetParentFrame());
    // LB_ERR is negative, so no selection gives -1, as does a selection past the last class.
    const int sel = list ? list->GetCurSel() : LB_ERR;
    CKivoDoc* doc = GetDocument();
    return doc && sel >= 0 && sel < doc->GetClassCount() ? sel : -1;
}

CKivoSample* CKivoSampleView::SelectedClass() const
{
    const int index = SelectedClassIndex();
    return index >= 0 ? GetDocument()->GetClass(index) : nullptr;
}

void CKivoSampleView::OnInitialUpdate()
{
    CScrollView::OnInitialUpdate();
    CKivoDoc* doc = GetDocument();
    // The recogniser's input size is used only when neither side is 2 and both are positive; 10 x
    // 18 gives 10 x 18 thumbnails, each side capped at kKivoMaxThumbnailSide, and anything else
    // gives 20 x 30.
    if (doc && doc->m_recognizer.m_imgWidth != 2 && doc->m_recognizer.m_imgHeight != 2 &&
        doc->m_recognizer.m_imgWidth > 0 && doc->m_recognizer.m_imgHeight > 0) {
        m_thumbWidth = std::min(doc->m_recognizer.m_imgWidth, kKivoMaxThumbnailSide);
        m_thumbHeight = std::min(doc->m_recognizer.m_imgHeight, kKivoMaxThumbnailSide);
    } else {
        m_thumbWidth = 20;
        m_thumbHeight = 30;
    }
    // A placeholder size until Relayout sets the real one from the class's images.
    SetScrollSizes(MM_TEXT, CSize(100, 100));
}

void CKivoSampleView::Relayout()
{
    if (CKivoSample* s = SelectedClass())
        s->LayoutThumbnails(CSize(m_thumbWidth, m_thumbHeight), this);
}

void CKivoSampleView::OnDraw(CDC* pDC)
{
    CKivoSample* s = SelectedClass();
    CRect client;
    GetClientRect(&client);
    if (!s) {
        const CPoint org = GetScrollPosition();
        // The scroll view's DC works in scroll-area coordinates, so the client rectangle is
        // shifted by the scroll position to cover what is on screen.
        client.OffsetRect(org);
        pDC->FillSolidRect(client, ::GetSysColor(COLOR_WINDOW));
        return;
    }
    CKivoDoc* doc = GetDocument();
    // The flag is consumed here, once, and only while a class is shown.
    if (doc->m_relayout == 1) {
        Relayout();
        doc->m_relayout = 0;
    }
    const CSize total = GetTotalSize();
    // The buffer covers the whole scroll area, not just the window, so drawing at 0,0 and copying
    // at 0,0 shows the right part at any scroll position.
    const int width = std::max(client.Width(), static_cast<int>(total.cx));
    const int height = std::max(client.Height(), static_cast<int>(total.cy));
    CDC mem;
    CBitmap bitmap;
    // When no memory DC or bitmap can be made, the class draws straight onto the window's DC.
    if (!mem.CreateCompatibleDC(pDC) || !bitmap.CreateCompatibleBitmap(pDC, width, height)) {
        pDC->FillSolidRect(CRect(0, 0, width, height), ::GetSysColor(COLOR_WINDOW));
        s->Draw(pDC);
        return;
    }
    CBitmap* old = mem.SelectObject(&bitmap);
    mem.FillSolidRect(CRect(0, 0, width, height), ::GetSysColor(COLOR_WINDOW));
    {
        WaitCursor wait;
        s->Draw(&mem);
    }
    pDC->BitBlt(0, 0, width, height, &mem, 0, 0, SRCCOPY);
    mem.SelectObject(old);
}

// OnDraw fills every pixel itself, so skipping the erase avoids a flash of background.
BOOL CKivoSampleView::OnEraseBkgnd(CDC*) { return TRUE; }

void CKivoSampleView::InvalidateItem(int index)
{
    CKivoSample* s = SelectedClass();
    CSampleImage* image = s ? s->GetImage(index) : nullptr;
    if (!image)
        return;
    CRect r = image->m_rect;
    // m_rect is in scroll-area coordinates; subtracting the scroll position gives client
    // coordinates, and the one-pixel margin takes in the thumbnail's border.
    r.OffsetRect(-GetScrollPosition());
    r.InflateRect(1, 1);
    InvalidateRect(&r, FALSE);
}

int CKivoSampleView::HitTest(CPoint point)
{
    CKivoSample* s = SelectedClass();
    if (!s)
        return -1;
    const CPoint logical = point + GetScrollPosition();
    // GetImage gives null for -1 or an index past the end, so there may be nothing to clear.
    if (CSampleImage* old = s->GetImage(m_highlighted)) {
        old->m_mark = FALSE;
        InvalidateItem(m_highlighted);
    }
    for (int i = 0; i < s->GetImageCount(); ++i) {
        CSampleImage* image = s->GetImage(i);
        // The first thumbnail holding the point wins; a miss leaves no thumbnail marked.
        if (image->m_rect.PtInRect(logical)) {
            image->m_mark = TRUE;
            m_highlighted = i;
            InvalidateItem(i);
            return i;
        }
    }
    m_highlighted = -1;
    return -1;
}

void CKivoSampleView::OnLButtonDown(UINT nFlags, CPoint point)
{
    // Both buttons select, so the context menu after a right click acts on the thumbnail under the
    // pointer.
    m_selected = HitTest(point);
    CScrollView::OnLButtonDown(nFlags, point);
}

void CKivoSampleView::OnRButtonDown(UINT nFlags, CPoint point)
{
    m_selected = HitTest(point);
    CScrollView::OnRButtonDown(nFlags, point);
}

void CKivoSampleView::OnContextMenu(CWnd*, CPoint point)
{
    // (-1, -1) comes with a menu opened from the keyboard; the menu is then placed near the view's
    // top-left corner.
    if (point.x == -1 && point.y == -1) {
        CRect client;
        GetClientRect(&client);
        ClientToScreen(&client);
        point = client.TopLeft() + CPoint(5, 5);
    }
    CMenu menu;
    if (!menu.LoadMenu(IDR_SAMPLE_POPUP))
        return;
    CMenu* popup = menu.GetSubMenu(0);
    CWnd* owner = GetParentFrame();
    if (popup)
        popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, point.x, point.y, owner ? owner : this);
}

void CKivoSampleView::OnDropFiles(HDROP hDropInfo)
{
    CKivoSample* s = SelectedClass();
    // DragFinish releases the drop's data and is called on both paths.
    if (!s) {
        KivoMessageBoxPrintf("Please select Class\nBefore Drop image files");
        ::DragFinish(hDropInfo);
        return;
    }
    {
        WaitCursor wait;
        // With index 0xFFFFFFFF, DragQueryFile returns the number of dropped files.
        const UINT count = ::DragQueryFile(hDropInfo, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
            // Taken whole, whatever its length: a cut name is another file.
            const UINT length = ::DragQueryFile(hDropInfo, i, nullptr, 0);
            // The length leaves out the terminating NUL, hence the extra byte.
            std::vector<char> name(length + 1, '\0');
            ::DragQueryFile(hDropInfo, i, name.data(), length + 1);
            // Each path goes through AddImage, so a refused file shows its own message and the
            // others are still added; the relayout and flags below follow even when none was
            // added.
            s->AddImage(KivoFullPath(name.data()));
        }
    }
    Relayout();
    GetDocument()->SetModifiedFlag(TRUE);
    ::DragFinish(hDropInfo);
    Invalidate();
    GetDocument()->m_pairsStale = 1;
}

void CKivoSampleView::OnViewImages()
{
    CKivoSample* s = SelectedClass();
    if (!s)
        return;
    // Marks and indices belong to the class shown before.
    for (CSampleImage* image : s->m_images)
        image->m_mark = FALSE;
    m_highlighted = -1;
    m_selected = -1;
    ScrollToPosition(CPoint(0, 0));
    Relayout();
    Invalidate();
}

void CKivoSampleView::OnAddImage()
{
    CKivoSample* s = SelectedClass();
    if (!s)
        return;
    // Any file can be picked through All Files; AddImage then tests its type.
    CFileDialog dlg(TRUE, "bmp", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                    "BMP File(*.bmp)|*.bmp|GIF File(*.gif)|*.gif|JPEG File(*.jpg)|*.jpg|PGM File(*.pgm)|*.pgm|All "
                    "Files (*.*)|*.*||",
                    this);
    if (dlg.DoModal() != IDOK)
        return;
    // The path is made full before it is stored, as for dropped files.
    if (!s->AddImage(KivoFullPath(dlg.GetPathName())))
        return;
    Relayout();
    GetDocument()->SetModifiedFlag(TRUE);
    Invalidate();
    GetDocument()->m_pairsStale = 1;
}

void CKivoSampleView::OnRemoveImage()
{
    CKivoSample* s = SelectedClass();
    // m_selected is tested through GetImage, so -1 or an index past the end does nothing.
    if (!s || !s->GetImage(m_selected))
        return;
    s->RemoveImage(m_selected);
    // Indices after the removed image shift down, so both are cleared instead of kept.
    m_selected = -1;
    m_highlighted = -1;
    Relayout();
    GetDocument()->SetModifiedFlag(TRUE);
    Invalidate();
    GetDocument()->m_pairsStale = 1;
}

void CKivoSampleView::OnImageSize()
{
    if (!SelectedClass())
        return;
    CImageSizeDlg dlg(this);
    dlg.m_width = m_thumbWidth;
    dlg.m_height = m_thumbHeight;
    if (dlg.DoModal() != IDOK)
        return;
    // Only the thumbnail size changes; the recogniser's input size is left alone and m_pairsStale
    // is not set.
    m_thumbWidth = dlg.m_width;
    m_thumbHeight = dlg.m_height;
    Relayout();
    Invalidate();
}

void CKivoSampleView::OnGenerateFile()
{
    CKivoDoc* doc = GetDocument();
    if (!doc || doc->GetClassCount() == 0)
        return;
    // Each class's m_index is set to its current position, so the dialog's targets mark the right
    // output even after classes were removed.
    for (int i = 0; i < doc->GetClassCount(); ++i)
        doc->m_classes[i]->m_index = i;
    CSampleFileGeneratorDlg dlg(&doc->m_classes, this);
    dlg.DoModal();
}

void CKivoSampleView::OnRemoveClass()
{
    const int index = SelectedClassIndex();
    if (index < 0)
        return;
    // By position: the entry's text may name more than one class.
    GetDocument()->RemoveClassAt(index);
    if (CListBox* list = KivoClassListOf(GetParentFrame()))
        list->DeleteString(index);
    m_highlighted = -1;
    m_selected = -1;
    Invalidate();
}

void CKivoSampleView::OnPasteImage()
{
    const int index = SelectedClassIndex();
    if (index < 0)
        return;
    CSampleImage item;
    if (!item.PasteFromClipboard(this))
        return;
    // A ".bmp" name gives the pasted image a type IsImageType accepts.
    item.m_path = "paste-image.bmp";
    CAddImageToClassDlg dlg(GetDocument(), &item, index, this);
    if (dlg.DoModal() != IDOK)
        return;
    GetDocument()->m_pairsStale = 1;
    // The relayout is left to the next OnDraw through the document's flag.
    GetDocument()->m_relayout = 1;
    Invalidate();
}

void CKivoSampleView::OnUpdateClassSelected(CCmdUI* pCmdUI) { pCmdUI->Enable(SelectedClass() != nullptr); }

void CKivoSampleView::OnUpdateRemoveImage(CCmdUI* pCmdUI)
{
    CKivoSample* s = SelectedClass();
    pCmdUI->Enable(s && s->GetImage(m_selected) != nullptr);
}

void CKivoSampleView::OnUpdateGenerateFile(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(GetDocument() && GetDocument()->GetClassCount() > 0);
}

void CKivoSampleView::OnUpdatePasteImage(CCmdUI* pCmdUI)
{
    // Paste needs a class and a device-independent bitmap on the clipboard.
    pCmdUI->Enable(SelectedClass() != nullptr && ::IsClipboardFormatAvailable(CF_DIB));
}

// Copy stays disabled in this view.
void CKivoSampleView::OnUpdateCopy(CCmdUI* pCmdUI) { pCmdUI->Enable(FALSE); }
