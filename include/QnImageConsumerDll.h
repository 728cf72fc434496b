// CQnImageConsumerDll: one consumer plug-in library and the consumer it made.
//
// A consumer plug-in is a shared object exporting, with C linkage,
//     CQnImageConsumer* NewImageConsumer();
// which returns a new consumer (or null). The library object owns it and
// deletes it before the library is freed.
//
// Threads: the controlling thread only.
#pragma once

#include "QnImageConsumer.h"
#include "qnbase.h"

typedef CQnImageConsumer* (*QnNewImageConsumerFn)();

#define QN_CONSUMER_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

class AFX_EXT_CLASS CQnImageConsumerDll : public CDll {
public:
    CQnImageConsumerDll();
    ~CQnImageConsumerDll() override;

    bool Load(char* path) override;
    CQnImageConsumer* GetImageConsumer();
    // Deletes the consumer and frees the library; false when there was no
    // consumer.
    bool Unload();

private:
    CQnImageConsumer* m_pConsumer;
};
