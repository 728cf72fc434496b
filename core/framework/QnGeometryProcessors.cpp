/*
 * Defines the built-in geometric processors and registers each under its name with
 * QN_IP_BUILDIN_CLASS: mirrors, flips, forward and inverse FFT, skeleton and rotation. Each
 * ProcessImage skips a null or invalid image, works on the frame in place through a CDibImage or
 * pixel rows, and returns true so the chain continues. The macro-made processors accept Init
 * without asking anything; rotation's Init opens a slider whose value sets the angle for every
 * later frame and is what its SaveConfig and LoadConfig store.
 */
#include "QnGeometryProcessors.h"

#include "QnBuildInSupport.h"
#include "QnIpBuildInRegistry.h"
#include "QnPixelRows.h"
#include "QnPixelRules.h"
#include "FourierAddon.h"
#include "ThinningAddon.h"

// WarpAddon's rotation (a plug-in folder library QnCore links at load time;
// the angle is in degrees, the result is not looked at).
extern "C" int RotateWithAngle(CDibImage* image, double angle);

QN_IP_BUILDIN_CLASS("VerticalMirror", CQnVerticalMirrorProcessor);
QN_IP_BUILDIN_CLASS("VerticalFlip", CQnVerticalFlipProcessor);
QN_IP_BUILDIN_CLASS("HorizontalMirror", CQnHorizontalMirrorProcessor);
QN_IP_BUILDIN_CLASS("HorizontalFlip", CQnHorizontalFlipProcessor);
QN_IP_BUILDIN_CLASS("ForwardFFT", CQnForwardFFT);
QN_IP_BUILDIN_CLASS("InverseFFT", CQnInverseFFT);
QN_IP_BUILDIN_CLASS("Rotate", CQnRotateImageProcessor);
QN_IP_BUILDIN_CLASS("Skeleton", CQnSkeletonImageProcessor);

// Bodies for processors with no members of their own: the constructor sets the registered name,
// copying goes through the base class, and Init succeeds at once.
#define QN_MEMBERLESS_BODY(cls, name)                                                 \
    cls::cls() { Name() = name; }                                                     \
    cls::cls(const cls& other) : CQnImageProcessor(other) {}                          \
    cls& cls::operator=(const cls& other)                                             \
    {                                                                                 \
        CQnImageProcessor::operator=(other);                                          \
        return *this;                                                                 \
    }                                                                                 \
    cls::~cls() {}                                                                    \
    bool cls::Init() { return true; }

QN_MEMBERLESS_BODY(CQnVerticalMirrorProcessor, "VerticalMirror")
QN_MEMBERLESS_BODY(CQnVerticalFlipProcessor, "VerticalFlip")
QN_MEMBERLESS_BODY(CQnHorizontalMirrorProcessor, "HorizontalMirror")
QN_MEMBERLESS_BODY(CQnHorizontalFlipProcessor, "HorizontalFlip")
QN_MEMBERLESS_BODY(CQnForwardFFT, "ForwardFFT")
QN_MEMBERLESS_BODY(CQnInverseFFT, "InverseFFT")
QN_MEMBERLESS_BODY(CQnSkeletonImageProcessor, "Skeleton")

namespace {

using qnbuiltin::Usable;

} // namespace

bool CQnVerticalMirrorProcessor::ProcessImage(CDib* image)
{
    if (Usable(image)) {
        CDibImage pixels(image);
        QnRuleVerticalMirror(pixels);
    }
    return true;
}

bool CQnHorizontalMirrorProcessor::ProcessImage(CDib* image)
{
    if (Usable(image)) {
        CDibImage pixels(image);
        QnRuleHorizontalMirror(pixels);
    }
    return true;
}

bool CQnVerticalFlipProcessor::ProcessImage(CDib* image)
{
    if (Usable(image))
        CDibImage(image).VerticalFlip();
    return true;
}

bool CQnHorizontalFlipProcessor::ProcessImage(CDib* image)
{
    if (!Usable(image))
        return true;
    QnPixelRows rows;
    // The row form flips in place when the image's rows can be reached; other images use
    // CDibImage's own flip.
    if (QnGetPixelRows(image, rows))
        QnRowsHorizontalFlip(rows);
    else
        CDibImage(image).HorizontalFlip();
    return true;
}

// The outside functions' results say nothing the chain could act on: the
// frame holds whatever they left.
bool CQnForwardFFT::ProcessImage(CDib* image)
{
    if (Usable(image)) {
        CDibImage pixels(image);
        ForwardFFT(&pixels, NULL);
    }
    return true;
}

bool CQnInverseFFT::ProcessImage(CDib* image)
{
    if (Usable(image)) {
        CDibImage pixels(image);
        InverseFFT(&pixels, NULL);
    }
    return true;
}

bool CQnSkeletonImageProcessor::ProcessImage(CDib* image)
{
    if (Usable(image)) {
        CDibImage pixels(image);
        Skeleton(&pixels, NULL);
    }
    return true;
}

CQnRotateImageProcessor::CQnRotateImageProcessor() : m_nInitAngle(180) { Name() = "Rotate"; }

CQnRotateImageProcessor::~CQnRotateImageProcessor() {}

// Only the slider's starting value on the next Init; a running processor keeps the slider's
// current value.
void CQnRotateImageProcessor::SetAngle(int angle) { m_nInitAngle = angle; }

bool CQnRotateImageProcessor::Init()
{
    m_slider.SetRange(0, 360);
    m_slider.SetValue(m_nInitAngle);
    m_slider.SetTitle("Rotation Angle:");
    // True only when DoModeless returns 1; any other result fails Init.
    return m_slider.DoModeless(NULL) == 1;
}

bool CQnRotateImageProcessor::ProcessImage(CDib* image)
{
    if (Usable(image)) {
        CDibImage pixels(image);
        // The slider's value is read on every frame, so moving the slider changes the angle from
        // the next frame on; it starts at m_nInitAngle, 180 unless SetAngle changed it.
        RotateWithAngle(&pixels, static_cast<double>(m_slider.Value().load(std::memory_order_relaxed)));
    }
    return true;
}

bool CQnRotateImageProcessor::SaveConfig(CArchive& ar)
{
    // The angle is stored only through the slider's own archive form.
    m_slider.SaveConfig(ar);
    return true;
}

bool CQnRotateImageProcessor::LoadConfig(CArchive& ar)
{
    m_slider.LoadConfig(ar);
    return true;
}
