/*
 * Wraps a read-write memory mapping backed by the paging file and keeps one view of the whole
 * mapping open for the object's lifetime. The size-taking constructor creates or joins the mapping
 * and throws if either step fails. The name-only constructor opens an existing mapping and reports
 * failure only through Status and a NULL GetPtr.
 */
#include "MtSharedMemory.h"

#include "MtKernel.h"

CMtSharedMemory::CMtSharedMemory(LONG size, const char* name, SECURITY_ATTRIBUTES* security)
    : m_pView(NULL), m_hMapping(NULL), m_bCreator(FALSE), m_dwStatus(0) {
    m_hMapping = CreateFileMappingA(INVALID_HANDLE_VALUE, security, PAGE_READWRITE, 0,
                                    static_cast<DWORD>(size), name);
    if (!CMtIsValidHandle(m_hMapping)) {
        m_hMapping = NULL;
        m_dwStatus = GetLastError();
        CMtInternalThrowError(m_dwStatus, __FILE__, __LINE__);
    }
    m_dwStatus = GetLastError();
    // Only the call that really made the mapping is the creator; a joiner gets
    // ERROR_ALREADY_EXISTS and the mapping keeps the size it was made with.
    m_bCreator = m_dwStatus != ERROR_ALREADY_EXISTS;
    MapWholeView();
    if (m_pView == NULL) {
        // The destructor does not run for a constructor that throws.
        CloseHandle(m_hMapping);
        m_hMapping = NULL;
        CMtInternalThrowError(m_dwStatus, __FILE__, __LINE__);
    }
}

CMtSharedMemory::CMtSharedMemory(const char* name)
    : m_pView(NULL), m_hMapping(NULL), m_bCreator(FALSE), m_dwStatus(0) {
    m_hMapping = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name);
    if (!CMtIsValidHandle(m_hMapping)) {
        m_hMapping = NULL;
        m_dwStatus = GetLastError();
        return;
    }
    m_dwStatus = 0;
    MapWholeView();
}

void CMtSharedMemory::MapWholeView() {
    // Offset 0 and length 0 map the whole mapping.
    m_pView = MapViewOfFile(m_hMapping, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    if (m_pView == NULL)
        m_dwStatus = GetLastError();
}

CMtSharedMemory::~CMtSharedMemory() {
    if (m_pView != NULL)
        UnmapViewOfFile(m_pView);
    if (m_hMapping != NULL)
        CloseHandle(m_hMapping);
}

void* CMtSharedMemory::GetPtr() { return m_pView; }

BOOL CMtSharedMemory::IsCreator() { return m_bCreator; }

DWORD CMtSharedMemory::Status() const { return m_dwStatus; }
