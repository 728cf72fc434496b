// CAutoFont's text form and its one-attribute setters.
#include "AutoFont.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A default font is Times New Roman at height -12 and weight 400, has colour 0, and already has a
// GDI handle before any setter runs.
TEST(AutoFont, DefaultTextFormAndRoundTrip)
{
    CAutoFont font;
    EXPECT_EQ(std::string((LPCTSTR)font.ContractFont()), "-12,0,0,0,400,0,0,0,0,0,0,2,18,Times New Roman,0");
    EXPECT_NE(font.GetSafeHandle(), nullptr);

    CAutoFont other("Courier New");
    other.SetBold(1);
    other.SetItalic(1);
    other.SetFontColor(0x00FF8000);
    CString text = other.ContractFont();
    // SetBold(1) raises the weight from 400 to 700 and SetItalic(1) sets the sixth field; the
    // colour 0x00FF8000 is written in decimal as 16744448.
    EXPECT_EQ(std::string((LPCTSTR)text), "-12,0,0,0,700,1,0,0,0,0,0,2,18,Courier New,16744448");

    CAutoFont restored;
    restored.ExtractFont(text);
    EXPECT_EQ(restored.GetWeight(), 700);
    EXPECT_EQ(restored.GetItalic(), 1);
    EXPECT_EQ(std::string((LPCTSTR)restored.GetFaceName()), "Courier New");
    EXPECT_EQ(restored.GetFontColor(), 0x00FF8000u);
    // Comparing the whole text forms also checks the fields the getters above leave out.
    EXPECT_EQ(restored.ContractFont(), other.ContractFont());
}

TEST(AutoFont, ShortTextFillsTheFrontAndReadsTheRestAsColour)
{
    CAutoFont font;
    // Only four numbers are given. The first three fill the height, width and escapement, and the
    // last is read as the colour; every field in between, the face included, comes out zero or
    // empty.
    CString text = "20,8,900,4";
    font.ExtractFont(text);
    EXPECT_EQ(font.GetHeight(), 20);
    EXPECT_EQ(font.GetWidth(), 8);
    EXPECT_EQ(font.GetEscapement(), 900);
    EXPECT_EQ(font.GetOrientation(), 0);
    EXPECT_EQ(font.GetWeight(), 0);
    EXPECT_EQ(font.GetQuality(), 0);
    EXPECT_EQ(font.GetPitchAndFamily(), 0);
    EXPECT_EQ(std::string((LPCTSTR)font.GetFaceName()), "");
    EXPECT_EQ(font.GetFontColor(), 4u);
}

TEST(AutoFont, LongFaceIsCutTo31Characters)
{
    CAutoFont font;
    // The face is 36 characters long and is cut to its first 31, and the colour after it is still
    // read.
    CString text = "-12,0,0,0,400,0,0,0,0,0,0,2,18,ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789,7";
    font.ExtractFont(text);
    EXPECT_EQ(std::string((LPCTSTR)font.GetFaceName()), "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234");
    EXPECT_EQ(font.GetFontColor(), 7u);
}

TEST(AutoFont, SettersReturnThePreviousValue)
{
    CAutoFont font;
    // SetHeightA returns the previous height. It stores the given size scaled by 4/3 and negated,
    // whatever the sign: 12 gives -16, -9 gives -12, and 0 stays 0.
    EXPECT_EQ(font.SetHeightA(12), -12);
    EXPECT_EQ(font.GetHeight(), -16);
    font.SetHeightA(-9);
    EXPECT_EQ(font.GetHeight(), -12);
    font.SetHeightA(0);
    EXPECT_EQ(font.GetHeight(), 0);

    font.SetWeight(600);
    // Weight 600 counts as bold, so SetBold(0) reports 1 and sets the weight to 400.
    EXPECT_EQ(font.SetBold(0), 1);
    EXPECT_EQ(font.GetWeight(), 400);
    EXPECT_EQ(font.SetBold(1), 0);
    EXPECT_TRUE(font.GetBold());

    font.SetEscapement(30);
    // Setting the orientation leaves the escapement set just before it as it was.
    EXPECT_EQ(font.SetOrientation(900), 0);
    EXPECT_EQ(font.GetOrientation(), 900);
    EXPECT_EQ(font.GetEscapement(), 30);

    EXPECT_EQ(std::string((LPCTSTR)font.SetFaceName(CString("Arial"))), "Times New Roman");
    // The CString overload returns the face it replaced, while the const char* overload returns
    // the face now set.
    EXPECT_STREQ(font.SetFaceName("Courier New"), "Courier New");
}

TEST(AutoFont, StockFontAndUnknownStockIndex)
{
    CAutoFont font;
    const CString before = font.ContractFont();
    // An unknown stock index fails and leaves the font's description unchanged.
    EXPECT_FALSE(font.CreateStockObject(12345));
    EXPECT_EQ(font.ContractFont(), before);
    EXPECT_TRUE(font.CreateStockObject(ANSI_VAR_FONT));
    EXPECT_NE(font.GetSafeHandle(), nullptr);
}

// The dialog starts from the given font (else this one's) and this font's
// colour; OK takes the chosen description and colour, also into the DC.
TEST(AutoFont, FontDialogStartsFromTheInitialFontAndOkTakesTheChoice)
{
    CAutoFont font;
    font.SetFontColor(0x00102030);
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(NULL));
    font.SetDC(dc.GetSafeHdc());

    LOGFONT chosen{};
    chosen.lfHeight = -21;
    chosen.lfWeight = 700;
    chosen.lfItalic = 1;
    std::strcpy(chosen.lfFaceName, "Courier New");
    // The script answers the first dialog with Cancel and the second with the LOGFONT above and
    // colour 0x0000FF00. It records what each dialog was started with.
    CQnCommonDialogScript script({QnCommonDialogAnswer::Cancel(), QnCommonDialogAnswer::Font(chosen, 160, 0x0000FF00)});

    CAutoFont initial("Arial");
    EXPECT_FALSE(font.GetFontFromDialog(&initial));
    // Cancel returns false and changes nothing; the colour 0x00102030 prints as 1056816.
    EXPECT_EQ(std::string((LPCTSTR)font.ContractFont()), "-12,0,0,0,400,0,0,0,0,0,0,2,18,Times New Roman,1056816");

    EXPECT_TRUE(font.GetFontFromDialog());
    ASSERT_EQ(script.Records().size(), 2u);
    EXPECT_EQ(script.Records()[0].kind, QnCommonDialogKind::Font);
    EXPECT_EQ(script.Records()[0].initial, "Arial");
    EXPECT_EQ(script.Records()[1].initial, "Times New Roman");
    EXPECT_EQ(script.Records()[1].flags & (CF_SCREENFONTS | CF_EFFECTS), static_cast<DWORD>(CF_SCREENFONTS | CF_EFFECTS));

    // The fields left zero in the chosen LOGFONT, quality and pitch among them, replace the
    // defaults. The colour 0x0000FF00 prints as 65280.
    EXPECT_EQ(std::string((LPCTSTR)font.ContractFont()), "-21,0,0,0,700,1,0,0,0,0,0,0,0,Courier New,65280");
    EXPECT_EQ(dc.GetTextColor(), 0x0000FF00u);
    LOGFONT made{};
    font.GetLogFont(&made);
    EXPECT_EQ(made.lfHeight, -21);
    EXPECT_STREQ(made.lfFaceName, "Courier New");
}

} // namespace
