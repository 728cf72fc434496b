/*
 * Replaces each frame with its grey gradient magnitude by one of four schemes picked in a modeless
 * list dialog: simple differences, Roberts cross, or a Sobel or cubic weighting of the 3x3
 * neighbourhood. ProcessImage first copies the frame into m_matrix, as packed 32-bit pixels from
 * its rows when they can be reached or through the translator otherwise, then Differences reads
 * the matrix and writes the magnitudes back into the frame. The dialog's selection picks the
 * scheme; m_iMethod only seeds it, and the dialog's archive form is what gets saved.
 */
#include "QnGradientMagnitude.h"

#include "../../commondlg/QnCommonDlgIds.h"
#include "QnIpBuildInRegistry.h"
#include "QnPixelRows.h"

#include <cmath>
#include <cstdio>
#include <vector>

QN_IP_BUILDIN_CLASS("GradientMagnitude", CQnGradientMagnitude);

namespace {

// Listed in the order of the enum below, so a list index is a scheme number.
const char* const kMethods[] = {"Default", "Roberts", "Sobel", "Cubic"};
constexpr int kMethodCount = 4;

enum { kDefault, kRoberts, kSobel, kCubic };

inline int Channel(std::uint32_t v, int shift) { return static_cast<int>((v >> shift) & 0xFF); }

} // namespace

CQnGradientMagnitude::CQnGradientMagnitude() : m_iMethod(0) { Name() = "GradientMagnitude"; }

CQnGradientMagnitude::~CQnGradientMagnitude() {}

void CQnGradientMagnitude::Select(int method)
{
    // Before Init has created the dialog there is nothing to select; SetMethod has still kept the
    // method in m_iMethod.
    if (m_chooser.GetSafeHwnd() == NULL)
        return;
    auto* list = static_cast<CComboBox*>(m_chooser.GetDlgItem(IDC_LC_LIST));
    if (list == NULL)
        return;
    list->SetCurSel(method);
    // UpdateData(TRUE) copies the controls' state into the dialog's data.
    m_chooser.UpdateData(TRUE);
}

void CQnGradientMagnitude::SetMethod(int method)
{
    m_iMethod = method;
    Select(method);
}

bool CQnGradientMagnitude::Init()
{
    m_chooser.DoModeless(NULL);
    if (m_chooser.GetSafeHwnd() != NULL) {
        auto* list = static_cast<CComboBox*>(m_chooser.GetDlgItem(IDC_LC_LIST));
        // Filled once: a second Init must not list the names twice.
        if (list != NULL && list->GetCount() == 0)
            for (const char* name : kMethods)
                m_chooser.AddListText(name);
        m_chooser.SetWindowText("GradianManitude");
        Select(m_iMethod);
    }
    return true;
}

bool CQnGradientMagnitude::ProcessImage(CDib* image)
{
    if (image == NULL || !image->IsValid())
        return true;
    // The translator is pointed at every frame, including those read from rows.
    m_translator.SetSource(image);
    QnPixelRows rows;
    if (QnGetPixelRows(image, rows)) {
        // The translator's matrix, read from the rows; every value is
        // written, so a matrix of the right size is not cleared first.
        if ((m_matrix.Width() != rows.width || m_matrix.Height() != rows.height || m_matrix.Size() == 0) &&
            !m_matrix.Create(rows.width, rows.height, nullptr))
            return true;
        // Each SQnRGB is read and written as one packed 32-bit value, so the two must be the same
        // size.
        static_assert(sizeof(SQnRGB) == sizeof(std::uint32_t), "packed pixels");
        auto* values = reinterpret_cast<std::uint32_t*>(&m_matrix[0]);
        for (int y = 0; y < rows.height; ++y)
            QnRowsPack(rows, y, values + static_cast<std::ptrdiff_t>(y) * rows.width);
    } else if (!m_translator.Translate(m_matrix)) {
        // A frame the translator cannot read is passed on unchanged.
        return true;
    }
    // The dialog's selection, not m_iMethod, picks the scheme for each frame, so a change in the
    // list applies from the next frame.
    const int method = m_chooser.CurrentSeleted();
    switch (method) {
    case kDefault:
        DoDefault(image);
        break;
    case kRoberts:
        DoRoberts(image);
        break;
    case kSobel:
        DoSobel(image);
        break;
    case kCubic:
        DoCubic(image);
        break;
    default:
        // Any other index only logs; the frame passes on unchanged.
        fprintf(stderr, "CQnGradianManitude::m_iMethod is out of range : %d\n", method);
        break;
    }
    return true;
}

void CQnGradientMagnitude::DoDefault(CDib* image) { Differences(image, kDefault); }

void CQnGradientMagnitude::DoRoberts(CDib* image) { Differences(image, kRoberts); }

void CQnGradientMagnitude::DoSobel(CDib* image) { Differences(image, kSobel); }

void CQnGradientMagnitude::DoCubic(CDib* image) { Differences(image, kCubic); }

void CQnGradientMagnitude::Differences(CDib* image, int scheme)
{
    CDibImage pixels(image);
    const int w = m_matrix.Width();
    const int h = m_matrix.Height();
    // Every scheme reads the pixel above and to the left, so an image under 2x2 has no pixel to
    // compute.
    if (w < 2 || h < 2)
        return;
    // Written straight into the rows when the image is the one the matrix
    // was made from (same shape); any other image by SetPixel, which skips
    // what lies outside it.
    QnPixelRows rows;
    const bool direct = QnGetPixelRows(image, rows) && rows.width == w && rows.height == h;
    const SQnRGB* values = &m_matrix[0];
    auto c = [values, w](int x, int y, int shift) { return Channel(values[static_cast<std::ptrdiff_t>(y) * w + x], shift); };
    // Default and Roberts use whole-number differences that read only x - 1 and y - 1, so they
    // cover every row and column after the first; Sobel and cubic also read x + 1 and y + 1 and
    // stop one short of the last.
    const bool integer = scheme == kDefault || scheme == kRoberts;
    const int yEnd = integer ? h : h - 1;
    const int xEnd = integer ? w : w - 1;
    // Edge weight k and centre weight e: Sobel's 1/8 and 1/4, the cubic scheme's 0.083 and 0.333.
    const double k = scheme == kSobel ? 0.125 : 0.083;
    const double e = scheme == kSobel ? 0.25 : 0.333;
    auto put = [&](int x, int y, int m) {
        // A level m becomes grey by repeating it in all three channels: 86 gives 0x565656.
        if (direct)
            QnRowsSetPixel(rows, x, y, static_cast<DWORD>(m) * 0x010101);
        else
            pixels.SetPixel(x, y, static_cast<DWORD>(m) * 0x010101);
    };
    if (integer && direct) {
        // Whole sums of squares and their roots, a row at a time.
        const auto* packed = reinterpret_cast<const std::uint32_t*>(values);
        std::vector<BYTE> levels(static_cast<size_t>(w));
        for (int y = 1; y < yEnd; ++y) {
            const std::uint32_t* up = packed + static_cast<std::ptrdiff_t>(y - 1) * w;
            // Each call gets the row above and row y of the packed matrix and yields one level per
            // column.
            QnRowsGradientLevels(up, up + w, levels.data(), w, scheme == kRoberts);
            QnRowsPutGrey(rows, y, levels.data(), 1, xEnd);
        }
        return;
    }
    for (int y = 1; y < yEnd; ++y) {
        for (int x = 1; x < xEnd; ++x) {
            double sum = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                if (scheme == kDefault) {
                    const int d1 = c(x, y, shift) - c(x - 1, y, shift);
                    const int d2 = c(x, y, shift) - c(x, y - 1, shift);
                    // The three colour channels' squared differences add up: d1 = 30 and d2 = 40
                    // in each gives 3 * 2500 = 7500, whose root 86 becomes the grey level.
                    sum += d1 * d1 + d2 * d2;
                } else if (scheme == kRoberts) {
                    const int d1 = c(x, y, shift) - c(x - 1, y - 1, shift);
                    const int d2 = c(x, y - 1, shift) - c(x - 1, y, shift);
                    sum += d1 * d1 + d2 * d2;
                } else {
                    const double gx =
                        k * (c(x + 1, y - 1, shift) + c(x + 1, y + 1, shift) - c(x - 1, y - 1, shift) - c(x - 1, y + 1, shift)) +
                        e * (c(x + 1, y, shift) - c(x - 1, y, shift));
                    const double gy =
                        k * (c(x - 1, y + 1, shift) + c(x + 1, y + 1, shift) - c(x - 1, y - 1, shift) - c(x + 1, y - 1, shift)) +
                        e * (c(x, y + 1, shift) - c(x, y - 1, shift));
                    sum += gx * gx + gy * gy;
                }
            }
            // Limited at 255: the strongest edges stay white instead of
            // wrapping round to dark levels.
            int m = static_cast<int>(std::sqrt(sum));
            put(x, y, m > 255 ? 255 : m);
        }
    }
}

bool CQnGradientMagnitude::SaveConfig(CArchive& ar)
{
    m_chooser.SaveConfig(ar);
    return true;
}

bool CQnGradientMagnitude::LoadConfig(CArchive& ar)
{
    m_chooser.LoadConfig(ar);
    return true;
}
