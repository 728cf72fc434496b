/*
 * Fills a zeroed LOGFONT with face, height, weight and proof quality, and creates the font into
 * font.
 */
#include "QnCadFont.h"

#include <cstring>

void QnCadCreateNameFont(CFont& font, int height, int weight)
{
    LOGFONT lf;
    // Every field left zero takes its default, such as width, escapement and no italic.
    std::memset(&lf, 0, sizeof(lf));
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfQuality = PROOF_QUALITY;
    lf.lfPitchAndFamily = 18;
    std::strcpy(lf.lfFaceName, "Times New Roman");
    font.CreateFontIndirect(&lf);
}
