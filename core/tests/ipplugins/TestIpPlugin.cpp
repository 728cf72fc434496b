// Ip plug-ins for the framework tests, one source built several ways: a good
// one with two classes, and ones lacking an export or offering no class.
#include "QnImageProcessor.h"
#include "QnImageProcessorDll.h"

#include <cstring>

#ifndef QN_TEST_IP_NAME
#define QN_TEST_IP_NAME "QnIpTest"
#endif

namespace {

// Writes its value into the first byte of every frame; the value is its
// settings record (one 32-bit integer).
class CStampProcessor : public CQnImageProcessor {
public:
    CStampProcessor() { Name() = "Stamp"; }
    bool Init() override
    {
        m_nValue = 7;
        return true;
    }
    bool ProcessImage(CDib* image) override
    {
        if (image != NULL && image->IsValid())
            image->GetBits()[0] = static_cast<char>(m_nValue);
        return true;
    }
    bool SaveConfig(CArchive& ar) override
    {
        ar << m_nValue;
        return true;
    }
    bool LoadConfig(CArchive& ar) override
    {
        ar >> m_nValue;
        return true;
    }
    int m_nValue = 0;
};

class CFailInitProcessor : public CQnImageProcessor {
public:
    CFailInitProcessor() { Name() = "FailInit"; }
    bool Init() override { return false; }
    bool ProcessImage(CDib*) override { return true; }
};

} // namespace

#ifndef QN_TEST_NO_ALLNAMES
QN_IP_PLUGIN_EXPORT int GQnIpGetAllClassName(CStringArray* names)
{
#ifndef QN_TEST_NO_CLASSES
    names->Add("Stamp");
    names->Add("FailInit");
#endif
    return static_cast<int>(names->GetSize());
}
#endif

#ifndef QN_TEST_NO_NEWCLASS
QN_IP_PLUGIN_EXPORT CQnImageProcessor* GQnIpNewClass(const char* className)
{
    if (std::strcmp(className, "Stamp") == 0)
        return new CStampProcessor;
    if (std::strcmp(className, "FailInit") == 0)
        return new CFailInitProcessor;
    return nullptr;
}
#endif

#ifndef QN_TEST_NO_DLLNAME
QN_IP_PLUGIN_EXPORT const char* GQnIpGetDllName() { return QN_TEST_IP_NAME; }
#endif
