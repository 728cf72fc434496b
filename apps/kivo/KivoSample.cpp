/*
 * Models one output class, owning its image objects through raw pointers that RemoveImage,
 * RemoveAllImages and the destructor free, with copying deleted. It reads and writes its name,
 * count and paths as document lines, lays out and draws its thumbnails in a scroll view, and turns
 * its images into training data. GenerateClassPairs and WriteSampleLines both load each image,
 * build a vector through GenVector and mark the output at m_index with 0.9 and the rest with 0.1.
 * m_index must therefore hold the class's position among the document's classes before either
 * runs.
 */
#include "KivoSample.h"

#include "KivoRecognizer.h"
#include "KivoUtil.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

CKivoSample::CKivoSample(LPCTSTR name) : m_name(name ? name : "") {}

CKivoSample::~CKivoSample() { RemoveAllImages(); }

bool CKivoSample::IsImageType(LPCTSTR path)
{
    const int n = path ? static_cast<int>(std::strlen(path)) : 0;
    if (n < 3)
        return false;
    // Only the last three characters count, upper-cased: "a.Jpg" gives "JPG" and passes.
    std::string ext(path + n - 3);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::toupper(c); });
    if (ext == "BMP" || ext == "PGM" || ext == "PBM" || ext == "GIF" || ext == "JPG")
        return true;
    // The four-letter ".jpeg" is matched by its "PEG" ending plus a j or J before it: "x.jpeg"
    // passes, "x.peg" does not.
    return ext == "PEG" && n >= 4 && (path[n - 4] == 'j' || path[n - 4] == 'J');
}

std::string CKivoSample::UnknownTypeText(LPCTSTR path)
{
    const std::size_t n = path ? std::strlen(path) : 0;
    // For example, "notes.txt" gives "file type .txt is unknown".
    return "file type ." + std::string(n >= 3 ? path + n - 3 : "") + " is unknown";
}

BOOL CKivoSample::CheckImageType(LPCTSTR path)
{
    if (IsImageType(path))
        return TRUE;
    // Paths shorter than a type are refused without a message.
    if (path && std::strlen(path) >= 3)
        KivoMessageBoxPrintf("%s", UnknownTypeText(path).c_str());
    return FALSE;
}

BOOL CKivoSample::AddImage(LPCTSTR path)
{
    if (!CheckImageType(path))
        return FALSE;
    // Tested after the type, so a path of a refused type gets only the type message.
    if (!KivoIsStorableText(path)) {
        KivoMessageBoxPrintf("Image paths are limited to %d bytes on one line", kKivoMaxText);
        return FALSE;
    }
    auto* image = new CSampleImage;
    // The image is not loaded here; GenerateClassPairs and WriteSampleLines load it when they need
    // its pixels.
    image->SetFile(path, 0);
    m_images.push_back(image);
    return TRUE;
}

void CKivoSample::RemoveImage(int index)
{
    if (index < 0 || index >= GetImageCount())
        return;
    delete m_images[index];
    // Later images shift down one place, so an index a view kept for them no longer points at the
    // same image.
    m_images.erase(m_images.begin() + index);
}

void CKivoSample::RemoveAllImages()
{
    for (CSampleImage* image : m_images)
        delete image;
    m_images.clear();
}

CSampleImage* CKivoSample::GetImage(int index)
{
    return index >= 0 && index < GetImageCount() ? m_images[index] : nullptr;
}

bool CKivoSample::WriteText(FILE* file, LPCTSTR documentFolder) const
{
    // The order is the name line, the count line, then one path per line, the same order ReadText
    // expects.
    if (std::fprintf(file, "%s\n", m_name.GetString()) < 0 || std::fprintf(file, "%d\n", GetImageCount()) < 0)
        return false;
    for (const CSampleImage* image : m_images)
        if (std::fprintf(file, "%s\n", KivoStoredPath(image->m_path, documentFolder).GetString()) < 0)
            return false;
    return true;
}

bool CKivoSample::ReadText(FILE* file, std::vector<std::string>* refused)
{
    std::string line;
    // Names and paths end at their first NUL byte once they are strings: a
    // line holding one would be read as another name or file (or as a blank
    // line, which the next reading skips), so such a file is not Kivo's.
    if (KivoReadNonBlankLine(file, line) != KivoLine::Ok || line.find('\0') != std::string::npos)
        return false;
    // The name is replaced as soon as its line is read, even when the count or a path fails later.
    m_name = line.c_str();
    int count = 0;
    // The count line is read with a bound of 64; a negative or unparsable count refuses the file.
    if (KivoReadNonBlankLine(file, line, 64) != KivoLine::Ok || !KivoParseInt(line, count) || count < 0)
        return false;
    // Old images are freed only once name and count are read; a path failing later leaves the
    // images read so far in place.
    RemoveAllImages();
    // The count only bounds the loop; the file's end stops a false one.
    for (int i = 0; i < count; ++i) {
        if (KivoReadNonBlankLine(file, line) != KivoLine::Ok || line.find('\0') != std::string::npos)
            return false;
        // A refused path still uses one of the count's lines, so with count 3 and one ".txt" path
        // the class ends with two images.
        if (!IsImageType(line.c_str())) {
            if (refused)
                refused->push_back(line);
            continue;
        }
        auto* image = new CSampleImage;
        image->SetFile(line.c_str(), 0);
        m_images.push_back(image);
    }
    return true;
}

void CKivoSample::LayoutThumbnails(CSize size, CScrollView* pView)
{
    const int count = GetImageCount();
    if (count == 0 || !pView)
        return;
    const int w = size.cx, h = size.cy;
    CRect client;
    pView->GetClientRect(&client);
    // At least one per row even when the view is narrower than one cell; client width 300 and
    // thumbnails 20 wide give 300 / 30 = 10 per row.
    const int perRow = std::max(1, client.Width() / (w + 10));
    // The height counts full rows and adds 105 pixels for the title and the last row: 25 images,
    // 10 per row, 30 high give 2 * 50 + 105 = 205.
    pView->SetScrollSizes(MM_TEXT, CSize((w + 10) * perRow, (count / perRow) * (h + 20) + 105));
    for (int i = 0; i < count; ++i) {
        const int x = (i % perRow) * (w + 10);
        // Rows start at y 52, under the title and the bar drawn from 45 to 50; image 24 of the
        // example above lands at x 120, y 152.
        const int y = 52 + (i / perRow) * (h + 20);
        m_images[i]->m_rect = CRect(x, y, x + w, y + h);
    }
}

void CKivoSample::Draw(CDC* pDC)
{
    CFont font;
    font.CreatePointFont(240, "Times New Romaned");
    // Font and background mode are put back before the images draw, so each image draws with the
    // DC's earlier settings.
    CFont* old = pDC->SelectObject(&font);
    const int oldMode = pDC->SetBkMode(TRANSPARENT);
    CString title = "Class...";
    title += m_name;
    pDC->TextOut(5, 5, title);
    pDC->SetBkMode(oldMode);
    pDC->SelectObject(old);
    for (CSampleImage* image : m_images)
        image->Draw(pDC);
    CRect clip;
    pDC->GetClipBox(&clip);
    // The bar under the title spans the clip box's width less 5 pixels.
    pDC->FillSolidRect(CRect(0, 45, clip.Width() - 5, 50), RGB(0, 0, 0));
}

BOOL CKivoSample::GenVector(CDib* image, int width, int height, C1dArray<double>& vector)
{
    if (!image || !image->IsValid()) {
        std::printf("DIB is invalid in CKivoSample::GenVector\n");
        return FALSE;
    }
    // Checked here as well as in KivoImageVector, so a refused size is printed.
    if (!KivoInputSizeOk(width, height)) {
        std::printf("image size %d x %d refused in CKivoSample::GenVector\n", width, height);
        return FALSE;
    }
    return KivoImageVector(image, width, height, vector) ? TRUE : FALSE;
}

void CKivoSample::GenerateClassPairs(C1dArray<SPair>& pairs, int width, int height, int outputs)
{
    if (m_images.empty()) {
        std::printf("no image in this sample --> %s\n", m_name.GetString());
        return;
    }
    for (int i = 0; i < GetImageCount(); ++i) {
        CSampleImage* image = m_images[i];
        // Load is called for every image on each run; one that fails is reported and skipped
        // without stopping the class.
        image->Load();
        if (!image->IsLoaded()) {
            std::printf("Invalid image %d, filename %s,  ----> in class %s\n", i, image->m_path.GetString(),
                        m_name.GetString());
            continue;
        }
        SPair pair;
        if (!GenVector(&image->m_image, width, height, pair.m_input))
            continue;
        pair.m_target.Resize(outputs);
        for (int k = 0; k < outputs; ++k)
            pair.m_target[k] = k == m_index ? 0.9 : 0.1;
        pairs.Add(pair);
    }
}

KivoSampleLinesResult CKivoSample::WriteSampleLines(FILE* file, int width, int height, int outputs)
{
    KivoSampleLinesResult result;
    for (int i = 0; i < GetImageCount(); ++i) {
        CSampleImage* image = m_images[i];
        image->Load();
        C1dArray<double> vector;
        if (!image->IsLoaded()) {
            std::printf("Invalid image %d, filename %s,  ----> in class %s\n", i, image->m_path.GetString(),
                        m_name.GetString());
            ++result.skipped;
            continue;
        }
        if (!GenVector(&image->m_image, width, height, vector)) {
            ++result.skipped;
            continue;
        }
        // Each image becomes one line, "{ ( inputs ) ( targets ) } path --> name", with the inputs
        // printed to two decimals.
        bool ok = std::fputs("{ ( ", file) >= 0;
        for (int v = 0; ok && v < vector.GetSize(); ++v)
            ok = std::fprintf(file, "%.2f ", vector[v]) >= 0;
        ok = ok && std::fputs(") ( ", file) >= 0;
        for (int k = 0; ok && k < outputs; ++k)
            ok = std::fputs(k == m_index ? "0.9 " : "0.1 ", file) >= 0;
        ok = ok && std::fprintf(file, " ) } %s --> %s\n", image->m_path.GetString(), m_name.GetString()) >= 0;
        // The first failed write ends the class with ok false; written counts only the lines
        // finished before it.
        if (!ok) {
            result.ok = false;
            return result;
        }
        ++result.written;
    }
    return result;
}
