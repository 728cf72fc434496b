#include "QnGeometryProcessors.h"

#include "QnIpBuildInRegistry.h"
#include "QnPixelRules.h"

QN_IP_BUILDIN_CLASS("VerticalMirror", CQnVerticalMirrorProcessor);
QN_IP_BUILDIN_CLASS("VerticalFlip", CQnVerticalFlipProcessor);
QN_IP_BUILDIN_CLASS("HorizontalMirror", CQnHorizontalMirrorProcessor);
QN_IP_BUILDIN_CLASS("HorizontalFlip", CQnHorizontalFlipProcessor);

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

namespace {

bool Usable(CDib* image) { return image != NULL && image->IsValid(); }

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
    if (Usable(image))
        CDibImage(image).HorizontalFlip();
    return true;
}
