#include "QnImageProducerDll.h"

#include <cstdio>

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
    delete m_pProducer;
    m_pProducer = NULL;
    CDll::Load(path);
    if (!IsValid()) {
        fprintf(stderr, "CQnImageProducerDll::Load() ->invalid dll %s\n", path);
        return false;
    }
    auto make = reinterpret_cast<QnNewImageProducerFn>(GetFunction("NewImageProducer"));
    if (make == NULL) {
        fprintf(stderr, "CQnImageProducerDll::Load() ->%s is not CQnImagerDll\n", path);
        return false;
    }
    m_pProducer = make();
    if (m_pProducer == NULL) {
        fprintf(stderr, "CQnImageProducerDll::Load() ->can't create CQnImageProducer mem\n");
        return false;
    }
    return true;
}

CQnImageProducer* CQnImageProducerDll::GetImageProducer() { return m_pProducer; }

bool CQnImageProducerDll::Unload()
{
    if (m_pProducer == NULL)
        return false;
    delete m_pProducer;
    m_pProducer = NULL;
    CDll::Free();
    return true;
}
