#include "QnImageConsumerDll.h"

#include <cstdio>

CQnImageConsumerDll::CQnImageConsumerDll() : m_pConsumer(NULL) {}

CQnImageConsumerDll::~CQnImageConsumerDll()
{
    // The consumer's code lives in the library: delete it first.
    delete m_pConsumer;
    m_pConsumer = NULL;
    CDll::Free();
}

bool CQnImageConsumerDll::Load(char* path)
{
    delete m_pConsumer;
    m_pConsumer = NULL;
    CDll::Load(path);
    if (!IsValid()) {
        fprintf(stderr, "CQnImageConsumerDll::Load() ->invalid dll %s\n", path);
        return false;
    }
    auto make = reinterpret_cast<QnNewImageConsumerFn>(GetFunction("NewImageConsumer"));
    if (make == NULL) {
        fprintf(stderr, "CQnImageConsumerDll::Load() ->%s is not CQnImageConsumerDll\n", path);
        return false;
    }
    m_pConsumer = make();
    if (m_pConsumer == NULL) {
        fprintf(stderr, "CQnImageConsumerDll::Load() ->can't create CQnImageConsumer mem\n");
        return false;
    }
    return true;
}

CQnImageConsumer* CQnImageConsumerDll::GetImageConsumer() { return m_pConsumer; }

bool CQnImageConsumerDll::Unload()
{
    if (m_pConsumer == NULL)
        return false;
    delete m_pConsumer;
    m_pConsumer = NULL;
    CDll::Free();
    return true;
}
