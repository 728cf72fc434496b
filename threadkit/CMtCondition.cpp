/*
 * SignalEvent sets the event, which is made with both flags FALSE; WaitForEvent waits for it
 * without limit.
 */
#include "MtMonitor.h"

CMtCondition::CMtCondition() : m_wakeUp(FALSE, FALSE) {}

CMtCondition::~CMtCondition() {}

void CMtCondition::SignalEvent() { m_wakeUp.Set(); }

void CMtCondition::WaitForEvent() { m_wakeUp.Wait(INFINITE); }
