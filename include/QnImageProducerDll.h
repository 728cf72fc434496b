// CQnImageProducerDll: one producer plug-in library and the producer it made.
//
// A producer plug-in is a shared object exporting, with C linkage,
//     CQnImageProducer* NewImageProducer();
// which returns a new producer (null when it cannot make one). The library
// object owns that producer and deletes it before the library is freed.
//
// Threads: the controlling thread only.
#pragma once

#include "QnImageProducer.h"
#include "qnbase.h"

typedef CQnImageProducer* (*QnNewImageProducerFn)();

#define QN_PRODUCER_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

class AFX_EXT_CLASS CQnImageProducerDll : public CDll {
public:
    CQnImageProducerDll();
    // Deletes the producer, then frees the library.
    ~CQnImageProducerDll() override;

    // Loads the library and makes its producer; false (with a line on
    // standard error) when the library is not valid, lacks NewImageProducer
    // or makes no producer.
    bool Load(char* path) override;
    CQnImageProducer* GetImageProducer();
    // Deletes the producer and frees the library; false when there was no
    // producer.
    bool Unload();

private:
    CQnImageProducer* m_pProducer;
};
