// Factories of the built-in node classes, filled in by the node classes
// themselves. A built-in node class joins "BuildInIpClass" with one line in
// its own source file:
//
//     QN_CAD_BUILDIN_CLASS("DisplayThrough", CQnCadDisplayThroughProcessor);
//
// The key must be one of the twelve keys of CQnCadProcessorBuildInDll (the
// list, and so the order, is fixed there). Registration happens while the
// library loads, before any thread starts; afterwards the table is only read.
#pragma once

class CQnCadProcessor;

typedef CQnCadProcessor* (*QnCadBuildInFactory)();

// The twelve keys in their fixed order.
int QnCadBuildInClassCount();
const char* QnCadBuildInClassKey(int index);
// The factory of key, or NULL when its class has not registered.
QnCadBuildInFactory QnCadFindBuildInFactory(const char* key);
// Sets the factory of key and returns the previous one (NULL for none).
// A key outside the list is refused with a line on standard error.
QnCadBuildInFactory QnCadSetBuildInFactory(const char* key, QnCadBuildInFactory factory);

template <class T>
CQnCadProcessor* QnCadNewBuildIn()
{
    return new T;
}

#define QN_CAD_BUILDIN_CLASS(key, cls) \
    static const QnCadBuildInFactory g_qnCadBuildIn_##cls [[maybe_unused]] = QnCadSetBuildInFactory(key, &QnCadNewBuildIn<cls>)
