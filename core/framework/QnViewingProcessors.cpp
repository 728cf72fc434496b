#include "QnViewingProcessors.h"

#include "QnBuildInSupport.h"
#include "QnIpBuildInRegistry.h"
#include "QnPixelRows.h"
#include "qnbase.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

QN_IP_BUILDIN_CLASS("Histogram", CQnHistogramProcessor);
QN_IP_BUILDIN_CLASS("DrawImage", CQnDrawImage);
QN_IP_BUILDIN_CLASS("RCSum", CQnRCSum);
QN_IP_BUILDIN_CLASS("Variance", CQnVariance);

namespace {

using qnbuiltin::Usable;

// Mean intensity of a pixel value 0x00BBGGRR.
inline double Intensity(DWORD v)
{
    return static_cast<double>((v & 0xFF) + ((v >> 8) & 0xFF) + ((v >> 16) & 0xFF)) * 0.3333333333333333;
}

} // namespace

CQnHistogramProcessor::CQnHistogramProcessor() { Name() = "Histogram"; }

CQnHistogramProcessor::~CQnHistogramProcessor() {}

bool CQnHistogramProcessor::Init() { return m_view.DoModeless(NULL) == 1; }

bool CQnHistogramProcessor::ProcessImage(CDib* image)
{
    if (Usable(image)) {
        CDibImage pixels(image);
        m_view.Draw(&pixels);
    }
    return true;
}

bool CQnHistogramProcessor::SaveConfig(CArchive& ar)
{
    m_view.SaveConfig(ar);
    return true;
}

bool CQnHistogramProcessor::LoadConfig(CArchive& ar)
{
    m_view.LoadConfig(ar);
    return true;
}

CQnDrawImage::CQnDrawImage()
{
    Name() = "DrawImage";
    // QnCommonDlg has a template 5021 of its own (its graph window).
    m_view.SetTemplateModule("qncore.framework");
}

CQnDrawImage::~CQnDrawImage() {}

bool CQnDrawImage::Init()
{
    if (m_view.DoModeless(IDD_VIEW, NULL) != 1)
        return false;
    m_view.SetWindowText("DrawImage's View");
    return true;
}

bool CQnDrawImage::ProcessImage(CDib* image)
{
    if (!Usable(image) || m_view.GetSafeHwnd() == NULL)
        return true;
    // The user may close the window on the GUI thread at any moment; a DC
    // that cannot be had then means there is nothing to draw into.
    try {
        CClientDC dc(&m_view);
        CRect rect;
        m_view.GetClientRect(&rect);
        image->Draw(&dc, rect);
    } catch (CResourceException* e) {
        e->Delete();
    }
    return true;
}

bool CQnDrawImage::SaveConfig(CArchive& ar)
{
    m_view.SaveConfig(ar);
    return true;
}

bool CQnDrawImage::LoadConfig(CArchive& ar)
{
    m_view.LoadConfig(ar);
    return true;
}

CQnRCSum::CQnRCSum() { Name() = "RCSum"; }

CQnRCSum::~CQnRCSum() {}

bool CQnRCSum::Init() { return true; }

bool CQnRCSum::ProcessImage(CDib* image)
{
    if (!Usable(image))
        return true;
    CDibImage pixels(image);
    const int h = pixels.Height(), w = pixels.Width();
    m_rowSums.SetSize(h);
    m_columnSums.SetSize(w);
    double* rows = m_rowSums.GetData();
    double* columns = m_columnSums.GetData();
    for (int x = 0; x < w; ++x)
        columns[x] = 0;
    // Both paths add the same doubles in the same order, so the profiles
    // drawn into the frame do not depend on the path.
    QnPixelRows direct;
    if (QnGetPixelRows(image, direct) && direct.width == w && direct.height == h) {
        QnRowsIntensityProfiles(direct, rows, columns);
    } else {
        for (int y = 0; y < h; ++y) {
            rows[y] = 0;
            for (int x = 0; x < w; ++x) {
                const double v = Intensity(pixels.GetPixel(x, y));
                rows[y] += v;
                columns[x] += v;
            }
        }
    }

    CDibDC dc(NULL, image);
    if (dc.GetSafeHdc() == NULL)
        return true;
    const int width = image->Width(), height = std::abs(image->Height());
    m_columnGraph.Create(width, CRect(0, 0, width, height / 4), columns);
    m_columnGraph.SetEraseBk(false);
    m_columnGraph.SetLineColor(0x00FF00);
    m_columnGraph.Draw(&dc);
    m_rowGraph.Create(height, CRect(0, 0, width / 4, height), rows);
    m_rowGraph.SetEraseBk(false);
    m_rowGraph.SetViewVertically();
    m_rowGraph.SetLineColor(0x0000FF);
    m_rowGraph.Draw(&dc);
    return true;
}

CQnVariance::CQnVariance() { Name() = "Variance"; }

CQnVariance::~CQnVariance() {}

bool CQnVariance::Init()
{
    if (m_graph.DoModeless(NULL) != 1)
        return false;
    m_graph.SetWindowText("Variance");
    CRect client;
    m_graph.GetClientRect(&client);
    CSlidingLineGraph& trace = m_graph.m_trace;
    trace.Create(0.0, 100.0, client, 10);
    trace.SetBkColor(0);
    trace.SetDrawMinMax(false);
    trace.SetLineColor(0x00FF00);
    trace.SetSlideToRight();
    return true;
}

bool CQnVariance::ProcessImage(CDib* image)
{
    if (!Usable(image))
        return true;
    CDibImage pixels(image);
    const int n = pixels.GetPixelCount();
    // Sums of the channel totals k (0 to 765) are exact in 64 bits; the
    // intensity is k / 3, so s1 = sum(k) / 3 and s2 = sum(k^2) / 9.
    std::int64_t k1 = 0, k2 = 0;
    QnPixelRows direct;
    if (QnGetPixelRows(image, direct)) {
        QnRowsIntensitySums(direct, k1, k2);
    } else {
        for (int i = 0; i < n; ++i) {
            const DWORD v = pixels.GetPixel(i);
            const std::int64_t k = (v & 0xFF) + ((v >> 8) & 0xFF) + ((v >> 16) & 0xFF);
            k1 += k;
            k2 += k * k;
        }
    }
    // Fewer than two pixels have no spread. n x s2 - s1^2 is
    // (n x sum(k^2) - sum(k)^2) / 9, formed exactly in 128 bits: never
    // negative, and 0 for a uniform frame.
    double value = 0;
    if (n >= 2) {
        const double nd = n;
        const __int128 numerator9 = static_cast<__int128>(n) * k2 - static_cast<__int128>(k1) * k1;
        const double numerator = static_cast<double>(numerator9) / 9.0;
        value = numerator > 0 ? std::sqrt(numerator / (nd * (nd - 1))) : 0.0;
    }
    m_lastValue = value;
    CSlidingLineGraph& trace = m_graph.m_trace;
    if (value > 100.0 && value + 100.0 > trace.GetMax())
        trace.SetRange(0.0, value + 100.0);
    trace.AddData(value);
    m_graph.Draw();
    return true;
}

bool CQnVariance::SaveConfig(CArchive& ar)
{
    m_graph.SaveConfig(ar);
    return true;
}

bool CQnVariance::LoadConfig(CArchive& ar)
{
    m_graph.LoadConfig(ar);
    return true;
}
