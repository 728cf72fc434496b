/*
 * Defines CMtThreadPool's destructor, which has nothing to release.
 */
#include "MtThreadPool.h"

CMtThreadPool::~CMtThreadPool() {}
