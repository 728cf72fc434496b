// The producer plug-in's one export.
#include "QnAviFileGraber.h"
#include "QnImageProducerDll.h"

#include <new>

QN_PRODUCER_PLUGIN_EXPORT CQnImageProducer* NewImageProducer()
{
    return new (std::nothrow) CQnAviFileGraber;
}
