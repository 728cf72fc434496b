/*
 * Owns one CMtKernel and deletes it on destruction. The forwarding calls need a non-NULL object,
 * which IsNull checks.
 */
#include "MtKernel.h"

CMtKernelAutoPtr::CMtKernelAutoPtr(CMtKernel* object) : m_pObject(object) {}

CMtKernelAutoPtr::~CMtKernelAutoPtr() { delete m_pObject; }

HANDLE CMtKernelAutoPtr::GetHandle() const { return m_pObject->GetHandle(); }

DWORD CMtKernelAutoPtr::Status() const { return m_pObject->Status(); }

BOOL CMtKernelAutoPtr::IsNull() const { return m_pObject == NULL; }

CMtKernel* CMtKernelAutoPtr::operator->() const { return m_pObject; }

CMtKernel& CMtKernelAutoPtr::operator*() const { return *m_pObject; }

// Resetting to the object already held keeps it rather than deleting it.
void CMtKernelAutoPtr::Reset(CMtKernel* object) {
    if (object != m_pObject && m_pObject != NULL)
        delete m_pObject;
    m_pObject = object;
}
