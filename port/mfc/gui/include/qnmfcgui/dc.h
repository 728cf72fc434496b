// Device contexts. Every window owns an off-screen surface; a window DC
// draws into it under the surface's lock and the GUI thread shows it, so a
// DC of a window may be used from any thread, at any time, without Qt.
//
// A CDC object itself belongs to the thread that uses it (as a GDI DC does).
// Defaults of a new DC: black 1-pixel pen, white brush, system font, opaque
// white background, black text, R2_COPYPEN, MM_TEXT, both origins 0.
#pragma once

#include "qnmfc.h"
#include "qnmfcgui/gdiobj.h"

class CWnd;

class AFX_EXT_CLASS CDC : public CObject {
    DECLARE_DYNCREATE(CDC)
public:
    CDC() = default;
    ~CDC() override;

    HDC m_hDC = nullptr;
    HDC m_hAttribDC = nullptr;
    operator HDC() const { return m_hDC; }
    HDC GetSafeHdc() const { return m_hDC; }

    BOOL Attach(HDC hDC);
    HDC Detach();
    // A wrapper that does not own the DC; valid until the DC is released.
    static CDC* FromHandle(HDC hDC);

    // A memory DC holding a 1 by 1 monochrome bitmap until one is selected.
    BOOL CreateCompatibleDC(CDC* pDC);
    BOOL DeleteDC();

    // State.
    int SaveDC();
    BOOL RestoreDC(int nSavedDC); // negative: relative to the latest save
    CGdiObject* SelectStockObject(int nIndex);
    CPen* SelectObject(CPen* pPen);
    CBrush* SelectObject(CBrush* pBrush);
    CFont* SelectObject(CFont* pFont);
    CBitmap* SelectObject(CBitmap* pBitmap);
    int SelectObject(CRgn* pRgn);
    HGDIOBJ SelectObject(HGDIOBJ hObject);
    CPen* GetCurrentPen() const;
    CBrush* GetCurrentBrush() const;
    CFont* GetCurrentFont() const;
    CBitmap* GetCurrentBitmap() const;
    int SetROP2(int nDrawMode);
    int GetROP2() const;
    int SetBkMode(int nBkMode);
    int GetBkMode() const;
    COLORREF SetBkColor(COLORREF crColor);
    COLORREF GetBkColor() const;
    COLORREF SetTextColor(COLORREF crColor);
    COLORREF GetTextColor() const;
    UINT SetTextAlign(UINT nFlags);
    UINT GetTextAlign() const;
    int SetPolyFillMode(int nPolyFillMode);
    int SetStretchBltMode(int nStretchMode);
    int SetArcDirection(int nArcDirection);

    // Coordinates: MM_TEXT only; other modes are refused (return 0).
    int SetMapMode(int nMapMode);
    int GetMapMode() const;
    CPoint SetWindowOrg(int x, int y);
    CPoint SetWindowOrg(POINT point) { return SetWindowOrg(point.x, point.y); }
    CPoint GetWindowOrg() const;
    CPoint SetViewportOrg(int x, int y);
    CPoint SetViewportOrg(POINT point) { return SetViewportOrg(point.x, point.y); }
    CPoint GetViewportOrg() const;
    CPoint OffsetViewportOrg(int nWidth, int nHeight);
    CPoint OffsetWindowOrg(int nWidth, int nHeight);
    void DPtoLP(LPPOINT lpPoints, int nCount = 1) const;
    void DPtoLP(LPRECT lpRect) const;
    void LPtoDP(LPPOINT lpPoints, int nCount = 1) const;
    void LPtoDP(LPRECT lpRect) const;

    // Clipping (logical coordinates).
    int IntersectClipRect(int x1, int y1, int x2, int y2);
    int IntersectClipRect(LPCRECT lpRect);
    int SelectClipRgn(CRgn* pRgn);
    int GetClipBox(LPRECT lpRect) const;

    // Lines and shapes.
    CPoint MoveTo(int x, int y);
    CPoint MoveTo(POINT point) { return MoveTo(point.x, point.y); }
    BOOL LineTo(int x, int y);
    BOOL LineTo(POINT point) { return LineTo(point.x, point.y); }
    CPoint GetCurrentPosition() const;
    BOOL Polyline(const POINT* lpPoints, int nCount);
    BOOL Polygon(const POINT* lpPoints, int nCount);
    BOOL PolyBezier(const POINT* lpPoints, int nCount);
    BOOL Rectangle(int x1, int y1, int x2, int y2);
    BOOL Rectangle(LPCRECT lpRect);
    BOOL Ellipse(int x1, int y1, int x2, int y2);
    BOOL Ellipse(LPCRECT lpRect);
    BOOL Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
    BOOL Arc(LPCRECT lpRect, POINT ptStart, POINT ptEnd);
    BOOL Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
    BOOL Pie(LPCRECT lpRect, POINT ptStart, POINT ptEnd);
    void FillRect(LPCRECT lpRect, CBrush* pBrush);
    // Changes the background colour to clr, as MFC's does.
    void FillSolidRect(LPCRECT lpRect, COLORREF clr);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF clr);
    void FrameRect(LPCRECT lpRect, CBrush* pBrush);
    void InvertRect(LPCRECT lpRect);
    void DrawFocusRect(LPCRECT lpRect);
    // The icon at 32 x 32 through its mask (::DrawIcon).
    BOOL DrawIcon(int x, int y, HICON hIcon);
    BOOL DrawIcon(POINT point, HICON hIcon) { return DrawIcon(point.x, point.y, hIcon); }
    BOOL DrawEdge(LPRECT lpRect, UINT nEdge, UINT nFlags);
    void Draw3dRect(LPCRECT lpRect, COLORREF clrTopLeft, COLORREF clrBottomRight);
    COLORREF SetPixel(int x, int y, COLORREF crColor);
    COLORREF SetPixel(POINT point, COLORREF crColor) { return SetPixel(point.x, point.y, crColor); }
    BOOL SetPixelV(int x, int y, COLORREF crColor);
    COLORREF GetPixel(int x, int y) const;
    COLORREF GetPixel(POINT point) const { return GetPixel(point.x, point.y); }

    // Blits.
    BOOL BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop);
    BOOL StretchBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, int nSrcWidth,
                    int nSrcHeight, DWORD dwRop);
    BOOL PatBlt(int x, int y, int nWidth, int nHeight, DWORD dwRop);
    // Packed DIBs: 1/4/8/16/24/32 bits, bottom-up or top-down. The source
    // y counts from the bottom row for bottom-up DIBs. Return the scan lines
    // drawn, 0 on failure.
    int StretchDIBits(int xDest, int yDest, int nDestWidth, int nDestHeight, int xSrc, int ySrc, int nSrcWidth,
                      int nSrcHeight, const void* lpBits, const BITMAPINFO* lpBitsInfo, UINT iUsage, DWORD dwRop);
    int SetDIBitsToDevice(int xDest, int yDest, DWORD nWidth, DWORD nHeight, int xSrc, int ySrc, UINT nStartScan,
                          UINT nNumScans, const void* lpBits, const BITMAPINFO* lpBitsInfo, UINT iUsage);

    // Text (ANSI, one byte a character).
    BOOL TextOut(int x, int y, LPCTSTR lpszString, int nCount);
    BOOL TextOut(int x, int y, const CString& str) { return TextOut(x, y, str, str.GetLength()); }
    BOOL ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, LPCTSTR lpszString, UINT nCount, LPINT lpDxWidths);
    int DrawText(LPCTSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat);
    int DrawText(const CString& str, LPRECT lpRect, UINT nFormat);
    CSize GetTextExtent(LPCTSTR lpszString, int nCount) const;
    CSize GetTextExtent(const CString& str) const;
    CSize GetOutputTextExtent(const CString& str) const { return GetTextExtent(str); }
    BOOL GetTextMetrics(LPTEXTMETRIC lpMetrics) const;
    int GetTextFace(int nCount, LPTSTR lpszFacename) const;

    int GetDeviceCaps(int nIndex) const;

    // The bounding rectangle of what the DC's drawing touches, gathered
    // while enabled (logical coordinates). Both return the state before:
    // DCB_SET or DCB_RESET (empty), with DCB_ENABLE or DCB_DISABLE.
    UINT SetBoundsRect(LPCRECT lpRectBounds, UINT flags);
    UINT GetBoundsRect(LPRECT lpRectBounds, UINT flags);

protected:
    bool m_bOwned = false; // DeleteDC on destruction
    // Hooks of the window DCs (release instead of delete).
    virtual void ReleaseOwnedDC();
};

// Inside OnPaint: BeginPaint/EndPaint, clipped to the invalid rectangle.
class AFX_EXT_CLASS CPaintDC : public CDC {
    DECLARE_DYNAMIC(CPaintDC)
public:
    // Throws CResourceException when the window is gone.
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC() override;
    PAINTSTRUCT m_ps{};

protected:
    HWND m_hWnd = nullptr;
    void ReleaseOwnedDC() override {}
};

// The client area of a window (the screen for null), from any thread.
class AFX_EXT_CLASS CClientDC : public CDC {
    DECLARE_DYNAMIC(CClientDC)
public:
    // Throws CResourceException when no DC can be had (window gone).
    explicit CClientDC(CWnd* pWnd);
    ~CClientDC() override;

protected:
    HWND m_hWnd = nullptr;
    void ReleaseOwnedDC() override {}
};

// The whole window; windows of this layer have no non-client area, so it is
// the client area.
class AFX_EXT_CLASS CWindowDC : public CDC {
    DECLARE_DYNAMIC(CWindowDC)
public:
    explicit CWindowDC(CWnd* pWnd);
    ~CWindowDC() override;

protected:
    HWND m_hWnd = nullptr;
    void ReleaseOwnedDC() override {}
};


#ifndef DCB_RESET
#define DCB_RESET 0x0001
#define DCB_ACCUMULATE 0x0002
#define DCB_DIRTY DCB_ACCUMULATE
#define DCB_SET (DCB_RESET | DCB_ACCUMULATE)
#define DCB_ENABLE 0x0004
#define DCB_DISABLE 0x0008
#endif

// Copies scan lines of a bitmap out in the format `lpbmi` asks for: 24 or
// 32 bits, BI_RGB, of the bitmap's width and height (either row order);
// scan line 0 is the DIB's first stored row. Returns the lines copied, 0 on
// failure.
AFX_EXT_CLASS int GetDIBits(HDC hdc, HBITMAP hbm, UINT uStartScan, UINT cScanLines, LPVOID lpvBits,
                            LPBITMAPINFO lpbmi, UINT uUsage);

// The plain GDI forms the system code calls.
AFX_EXT_CLASS HDC GetDC(HWND hWnd);
AFX_EXT_CLASS HDC GetWindowDC(HWND hWnd);
AFX_EXT_CLASS int ReleaseDC(HWND hWnd, HDC hDC);
AFX_EXT_CLASS HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint);
AFX_EXT_CLASS BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint);
AFX_EXT_CLASS HDC CreateCompatibleDC(HDC hdc);
AFX_EXT_CLASS BOOL DeleteDC(HDC hdc);
AFX_EXT_CLASS HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);
AFX_EXT_CLASS COLORREF SetTextColor(HDC hdc, COLORREF color);
AFX_EXT_CLASS COLORREF SetBkColor(HDC hdc, COLORREF color);
AFX_EXT_CLASS int SetBkMode(HDC hdc, int mode);
