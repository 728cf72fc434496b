// CImageList: a row of same-sized images with optional transparency, the
// basics the bars and owner-drawn menus draw icons with. Thread use: one
// thread at a time.
#pragma once

#include "qnmfcgui/gdiobj.h"

class CWnd;

#include <memory>

class CDC;

struct QnImageList__;
typedef QnImageList__* HIMAGELIST;

#define ILC_MASK 0x0001
#define ILC_COLOR 0x0000
#define ILC_COLOR4 0x0004
#define ILC_COLOR8 0x0008
#define ILC_COLOR16 0x0010
#define ILC_COLOR24 0x0018
#define ILC_COLOR32 0x0020

#define ILD_NORMAL 0x0000
#define ILD_TRANSPARENT 0x0001
#define ILD_MASK 0x0010

class AFX_EXT_CLASS CImageList : public CObject {
    DECLARE_DYNCREATE(CImageList)
public:
    CImageList();
    ~CImageList() override;

    HIMAGELIST m_hImageList = nullptr;
    operator HIMAGELIST() const { return m_hImageList; }

    // nInitial and nGrow are accepted; the list grows as needed.
    BOOL Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow);
    // From a registered bitmap resource cut into images cx pixels wide;
    // pixels of crMask are transparent (CLR_NONE: none).
    BOOL Create(UINT nBitmapID, int cx, int nGrow, COLORREF crMask);
    BOOL DeleteImageList();

    // Index of the first added image, -1 on failure. The bitmap is cut into
    // as many images as its width holds.
    int Add(CBitmap* pbmImage, COLORREF crMask);
    int Add(CBitmap* pbmImage, CBitmap* pbmMask);
    BOOL Remove(int nImage);
    int GetImageCount() const;
    BOOL GetIconSize(int* cx, int* cy) const;

    // ILD_NORMAL and ILD_TRANSPARENT leave masked pixels alone;
    // ILD_MASK draws the mask (black opaque, white transparent).
    BOOL Draw(CDC* pDC, int nImage, POINT pt, UINT nStyle);

    // Drag images (GUI thread). One drag at a time in the process:
    // BeginDrag picks the image and hot spot, DragEnter shows it at a point
    // of the locked window (screen when null), DragMove moves it,
    // DragShowNolock hides or shows it, DragLeave hides it, EndDrag ends the
    // drag. The image follows as a small top-level window without focus,
    // showing the image's pixels through its mask.
    BOOL BeginDrag(int nImage, CPoint ptHotSpot);
    static BOOL DragEnter(CWnd* pWndLock, CPoint point);
    static BOOL DragMove(CPoint pt);
    static BOOL DragShowNolock(BOOL bShow);
    static BOOL DragLeave(CWnd* pWndLock);
    static void EndDrag();
    // The drag's state: whether one is running, shown, and the image's
    // top-left corner on the screen.
    static BOOL QnGetDragState(BOOL* pbDragging, BOOL* pbShown, POINT* pTopLeft);

    struct Impl;

private:
    friend struct QnImageListAccess; // the layer's controls read the pictures
    std::unique_ptr<Impl> m_impl;
};

#define CLR_NONE 0xFFFFFFFFu
