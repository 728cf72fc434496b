// ThreadKit: the whole exported interface of the threading library.
#pragma once

#include "MtAutoLock.h"
#include "MtCriticalSection.h"
#include "MtKernel.h"
#include "MtMailbox.h"
#include "MtMonitor.h"
#include "MtSharedMemory.h"
#include "MtThread.h"
#include "MtThreadPool.h"
#include "MtWaitableCollection.h"
