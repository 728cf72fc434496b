#include "QnGradientMagnitude.h"

#include "../../commondlg/QnCommonDlgIds.h"
#include "QnIpBuildInRegistry.h"
#include "QnPixelRows.h"

#include <cmath>
#include <cstdio>
#include <vector>

QN_IP_BUILDIN_CLASS("GradientMagnitude", CQnGradientMagnitude);

namespace {

const char* const kMethods[] = {"Default", "Roberts", "Sobel", "Cubic"};
constexpr int kMethodCount = 4;

enum { kDefault, kRoberts, kSobel, kCubic };

inline int Channel(std::uint32_t v, int shift) { return static_cast<int>((v >> shift) & 0xFF); }

} // namespace

CQnGradientMagnitude::CQnGradientMagnitude() : m_iMethod(0) { Name() = "GradientMagnitude"; }

CQnGradientMagnitude::~CQnGradientMagnitude() {}

void CQnGradientMagnitude::Select(int method)
{
    if (m_chooser.GetSafeHwnd() == NULL)
        return;
    auto* list = static_cast<CComboBox*>(m_chooser.GetDlgItem(IDC_LC_LIST));
    if (list == NULL)
        return;
    list->SetCurSel(method);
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
    m_translator.SetSource(image);
    QnPixelRows rows;
    if (QnGetPixelRows(image, rows)) {
        // The translator's matrix, read from the rows.
        if (!m_matrix.Create(rows.width, rows.height, nullptr))
            return true;
        SQnRGB* values = &m_matrix[0];
        for (int y = 0; y < rows.height; ++y) {
            const BYTE* p = rows.Row(y);
            SQnRGB* out = values + static_cast<std::ptrdiff_t>(y) * rows.width;
            for (int x = 0; x < rows.width; ++x, p += rows.bytesPerPixel)
                out[x] = SQnRGB(static_cast<std::uint32_t>(p[2]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                static_cast<std::uint32_t>(p[0]) << 16);
        }
    } else if (!m_translator.Translate(m_matrix)) {
        return true;
    }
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
    if (w < 2 || h < 2)
        return;
    // Written straight into the rows when the image is the one the matrix
    // was made from (same shape); any other image by SetPixel, which skips
    // what lies outside it.
    QnPixelRows rows;
    const bool direct = QnGetPixelRows(image, rows) && rows.width == w && rows.height == h;
    const SQnRGB* values = &m_matrix[0];
    auto c = [values, w](int x, int y, int shift) { return Channel(values[static_cast<std::ptrdiff_t>(y) * w + x], shift); };
    const bool integer = scheme == kDefault || scheme == kRoberts;
    const int yEnd = integer ? h : h - 1;
    const int xEnd = integer ? w : w - 1;
    const double k = scheme == kSobel ? 0.125 : 0.083;
    const double e = scheme == kSobel ? 0.25 : 0.333;
    auto put = [&](int x, int y, int m) {
        if (direct)
            QnRowsSetPixel(rows, x, y, static_cast<DWORD>(m) * 0x010101);
        else
            pixels.SetPixel(x, y, static_cast<DWORD>(m) * 0x010101);
    };
    if (integer) {
        // Whole sums of squares: their roots from a table made by the same
        // expression as below, so the levels are the same.
        static const std::vector<BYTE> roots = [] {
            std::vector<BYTE> table(255 * 255);
            for (int i = 0; i < 255 * 255; ++i)
                table[static_cast<size_t>(i)] = static_cast<BYTE>(static_cast<int>(std::sqrt(static_cast<double>(i))));
            return table;
        }();
        // Channels as the bytes of the packed values (red, green, blue, 0).
        static_assert(sizeof(SQnRGB) == 4, "packed pixels");
        const BYTE* bytes = reinterpret_cast<const BYTE*>(values);
        const int length = 4 * w;
        std::vector<int> squares(static_cast<size_t>(length));
        for (int y = 1; y < yEnd; ++y) {
            const BYTE* up = bytes + static_cast<std::ptrdiff_t>(y - 1) * length;
            QnRowsSquaredDifferences(up, up + length, squares.data(), length, scheme == kRoberts);
            for (int x = 1; x < xEnd; ++x) {
                const int* s = squares.data() + 4 * x;
                const int sum = s[0] + s[1] + s[2];
                put(x, y, sum < 255 * 255 ? roots[static_cast<size_t>(sum)] : 255);
            }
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
