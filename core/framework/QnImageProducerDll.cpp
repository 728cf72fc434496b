/*
 * Wraps one library that supplies an image producer. Load hands the library, the
 * "NewImageProducer" export name, kTexts and m_pProducer to the shared factory loader, and Unload
 * hands the library and m_pProducer to the shared unloader. The destructor deletes the producer
 * before freeing the library.
 */
#include "QnImageProducerDll.h"

#include "QnFactoryDll.h"

namespace {

const SQnFactoryDllTexts kTexts = {"CQnImageProducerDll", "CQnImagerDll", "CQnImageProducer"};

} // namespace

CQnImageProducerDll::CQnImageProducerDll() : m_pProducer(NULL) {}

CQnImageProducerDll::~CQnImageProducerDll()
{
    // The producer's code lives in the library: delete it first.
    delete m_pProducer;
    m_pProducer = NULL;
    CDll::Free();
}

bool CQnImageProducerDll::Load(char* path)
{
    return QnLoadFactoryDll(*this, path, "NewImageProducer", kTexts, m_pProducer);
}

CQnImageProducer* CQnImageProducerDll::GetImageProducer() { return m_pProducer; }

bool CQnImageProducerDll::Unload() { return QnUnloadFactoryDll(*this, m_pProducer); }
