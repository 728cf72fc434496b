/*
 * Writes random colored pixels over each frame and sends the same frame on. The level, 0 to 100,
 * is a percentage of each side: the pixels written number width × level% times height × level%, so
 * level 10 on a 640×480 frame writes 64 × 48 = 3072 pixels. Every second write uses the complement
 * of its random color. The level is atomic, so the slider dialog can change it while frames are
 * being processed.
 */
#include "QnCadNoiseGeneratorProcessor.h"

#include "QnCadBuildInRegistry.h"
#include "SliderController.h"
#include "qnbase.h"
#include "qnwin/rand.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

QN_CAD_BUILDIN_CLASS("NoiseGenerator", CQnCadNoiseGeneratorProcessor);

namespace {

// The same range is given to the slider in ConfigSelf and enforced in LoadSelf.
constexpr int kMinLevel = 0;
constexpr int kMaxLevel = 100;

// A level read from a document can be anything; a count beyond int would
// make the conversion undefined, so it stops at the largest int.
int NoiseCount(int size, double fraction) {
    // At level 100 the fraction is 1.0 and the count is the whole side.
    const double count = size * fraction;
    return count >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(count);
}

} // namespace

CQnCadNoiseGeneratorProcessor::CQnCadNoiseGeneratorProcessor() : m_noiseLevel(10) {
    Name() = "NoiseGenerator";
    m_description = "Generate random noise to the input image";
    m_hasConfigDialog = true;
    SetNumberOfInputOutputPin(1, 1);
    m_viewRect.SetRect(0, 0, 42, 24);
    CRect in(0, 8, 8, 16);
    CRect out(34, 8, 42, 16);
    SetInputPinRect(0, in);
    SetOutputPinRect(0, out);
}

CQnCadNoiseGeneratorProcessor::~CQnCadNoiseGeneratorProcessor() {}

bool CQnCadNoiseGeneratorProcessor::ProcessCode() {
    CDib* frame = GetDibFromInputSlot(0);
    CDibImage image(frame);
    const int width = image.Width();
    // A negative height marks a top-down DIB; its magnitude bounds the random row.
    const int height = std::abs(image.Height());
    const double fraction = m_noiseLevel.load(std::memory_order_relaxed) * 0.01;
    const int cols = NoiseCount(width, fraction);
    const int rows = NoiseCount(height, fraction);
    int n = 0;
    // RequestStop is checked once per column, so a stop can end the loop mid-frame; the partly
    // noised frame still goes out.
    for (int i = 0; i < cols && !RequestStop(); ++i) {
        for (int j = 0; j < rows; ++j) {
            // The modulo gives colors from 0 to 0xFFFFFE.
            DWORD c = static_cast<DWORD>(QnRand() % 0xFFFFFF);
            if (n % 2 == 1)
                c = 0xFFFFFF - c;
            // Row and column are drawn independently, so the same pixel can be written more than
            // once and fewer distinct pixels may change.
            const int y = QnRand() % height;
            const int x = QnRand() % width;
            image.SetPixel(x, y, c);
            ++n;
        }
    }
    SetDibToOutputSlot(0, frame);
    return true;
}

void CQnCadNoiseGeneratorProcessor::DrawSelf(CDC* pDC) {
    const int l = m_viewRect.left;
    const int t = m_viewRect.top;
    pDC->Rectangle(l + 9, t, l + 33, t + 24);
    // 144 random pixels in the icon box, different on every repaint.
    for (int k = 0; k < 12 * 12; ++k) {
        COLORREF c = static_cast<COLORREF>(QnRand() % 0xFFFFFF);
        const int x = l + 9 + QnRand() % 24;
        const int y = t + QnRand() % 24;
        if (k % 2 == 1)
            c = 0xFFFFFF - c;
        pDC->SetPixel(x, y, c);
    }
    DrawIoPin(pDC, OutputPinRect(0), 0x00FF0000);
    DrawIoPin(pDC, InputPinRect(0), 0x000000FF);
}

bool CQnCadNoiseGeneratorProcessor::SaveSelf(CArchive& ar) {
    CQnCadProcessor::SaveSelf(ar);
    ar << m_noiseLevel.load(std::memory_order_relaxed);
    return true;
}

bool CQnCadNoiseGeneratorProcessor::LoadSelf(CArchive& ar) {
    CQnCadProcessor::LoadSelf(ar);
    int level = 0;
    ar >> level;
    // Held to what the dialog can set: a document's level of a million
    // would mean some 10^11 writes a frame.
    m_noiseLevel.store(std::clamp(level, kMinLevel, kMaxLevel), std::memory_order_relaxed);
    return true;
}

bool CQnCadNoiseGeneratorProcessor::ConfigSelf() {
    CSliderController dlg;
    dlg.SetRange(kMinLevel, kMaxLevel);
    dlg.SetTitle("Set Noise Level");
    dlg.Value() = m_noiseLevel.load(std::memory_order_relaxed);
    dlg.DoModal();
    // The slider's value is stored whatever button closed the dialog.
    m_noiseLevel.store(dlg.Value().load(), std::memory_order_relaxed);
    return true;
}
