/*
 * A font object rebuilt from the LOGFONT kept in m_lf whenever a field changes: each setter
 * changes one field, calls Recreate and returns the field's previous value. The text colour is
 * kept apart in m_color and pushed to the device context given by SetDC, if one was given.
 * ContractFont writes the fields and colour as one comma-separated line, and ExtractFont reads
 * them back in the same order.
 */
#include "AutoFont.h"

#include <cstdlib>
#include <cstring>

namespace {

// Starting fields for the constructors not given a full LOGFONT, and for the CFont one when
// GetLogFont fails; a negative lfHeight asks for a character height of 12 rather than a cell
// height.
LOGFONT DefaultLogFont()
{
    LOGFONT lf{};
    lf.lfHeight = -12;
    lf.lfWeight = 400;
    lf.lfQuality = 2;
    lf.lfPitchAndFamily = 18;
    std::strcpy(lf.lfFaceName, "Times New Roman");
    return lf;
}

void CopyFace(LOGFONT& lf, const char* face)
{
    // The whole name buffer is zeroed and at most LF_FACESIZE - 1 characters copied, so the name
    // always ends in a zero; a null face leaves it empty.
    std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
    if (face)
        std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
}

// The next comma-ended token from the front of text; empty (and the text
// left alone) when no comma is left.
CString NextToken(CString& text)
{
    // For "12,0,x" this returns "12" and leaves "0,x"; the text after the last comma is never
    // returned, which is where ExtractFont finds the colour.
    const int comma = text.Find(',');
    if (comma < 0)
        return CString();
    CString token = text.Left(comma);
    text = text.Mid(comma + 1);
    return token;
}

long ToLong(const CString& token) { return std::strtol(token, nullptr, 10); }

} // namespace

CAutoFont::CAutoFont() : m_lf(DefaultLogFont()), m_color(0), m_hDC(NULL) { Recreate(); }

CAutoFont::CAutoFont(CString faceName) : m_lf(DefaultLogFont()), m_color(0), m_hDC(NULL)
{
    CopyFace(m_lf, faceName);
    Recreate();
}

CAutoFont::CAutoFont(LOGFONT& logFont) : m_lf(logFont), m_color(0), m_hDC(NULL) { Recreate(); }

CAutoFont::CAutoFont(const CFont& font) : m_lf(DefaultLogFont()), m_color(0), m_hDC(NULL)
{
    LOGFONT lf{};
    if (font.GetLogFont(&lf))
        m_lf = lf;
    Recreate();
}

CAutoFont::~CAutoFont() { DeleteObject(); }

void CAutoFont::Recreate()
{
    DeleteObject();
    CreateFontIndirect(&m_lf);
}

#define QN_AUTOFONT_SETTER(Type, Name, field)                                                                \
    Type CAutoFont::Set##Name(Type value)                                                                     \
    {                                                                                                         \
        const Type previous = static_cast<Type>(m_lf.field);                                                  \
        m_lf.field = value;                                                                                   \
        Recreate();                                                                                           \
        return previous;                                                                                      \
    }

QN_AUTOFONT_SETTER(LONG, Height, lfHeight)
QN_AUTOFONT_SETTER(LONG, Width, lfWidth)
QN_AUTOFONT_SETTER(LONG, Escapement, lfEscapement)
QN_AUTOFONT_SETTER(LONG, Orientation, lfOrientation)
QN_AUTOFONT_SETTER(LONG, Weight, lfWeight)
QN_AUTOFONT_SETTER(BYTE, Charset, lfCharSet)
QN_AUTOFONT_SETTER(BYTE, OutPrecision, lfOutPrecision)
QN_AUTOFONT_SETTER(BYTE, ClipPrecision, lfClipPrecision)
QN_AUTOFONT_SETTER(BYTE, Quality, lfQuality)
QN_AUTOFONT_SETTER(BYTE, PitchAndFamily, lfPitchAndFamily)
QN_AUTOFONT_SETTER(int, Italic, lfItalic)
QN_AUTOFONT_SETTER(int, Underline, lfUnderline)
QN_AUTOFONT_SETTER(int, StrikeOut, lfStrikeOut)

#undef QN_AUTOFONT_SETTER

LONG CAutoFont::SetHeightA(LONG points)
{
    // Points are scaled by 4/3 in 64-bit arithmetic, truncating, and made negative when positive:
    // 9 gives -12, 10 gives -13. A value below 1 keeps its own sign: -3 gives -4.
    const LONG scaled = static_cast<LONG>(4 * static_cast<long long>(points) / 3);
    return SetHeight(points >= 1 ? -scaled : scaled);
}

int CAutoFont::SetBold(int bold)
{
    // Weights of 500 and up count as bold; setting picks 700 or 400, so any other weight is lost.
    const int wasBold = m_lf.lfWeight >= 500;
    m_lf.lfWeight = bold ? 700 : 400;
    Recreate();
    return wasBold;
}

CString CAutoFont::SetFaceName(CString faceName)
{
    CString previous = m_lf.lfFaceName;
    CopyFace(m_lf, faceName);
    Recreate();
    return previous;
}

const char* CAutoFont::SetFaceName(const char* faceName)
{
    CopyFace(m_lf, faceName);
    Recreate();
    // Unlike the CString overload this returns the new name, as a pointer into m_lf whose text
    // changes with the next face change.
    return m_lf.lfFaceName;
}

void CAutoFont::SetLogFont(LOGFONT& logFont)
{
    m_lf = logFont;
    Recreate();
}

BOOL CAutoFont::CreateStockObject(int index)
{
    HGDIOBJ stock = ::GetStockObject(index);
    if (stock == NULL)
        return FALSE;
    LOGFONT lf{};
    if (!CFont::FromHandle(static_cast<HFONT>(stock))->GetLogFont(&lf))
        return FALSE;
    m_lf = lf;
    Recreate();
    return TRUE;
}

LONG CAutoFont::GetHeight() const { return m_lf.lfHeight; }
LONG CAutoFont::GetWidth() const { return m_lf.lfWidth; }
LONG CAutoFont::GetEscapement() const { return m_lf.lfEscapement; }
LONG CAutoFont::GetOrientation() const { return m_lf.lfOrientation; }
LONG CAutoFont::GetWeight() const { return m_lf.lfWeight; }
BYTE CAutoFont::GetCharset() const { return m_lf.lfCharSet; }
BYTE CAutoFont::GetOutPrecision() const { return m_lf.lfOutPrecision; }
BYTE CAutoFont::GetClipPrecision() const { return m_lf.lfClipPrecision; }
BYTE CAutoFont::GetQuality() const { return m_lf.lfQuality; }
BYTE CAutoFont::GetPitchAndFamily() const { return m_lf.lfPitchAndFamily; }
CString CAutoFont::GetFaceName() const { return CString(m_lf.lfFaceName); }
int CAutoFont::GetItalic() const { return m_lf.lfItalic; }
int CAutoFont::GetUnderline() const { return m_lf.lfUnderline; }
int CAutoFont::GetStrikeOut() const { return m_lf.lfStrikeOut; }
int CAutoFont::GetBold() const { return m_lf.lfWeight >= 500; }

void CAutoFont::SetFontColor(COLORREF color)
{
    m_color = color;
    // The colour is stored even with no DC; SetDC alone does not apply it, only the next
    // SetFontColor does.
    if (m_hDC != NULL)
        ::SetTextColor(m_hDC, color);
}

COLORREF CAutoFont::GetFontColor() const { return m_color; }

void CAutoFont::SetDC(HDC dc) { m_hDC = dc; }

CString CAutoFont::ContractFont()
{
    CString text;
    // Thirteen numbers, the face name, then the colour: ExtractFont reads the same fifteen fields
    // in this order.
    text.Format("%i,%i,%i,%i,%i,%i,%i,%i,%i,%i,%i,%i,%i,%s", (int)m_lf.lfHeight, (int)m_lf.lfWidth,
                (int)m_lf.lfEscapement, (int)m_lf.lfOrientation, (int)m_lf.lfWeight, m_lf.lfItalic,
                m_lf.lfUnderline, m_lf.lfStrikeOut, m_lf.lfCharSet, m_lf.lfOutPrecision, m_lf.lfClipPrecision,
                m_lf.lfQuality, m_lf.lfPitchAndFamily, m_lf.lfFaceName);
    CString color;
    color.Format("%u", (unsigned)m_color);
    text += ",";
    text += color;
    return text;
}

// Consumes text, which the caller passes by reference: each field read is cut from its front,
// leaving the colour last.
void CAutoFont::ExtractFont(CString& text)
{
    m_lf.lfHeight = ToLong(NextToken(text));
    m_lf.lfWidth = ToLong(NextToken(text));
    m_lf.lfEscapement = ToLong(NextToken(text));
    m_lf.lfOrientation = ToLong(NextToken(text));
    m_lf.lfWeight = ToLong(NextToken(text));
    m_lf.lfItalic = static_cast<BYTE>(ToLong(NextToken(text)));
    m_lf.lfUnderline = static_cast<BYTE>(ToLong(NextToken(text)));
    m_lf.lfStrikeOut = static_cast<BYTE>(ToLong(NextToken(text)));
    m_lf.lfCharSet = static_cast<BYTE>(ToLong(NextToken(text)));
    m_lf.lfOutPrecision = static_cast<BYTE>(ToLong(NextToken(text)));
    m_lf.lfClipPrecision = static_cast<BYTE>(ToLong(NextToken(text)));
    m_lf.lfQuality = static_cast<BYTE>(ToLong(NextToken(text)));
    m_lf.lfPitchAndFamily = static_cast<BYTE>(ToLong(NextToken(text)));
    CopyFace(m_lf, NextToken(text));
    Recreate();
    // What is left after the comma that ends the face name is the colour.
    m_color = static_cast<COLORREF>(std::strtoul(text, nullptr, 10));
}

BOOL CAutoFont::GetFontFromDialog(CFont* initial, unsigned long*, CDC* printer, CWnd* parent)
{
    LOGFONT start = m_lf;
    if (initial != NULL)
        initial->GetLogFont(&start);
    CFontDialog dialog(&start, CF_EFFECTS | CF_SCREENFONTS, printer, parent);
    dialog.m_cf.rgbColors = m_color;
    // A cancelled dialog leaves the font and colour as they were.
    if (dialog.DoModal() != IDOK)
        return FALSE;
    dialog.GetCurrentFont(&m_lf);
    Recreate();
    SetFontColor(dialog.GetColor());
    return TRUE;
}
