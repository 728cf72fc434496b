/*
 * Owns one CRITICAL_SECTION from construction to destruction; GetCriticalSection hands its address
 * to code that takes the raw structure.
 */
#include "MtCriticalSection.h"

CMtCriticalSection::CMtCriticalSection() { InitializeCriticalSection(&m_cs); }

CMtCriticalSection::~CMtCriticalSection() { DeleteCriticalSection(&m_cs); }

void CMtCriticalSection::Enter() { EnterCriticalSection(&m_cs); }

void CMtCriticalSection::Leave() { LeaveCriticalSection(&m_cs); }

CRITICAL_SECTION* CMtCriticalSection::GetCriticalSection() { return &m_cs; }
