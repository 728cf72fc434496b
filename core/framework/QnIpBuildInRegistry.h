// The constructor table of "BuildInIpClass". Each processor family fills its
// classes' entries from its own source file with one line a class:
//
//     QN_IP_BUILDIN_CLASS("Negation", CQnNegationProcessor);
//
// The name must be one of the 33 listed names (the list and its order are
// fixed in QnIpBuildInRegistry.cpp). Entries are filled while the library
// loads, before any thread starts; afterwards the table is only read.
#pragma once

class CQnImageProcessor;

typedef CQnImageProcessor* (*QnIpBuildInFactory)();

int QnIpBuildInClassCount();
const char* QnIpBuildInClassName(int index);
// The constructor at index, or NULL when its class is not in the table.
QnIpBuildInFactory QnIpBuildInFactoryAt(int index);
// Sets the constructor of name and returns the previous one (NULL for
// none); a name outside the list is refused on standard error.
QnIpBuildInFactory QnIpSetBuildInFactory(const char* name, QnIpBuildInFactory factory);

template <class T>
CQnImageProcessor* QnIpNewBuildIn()
{
    return new T;
}

#define QN_IP_BUILDIN_CLASS(name, cls) \
    static const QnIpBuildInFactory g_qnIpBuildIn_##cls [[maybe_unused]] = QnIpSetBuildInFactory(name, &QnIpNewBuildIn<cls>)
