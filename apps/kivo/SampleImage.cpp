/*
 * Loads, draws and saves one sample image. KivoLoadImage reads the first bytes of a file to choose
 * a reader. CSampleImage keeps the decoded CDib beside its path and loads it lazily, on the first
 * Load, Draw or DrawTo. SetFile only records the path unless it is asked to load. Save writes the
 * image it holds and only then takes the new name as its path.
 */
#include "SampleImage.h"

#include "Gif89Reader.h"
#include "KivoUtil.h"
#include "NetpbmReader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

BOOL KivoLoadImage(LPCTSTR path, CDib& image)
{
    // A null or empty path fails before any file is opened.
    if (!path || !*path)
        return FALSE;
    // Six bytes are enough for every test below: the GIF test needs four, and the netpbm test is
    // given the count that was actually read.
    unsigned char head[6] = {};
    // A named pipe would hold the GUI thread (this runs when a class is
    // drawn) until another program wrote to it; a device would never end.
    std::string why;
    FILE* f = QnOpenDataStream(path, &why);
    if (!f) {
        // Only these two errno values are reported on stderr; any other open failure returns FALSE
        // without a message.
        if (errno == ENODEV || errno == EISDIR)
            std::fprintf(stderr, "KivoLoadImage() -> %s: %s\n", path, why.c_str());
        return FALSE;
    }
    const std::size_t n = std::fread(head, 1, sizeof head, f);
    // The stream is closed before any loader runs, because each loader opens the file again by its
    // path.
    std::fclose(f);
    if (KivoIsNetpbm(head, n))
        return KivoLoadNetpbm(path, image);
    if (n >= 4 && std::memcmp(head, "GIF8", 4) == 0) {
        CGif89Reader reader;
        if (!reader.Open(path))
            return FALSE;
        // Only the first frame is taken, and the colour passed in is what transparent pixels
        // become.
        CDib* frame = reader.GetNextDib(RGB(255, 255, 255));
        const BOOL ok = frame && frame->IsValid() && image.Copy(*frame);
        // The frame belongs to this function and is deleted whatever Copy returned.
        delete frame;
        return ok;
    }
    // Anything that is neither netpbm nor GIF goes to CDib's own loader.
    return image.Load(path);
}

void CSampleImage::SetFile(LPCTSTR path, int load)
{
    m_path = path ? path : "";
    // Only load == 1 loads at once; any other value leaves loading to the first draw.
    if (load == 1)
        Load();
}

void CSampleImage::Load()
{
    // A valid image is never loaded again. A failed load leaves the image invalid, so the next
    // call tries again.
    if (!m_image.IsValid() && !m_path.IsEmpty())
        KivoLoadImage(m_path, m_image);
}

void CSampleImage::Draw(CDC* pDC)
{
    if (m_path.IsEmpty())
        return;
    Load();
    if (m_image.IsValid() && m_rect.Width() > 0 && m_rect.Height() > 0) {
        // The image is first fitted into a 24-bit bitmap exactly the size of m_rect, then drawn;
        // an empty or inverted rectangle skips this step.
        CDib fitted;
        if (fitted.Create24Bits(m_rect.Width(), m_rect.Height()) && EmbedDib(&fitted, &m_image, 1, 0))
            fitted.Draw(pDC, m_rect);
    }
    // The cross is drawn whenever the path is set, even if the image failed to load.
    if (m_mark == 1) {
        pDC->MoveTo(m_rect.left, m_rect.top);
        pDC->LineTo(m_rect.right, m_rect.bottom);
        pDC->MoveTo(m_rect.right, m_rect.top);
        pDC->LineTo(m_rect.left, m_rect.bottom);
    }
}

void CSampleImage::DrawTo(CDC* pDC, CRect& rect)
{
    Load();
    if (m_image.IsValid())
        m_image.Draw(pDC, rect);
}

namespace {

bool EndsWith(const CString& s, const char* suffix)
{
    const int n = static_cast<int>(std::strlen(suffix));
    // The comparison ignores case, so "PIC.JPG" matches ".jpg"; a name shorter than the suffix
    // never matches.
    return s.GetLength() >= n && strcasecmp(s.GetString() + s.GetLength() - n, suffix) == 0;
}

} // namespace

BOOL CSampleImage::Save(LPCTSTR name)
{
    CString target = name ? name : "";
    if (target.IsEmpty()) {
        CFileDialog dlg(FALSE, "bmp", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                        "BMP File(*.bmp)|*.bmp|JPEG File(*.jpg)|*.jpg|All Files (*.*)|*.*||");
        if (dlg.DoModal() != IDOK)
            return FALSE;
        target = dlg.GetPathName();
    }
    // This check also covers names chosen in the dialog, so picking "All Files" with another
    // extension is refused here.
    if (!(EndsWith(target, ".bmp") || EndsWith(target, ".jpg") || EndsWith(target, ".jpeg"))) {
        KivoMessageBoxPrintf("Images are saved as BMP (.bmp) or JPEG (.jpg, .jpeg) only:\n%s", target.GetString());
        return FALSE;
    }
    if (!m_image.IsValid() || !m_image.Save(target))
        return FALSE;
    // m_path changes only after a successful write.
    m_path = target;
    return TRUE;
}

BOOL CSampleImage::PasteFromClipboard(CWnd* pWnd)
{
    return m_image.PasteFromClipboard(pWnd);
}
