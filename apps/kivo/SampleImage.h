// One image file of a class as a view shows it: its rectangle, the image
// (loaded on demand), its path and the crossed-out mark.
#pragma once

#include "qnbase.h"

struct CSampleImage {
    CRect m_rect;
    CDib m_image;
    CString m_path;
    BOOL m_mark = FALSE;

    void SetFile(LPCTSTR path, int load);
    // BMP and JPEG through qnbase, P1/P2/P4/P5 netpbm files, and the first
    // frame of a GIF (on white where it is transparent); the format is told
    // by the file's first bytes. Nothing when loaded already.
    void Load();
    BOOL IsLoaded() const { return m_image.IsValid(); }
    void Draw(CDC* pDC);
    void DrawTo(CDC* pDC, CRect& rect);
    // BMP, or JPEG for names ending in .jpg/.jpeg; other names are refused
    // with a message. On success the name becomes the path. Without a name
    // a save dialog asks for one. FALSE when cancelled or not written.
    BOOL Save(LPCTSTR name = nullptr);
    BOOL PasteFromClipboard(CWnd* pWnd);
};

// Loads `path` the way CSampleImage::Load does.
BOOL KivoLoadImage(LPCTSTR path, CDib& image);
