// CQnIpDllManager: up to 200 SIp functions from any number of SIp libraries,
// plus QnCore's own functions under the library name "BuildIn". Finds them
// by name or index and runs them; keeps its list of libraries as a text list
// file (one path a line) or in an archive.
//
// Ownership: the manager owns its library objects; the records' function
// pointers point into them, so nothing may run after Destroy.
// Threads: loading, saving and scanning on the GUI thread; a function runs
// on whatever thread calls RunIpFunction, never while the table changes.
#pragma once

#include "QnIpDll.h"
#include "SIpFunction.h"
#include "qnmfcgui.h"

#include <cstdio>

class AFX_EXT_CLASS CQnIpDllManager {
public:
    enum { kMaxFunctions = 200 };

    CQnIpDllManager();
    // As the default constructor, then Load(listFile).
    explicit CQnIpDllManager(char* listFile);
    ~CQnIpDllManager();
    CQnIpDllManager(const CQnIpDllManager&) = delete;
    CQnIpDllManager& operator=(const CQnIpDllManager&) = delete;

    // Frees and deletes every library and empties the table (built-ins too).
    void Destroy();

    bool LoadDll(char* path);
    // Unloads nothing (kept as the system has it).
    void UnloadDll(char* name);
    // Tries every "*.so" directly in folder; the number of candidates.
    int ScanDll(char* folder);

    // The list file: the number of libraries, then one path a line. Reading
    // takes each line whole (blanks around it removed, empty lines skipped),
    // so paths may hold spaces; a path longer than PATH_MAX is reported and
    // skipped.
    bool Load(char* listFile);
    bool Save(char* listFile);
    bool Load(FILE* file);
    bool Save(FILE* file);
    // The archive form: a 32-bit count, then the paths as archive strings.
    bool Load(CArchive& ar);
    bool Save(CArchive& ar);

    bool AddIpFunction(SIpFunction* records, int n);
    // Names that do not fit their fields (99 and 254 bytes) are refused.
    bool AddIpFunction(char* name, SIpRunFunction run, SIpInitFunction init);
    bool AddIpFunction(char* name, char* dllName, SIpRunFunction run, SIpInitFunction init);
    void AddBuildinIpFunction();

    int GetIpFunctionIdx(char* name);
    SIpFunction* GetIpFunction(unsigned int index);
    SIpFunction* GetIpFunction(char* name);
    int RunIpInitFunction(int index);
    int RunIpInitFunction(char* name);
    // -1 for an unknown entry, and for an entry without a run function.
    int RunIpFunction(int index, CDibImage* image, CStdioEdit* console);
    int RunIpFunction(char* name, CDibImage* image, CStdioEdit* console);

    void GetLoadedDllName(CStringArray& names);
    void GetFunctionNameByDll(CString& dllName, CStringArray& names);
    CArray<CQnIpDll*, CQnIpDll*>& GetIpDLLArray();
    unsigned int& NumberOfIpFunction();

private:
    // Loads one listed path: no duplicate check, a failure is reported.
    void LoadListed(const char* path);
    // Copies records into the table until it is full; false when full.
    bool CopyRecords(const SIpFunction* records, int n);
    bool LoadLines(FILE* file);

    CArray<CQnIpDll*, CQnIpDll*> m_dlls;
    SIpFunction m_table[kMaxFunctions];
    unsigned int m_nCount;
};
