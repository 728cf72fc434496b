// One output class: its name, its example images and its position among the
// document's classes (which output the class's target marks).
#pragma once

#include "SampleImage.h"
#include "neuronkit.h"

#include <cstdio>
#include <string>
#include <vector>

class CScrollView;

// What one class's lines of the sample file came to.
struct KivoSampleLinesResult {
    int written = 0;
    int skipped = 0;  // images that could not be loaded
    bool ok = true;   // every write succeeded
};

class CKivoSample {
public:
    explicit CKivoSample(LPCTSTR name = "");
    ~CKivoSample();
    CKivoSample(const CKivoSample&) = delete;
    CKivoSample& operator=(const CKivoSample&) = delete;

    // The file types a sample may have, by the name's last three characters;
    // a refused type is reported in a message box.
    static BOOL CheckImageType(LPCTSTR path);
    // The same test without a message.
    static bool IsImageType(LPCTSTR path);
    // The message CheckImageType shows for a refused path.
    static std::string UnknownTypeText(LPCTSTR path);

    // Appends an unloaded image when the type is accepted and the path can
    // be stored (see KivoIsStorableText); FALSE, with a message, otherwise.
    BOOL AddImage(LPCTSTR path);
    void RemoveImage(int index);
    void RemoveAllImages();
    CSampleImage* GetImage(int index);
    int GetImageCount() const { return static_cast<int>(m_images.size()); }

    // The class's lines of the document file. ReadText reads the name and
    // the paths as whole lines; false on a short or damaged file. Paths of
    // refused types are dropped without a message and listed in `refused`:
    // the reader says so once, when the whole file was read (a damaged
    // count would otherwise read every following line as such a path).
    // WriteText writes each path in the form kept in a document in
    // `documentFolder` (KivoStoredPath; as it is without a folder).
    bool WriteText(FILE* file, LPCTSTR documentFolder = nullptr) const;
    bool ReadText(FILE* file, std::vector<std::string>* refused = nullptr);

    void LayoutThumbnails(CSize size, CScrollView* pView);
    void Draw(CDC* pDC);

    BOOL GenVector(CDib* image, int width, int height, C1dArray<double>& vector);
    // Appends the class's pairs to `pairs`.
    void GenerateClassPairs(C1dArray<SPair>& pairs, int width, int height, int outputs);
    KivoSampleLinesResult WriteSampleLines(FILE* file, int width, int height, int outputs);

    CString m_name;
    std::vector<CSampleImage*> m_images;
    int m_index = 0;
};
