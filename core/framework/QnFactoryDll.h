// The library of an image producer or consumer: one export, called once,
// makes the one object the library serves. Loading, the checks and freeing
// are common; each library class keeps its own words in the log lines.
#pragma once

#include "qnbase/dll.h"

#include <cstdio>

struct SQnFactoryDllTexts {
    const char* self;   // the library class, "<self>::Load() ->..."
    const char* notA;   // "<path> is not <notA>" when the export is missing
    const char* object; // "can't create <object> mem" when the export made nothing
};

// Drops what `made` held, loads path into dll and makes the object with the
// export `factory`. False, with a line on standard error, when the library
// does not load, lacks the export or makes nothing.
template <class Object>
bool QnLoadFactoryDll(CDll& dll, char* path, const char* factory, const SQnFactoryDllTexts& texts,
                      Object*& made) {
    delete made;
    made = NULL;
    dll.CDll::Load(path);
    if (!dll.IsValid()) {
        fprintf(stderr, "%s::Load() ->invalid dll %s\n", texts.self, path);
        return false;
    }
    auto make = reinterpret_cast<Object* (*)()>(dll.GetFunction(factory));
    if (make == NULL) {
        fprintf(stderr, "%s::Load() ->%s is not %s\n", texts.self, path, texts.notA);
        return false;
    }
    made = make();
    if (made == NULL) {
        fprintf(stderr, "%s::Load() ->can't create %s mem\n", texts.self, texts.object);
        return false;
    }
    return true;
}

// Deletes the object, whose code lives in the library, before the library
// goes. False when there was no object (the library is then left as it is).
template <class Object> bool QnUnloadFactoryDll(CDll& dll, Object*& made) {
    if (made == NULL)
        return false;
    delete made;
    made = NULL;
    dll.CDll::Free();
    return true;
}
