// CQnIplProcessor: an image processor that runs one image-library operation.
// ProcessImage copies the frame (a row at a time, or not at all where the
// operation can read the frame's rows in place) into the source image of a
// pair the processor owns, clears the destination, lets ProcessIplImage fill it and
// copies it back into the same frame. The pair is kept while frames keep
// their size.
//
// When the operation reports an error status (a size it refuses, a box
// larger than the image), the frame passes on unchanged and the status is
// cleared; the library never ends the process.
//
// Threads: Init, SaveConfig and LoadConfig on the GUI thread; ProcessImage
// on the one thread that drives the processor. The pair is touched only by
// ProcessImage.
#pragma once

#include "QnImageProcessor.h"
#include "qnipl.h"

class AFX_EXT_CLASS CQnIplProcessor : public CQnImageProcessor {
public:
    CQnIplProcessor();
    ~CQnIplProcessor() override;
    CQnIplProcessor(const CQnIplProcessor&) = delete;
    CQnIplProcessor& operator=(const CQnIplProcessor&) = delete;

    bool Init() override;
    // False, leaving the image as it was, when the pair cannot be made.
    bool ProcessImage(CDib* image) override;
    bool SaveConfig(CArchive& ar) override;
    bool LoadConfig(CArchive& ar) override;

    // Slot 13: the operation, from src into dst (dst cleared to black).
    virtual bool ProcessIplImage(IplImage* src, IplImage* dst) = 0;

protected:
    int CachedWidth() const { return m_nCachedWidth; }
    int CachedHeight() const { return m_nCachedHeight; }
    // True when the operation on the frame turned upside down gives its
    // result turned upside down (pixel-by-pixel operations, neighbourhoods
    // symmetric top to bottom). The source may then be the rows of a
    // bottom-up 24-bit frame as they are stored, read in place instead of
    // copied. Top-down 24-bit frames are read in place by every processor.
    virtual bool SameUpsideDown() const { return false; }

private:
    // The source the operation reads: the pair's, filled from the frame,
    // or a view of the frame's rows as stored (storedOrder set).
    IplImage* AllocateIplImage(CDibImage* image, bool& storedOrder);
    void DeallocateIplImage();
    // Whole rows between the frame and the pair where the frame's pixels
    // are plain blue, green, red bytes (24 or 32 bits); the image's pixel
    // accessors for every other layout.
    void CopyIn(CDibImage* image);
    void CopyOut(CDibImage* image, bool storedOrder);

    int m_nCachedWidth;
    int m_nCachedHeight;
    IplImage* m_pSrcImage;
    IplImage* m_pDstImage;
    // A header without pixels of its own over the frame's rows as stored.
    IplImage* m_pFrameView;
};
