// CAutoFont: a font that keeps its logical description beside it, so one
// attribute can be changed at a time (every setter re-creates the font), and
// whose whole description travels as one line of text.
//
// Threads: one thread at a time, like any GDI object wrapper.
#pragma once

#include "qnmfcgui.h"

class AFX_EXT_CLASS CAutoFont : public CFont {
public:
    // Times New Roman, height -12, weight 400, proof quality, variable pitch
    // Roman family.
    CAutoFont();
    // The default description with another face.
    explicit CAutoFont(CString faceName);
    explicit CAutoFont(LOGFONT& logFont);
    // The description of `font`; this object makes its own font from it.
    explicit CAutoFont(const CFont& font);
    ~CAutoFont() override;

    CAutoFont(const CAutoFont&) = delete;
    CAutoFont& operator=(const CAutoFont&) = delete;

    // Each stores one value, re-creates the font and returns the previous
    // value.
    LONG SetHeight(LONG height);
    // Points at 96 pixels per inch: -(4 * points / 3) for 1 and more,
    // 4 * points / 3 otherwise, truncated toward zero.
    LONG SetHeightA(LONG points);
    LONG SetWidth(LONG width);
    LONG SetEscapement(LONG escapement);
    LONG SetOrientation(LONG orientation);
    LONG SetWeight(LONG weight);
    BYTE SetCharset(BYTE charset);
    BYTE SetOutPrecision(BYTE precision);
    BYTE SetClipPrecision(BYTE precision);
    BYTE SetQuality(BYTE quality);
    BYTE SetPitchAndFamily(BYTE pitchAndFamily);
    int SetItalic(int italic);
    int SetUnderline(int underline);
    int SetStrikeOut(int strikeOut);
    // Weight 700 or 400; returns whether the previous weight was 500 or more.
    int SetBold(int bold);
    // Returns the previous face.
    CString SetFaceName(CString faceName);
    // Returns the new face as held in the description.
    const char* SetFaceName(const char* faceName);
    void SetLogFont(LOGFONT& logFont);
    // Takes a stock font's description; FALSE and nothing changed when
    // there is no such stock font.
    BOOL CreateStockObject(int index);

    LONG GetHeight() const;
    LONG GetWidth() const;
    LONG GetEscapement() const;
    LONG GetOrientation() const;
    LONG GetWeight() const;
    BYTE GetCharset() const;
    BYTE GetOutPrecision() const;
    BYTE GetClipPrecision() const;
    BYTE GetQuality() const;
    BYTE GetPitchAndFamily() const;
    CString GetFaceName() const;
    int GetItalic() const;
    int GetUnderline() const;
    int GetStrikeOut() const;
    int GetBold() const;

    // Stores the colour and makes it the text colour of the stored DC.
    void SetFontColor(COLORREF color);
    COLORREF GetFontColor() const;
    void SetDC(HDC dc);

    // Runs the font dialog (screen fonts and effects) from `initial`'s
    // description, or this font's when null, and this font's colour. On OK
    // the chosen description and colour become this font's (the colour also
    // the stored DC's text colour) and TRUE is returned. The second argument
    // is not used. GUI thread, or any thread that may wait for it.
    BOOL GetFontFromDialog(CFont* initial = NULL, unsigned long* unused = NULL, CDC* printer = NULL,
                           CWnd* parent = NULL);

    // "height,width,escapement,orientation,weight,italic,underline,strikeout,
    // charset,outprecision,clipprecision,quality,pitchandfamily,face,colour",
    // numbers in decimal, independent of the locale.
    CString ContractFont();
    // Reads that form from the front of `text`, consuming it; a missing
    // value reads as 0, the face keeps at most 31 characters.
    void ExtractFont(CString& text);

private:
    void Recreate();

    LOGFONT m_lf;
    COLORREF m_color;
    HDC m_hDC;
};
