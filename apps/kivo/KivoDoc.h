// The trainer's single document: the output classes with their images, the
// recogniser network, the input image size, the training pairs last made,
// and the three flags the views go by. Saved as a ".Kivo" text file.
#pragma once

#include "KivoRecognizer.h"
#include "KivoSample.h"

#include <string>
#include <vector>

class CListBox;

class CKivoDoc : public CDocument {
    DECLARE_DYNCREATE(CKivoDoc)
public:
    CKivoDoc();
    ~CKivoDoc() override;

    BOOL OnNewDocument() override;
    void DeleteContents() override;
    BOOL OnOpenDocument(LPCTSTR lpszPathName) override;
    BOOL OnSaveDocument(LPCTSTR lpszPathName) override;

    int GetClassCount() const { return static_cast<int>(m_classes.size()); }
    CKivoSample* GetClass(int index);
    CKivoSample* FindClass(LPCTSTR name);
    // Removes the first class of that name.
    BOOL RemoveClass(LPCTSTR name);
    // Removes the class at a list position (names may repeat).
    BOOL RemoveClassAt(int index);
    // Appends a class; the name is trimmed, and refused (FALSE) when empty,
    // too long or holding a line break.
    BOOL AddClass(LPCTSTR name);

    BOOL GenerateTrainingPairs(int width, int height, int outputs, C1dArray<SPair>& pairs);

    // Writes through a temporary file renamed over `path` once every write
    // and the close succeeded; the old file stays on any failure.
    BOOL WriteKivoFile(LPCTSTR path);
    // Reads into new objects and takes them only when the whole file was
    // read; on failure the document is unchanged and m_readError says why
    // (empty when a message said it already). Image paths of unknown types
    // are dropped, told in one message once the file was read.
    // Relative image paths are looked for beside the file, then in the
    // working folder (KivoResolveStoredPath); the pictures found in neither
    // are listed in m_missingImages, which Open names in one message.
    BOOL ReadKivoFile(LPCTSTR path);
    std::string m_readError;
    std::vector<std::string> m_missingImages;
    // The message for m_missingImages, which it empties (none when it is
    // empty). Open gives it at once when the main window is up, else the
    // program once it has shown its window.
    void ReportMissingImages();

    // The frame's class list, refilled from the classes.
    void FillClassList();
    CListBox* ClassList();

    // Save and Save As as the commands run them; FALSE when cancelled or
    // not written.
    BOOL DoFileSave();
    BOOL DoFileSaveAs();

    std::vector<CKivoSample*> m_classes;
    CKivoRecognizer m_recognizer;
    int m_setupNeeded = 1;
    int m_pairsStale = 1;
    int m_relayout = 0;
    int m_imgWidth = 10;
    int m_imgHeight = 18;
    C1dArray<SPair> m_pairs;

protected:
    void OnSampleAdd();
    void OnFileOpen();
    void OnFileSave();
    void OnFileSaveAs();
    void OnUpdateFileSave(CCmdUI* pCmdUI);

    DECLARE_MESSAGE_MAP()

private:
    void CreateInitialNetwork();
    void DeleteClasses();
};
