// Producer plug-ins of the linear framework tests. The good one makes
// numbered 8x4 test patterns: frame n is a 24-bit image whose every pixel is
// (n & 0xFF) in blue, red 0x40, green 0x80, named "frame<n>". Its settings
// record is one integer (the first number it makes). Built again with
// defines for each way a library can fail the loader.
#include "QnImageProducerDll.h"

#include <cstdio>
#include <vector>

#ifndef QN_TEST_PRODUCER_NAME
#define QN_TEST_PRODUCER_NAME "TestPatternProducer"
#endif

namespace {

class CTestPatternProducer : public CQnImageProducer {
public:
    CTestPatternProducer() { Name() = QN_TEST_PRODUCER_NAME; }

    bool Config() override { return true; }
    bool SaveConfig(CArchive& ar) override
    {
        ar << m_nFirst;
        return true;
    }
    bool LoadConfig(CArchive& ar) override
    {
        ar >> m_nFirst;
        m_nNext = m_nFirst;
        return true;
    }
    bool BeforeRun() override
    {
        m_nNext = m_nFirst;
        return CQnImageProducer::BeforeRun();
    }

protected:
    CDib* GrabNextImage() override
    {
        const int n = m_nNext++;
        std::vector<unsigned char> bits(4 * 24);
        for (std::size_t i = 0; i < bits.size(); i += 3) {
            bits[i] = static_cast<unsigned char>(n & 0xFF);
            bits[i + 1] = 0x80;
            bits[i + 2] = 0x40;
        }
        auto* image = new CDib;
        image->Create24Bits(8, 4, bits.data());
        image->m_fileName.Format("frame%d", n);
        return image;
    }

private:
    int m_nFirst = 0;
    int m_nNext = 0;
};

} // namespace

#ifndef QN_TEST_NO_ENTRY
QN_PRODUCER_PLUGIN_EXPORT CQnImageProducer* NewImageProducer()
{
#ifdef QN_TEST_MAKES_NOTHING
    return NULL;
#else
    return new CTestPatternProducer;
#endif
}
#endif
