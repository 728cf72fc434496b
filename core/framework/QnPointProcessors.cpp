#include "QnPointProcessors.h"

#include "QnIpBuildInRegistry.h"

QN_IP_BUILDIN_CLASS("Identity", CQnIdentityProcessor);
QN_IP_BUILDIN_CLASS("Negation", CQnNegationProcessor);

CQnIdentityProcessor::CQnIdentityProcessor() { Name() = "Identity"; }

CQnIdentityProcessor::CQnIdentityProcessor(const CQnIdentityProcessor& other) : CQnImageProcessor(other) {}

CQnIdentityProcessor& CQnIdentityProcessor::operator=(const CQnIdentityProcessor& other)
{
    CQnImageProcessor::operator=(other);
    return *this;
}

CQnIdentityProcessor::~CQnIdentityProcessor() {}

bool CQnIdentityProcessor::Init() { return true; }

bool CQnIdentityProcessor::ProcessImage(CDib*) { return true; }

CQnNegationProcessor::CQnNegationProcessor() { Name() = "Negation"; }

CQnNegationProcessor::CQnNegationProcessor(const CQnNegationProcessor& other) : CQnImageProcessor(other) {}

CQnNegationProcessor& CQnNegationProcessor::operator=(const CQnNegationProcessor& other)
{
    CQnImageProcessor::operator=(other);
    return *this;
}

CQnNegationProcessor::~CQnNegationProcessor() {}

bool CQnNegationProcessor::Init() { return true; }

bool CQnNegationProcessor::ProcessImage(CDib* image)
{
    if (image == NULL || !image->IsValid())
        return true;
    CDibImage pixels(image);
    const int n = pixels.GetPixelCount();
    for (int i = 0; i < n; ++i)
        pixels.SetPixel(i, 0xFFFFFF - pixels.GetPixel(i));
    return true;
}
