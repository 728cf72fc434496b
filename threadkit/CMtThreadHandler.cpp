/*
 * Defines CMtThreadHandler's destructor, which has nothing to release.
 */
#include "MtThread.h"

CMtThreadHandler::~CMtThreadHandler() {}
