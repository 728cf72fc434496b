/*
 * Runs the shared pixel rules on a CDibImage. Each rule first asks QnGetPixelRows for direct row
 * access and, when it gets it, hands the frame to the matching row kernel. Otherwise it walks the
 * pixels through the image's GetPixel and SetPixel calls, which give the same bytes. The noise
 * rule makes its random draws outside that choice, so both paths use the generator the same way.
 */
#include "QnPixelRows.h"
#include "QnPixelRules.h"

void QnRuleThreshold(CDibImage& image, int t)
{
    QnPixelRows rows;
    if (QnGetPixelRows(image.GetDib(), rows)) {
        QnRowsThreshold(rows, t);
        return;
    }
    const int n = image.GetPixelCount();
    for (int i = 0; i < n; ++i) {
        const DWORD v = image.GetPixel(i);
        DWORD out = 0;
        // Each channel byte is tested on its own. With t = 100, 0x0080FF40 has red 0x40 = 64,
        // below t, so red becomes 0; green and blue become 255, giving 0x00FFFF00.
        for (int shift = 0; shift < 24; shift += 8)
            if (static_cast<int>((v >> shift) & 0xFF) >= t)
                out |= 0xFFu << shift;
        image.SetPixel(i, out);
    }
}

// The image core converts by rows itself wherever the layout has them.
void QnRuleGrayScale(CDibImage& image) { image.ConvertToGrayScale(); }

void QnRuleNegation(CDibImage& image)
{
    QnPixelRows rows;
    if (QnGetPixelRows(image.GetDib(), rows)) {
        QnRowsNegate(rows);
        return;
    }
    const int n = image.GetPixelCount();
    for (int i = 0; i < n; ++i)
        image.SetPixel(i, 0xFFFFFF - image.GetPixel(i));
}

void QnRuleAddNoise(CDibImage& image, int percent)
{
    const double p = percent * 0.01;
    const int width = image.Width();
    const int height = image.Height();
    const int nx = static_cast<int>(width * p);
    const int ny = static_cast<int>(height * p);
    // The sizes truncate: width 200, height 100 and percent 5 give nx = 10 and ny = 5, so 50
    // pixels. An ny of 0 passes this test but leaves the inner loop empty.
    if (nx < 1 || width < 1 || height < 1)
        return;
    // The draws are the same on both paths; only the write differs.
    QnPixelRows rows;
    const bool direct = QnGetPixelRows(image.GetDib(), rows);
    int k = 0;
    for (int i = 0; i < nx; ++i) {
        for (int j = 0; j < ny; ++j, ++k) {
            // The colour is drawn first, then y, then x, and this order fixes which generator
            // value lands where. Every odd k takes the inverted colour.
            DWORD colour = static_cast<DWORD>(QnRand()) % 0xFFFFFF;
            if (k % 2 == 1)
                colour = 0xFFFFFF - colour;
            const int y = QnRand() % height;
            const int x = QnRand() % width;
            if (direct)
                QnRowsSetPixel(rows, x, y, colour);
            else
                image.SetPixel(x, y, colour);
        }
    }
}

// The fold copies h / 2 rows (w / 2 columns), so every row of the top half
// takes its mirror image; the middle row of an odd height stays.
void QnRuleVerticalMirror(CDibImage& image)
{
    QnPixelRows rows;
    if (QnGetPixelRows(image.GetDib(), rows)) {
        QnRowsVerticalMirror(rows);
        return;
    }
    const int h = image.Height();
    const int w = image.Width();
    for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < w; ++x)
            image.SetPixel(x, y, image.GetPixel(x, h - 1 - y));
}

void QnRuleHorizontalMirror(CDibImage& image)
{
    QnPixelRows rows;
    if (QnGetPixelRows(image.GetDib(), rows)) {
        QnRowsHorizontalMirror(rows);
        return;
    }
    const int h = image.Height();
    const int w = image.Width();
    for (int x = 0; x < w / 2; ++x)
        for (int y = 0; y < h; ++y)
            image.SetPixel(x, y, image.GetPixel(w - 1 - x, y));
}
