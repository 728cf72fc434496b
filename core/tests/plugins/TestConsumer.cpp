// Consumer plug-ins of the linear framework tests: a consumer that only
// counts (it makes no window), whose settings record is one integer (its
// tag); the base consumer as it is ("DisplayOutput"); and the same source
// built with defines for each way a library can fail the loader.
#include "QnImageConsumerDll.h"

#ifndef QN_TEST_CONSUMER_NAME
#define QN_TEST_CONSUMER_NAME "CountingConsumer"
#endif

namespace {

class CCountingConsumer : public CQnImageConsumer {
public:
    CCountingConsumer() { Name() = QN_TEST_CONSUMER_NAME; }

    bool SaveConfig(CArchive& ar) override
    {
        ar << m_nTag;
        return true;
    }
    bool LoadConfig(CArchive& ar) override
    {
        ar >> m_nTag;
        return true;
    }

private:
    int m_nTag = 0;
};

} // namespace

#ifndef QN_TEST_NO_ENTRY
QN_CONSUMER_PLUGIN_EXPORT CQnImageConsumer* NewImageConsumer()
{
#if defined(QN_TEST_MAKES_NOTHING)
    return NULL;
#elif defined(QN_TEST_BASE_CONSUMER)
    return new CQnImageConsumer;
#else
    return new CCountingConsumer;
#endif
}
#endif
