/*
 * Wraps one library that supplies an image consumer. Load hands the library, the
 * "NewImageConsumer" export name, kTexts and m_pConsumer to the shared factory loader, and Unload
 * hands the library and m_pConsumer to the shared unloader. The destructor deletes the consumer
 * before freeing the library.
 */
#include "QnImageConsumerDll.h"

#include "QnFactoryDll.h"

namespace {

const SQnFactoryDllTexts kTexts = {"CQnImageConsumerDll", "CQnImageConsumerDll", "CQnImageConsumer"};

} // namespace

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
    return QnLoadFactoryDll(*this, path, "NewImageConsumer", kTexts, m_pConsumer);
}

CQnImageConsumer* CQnImageConsumerDll::GetImageConsumer() { return m_pConsumer; }

bool CQnImageConsumerDll::Unload() { return QnUnloadFactoryDll(*this, m_pConsumer); }
