// CQnIplProcessor: an image processor that runs one image-library operation.
// ProcessImage gives the operation the frame as its source (the frame's own
// rows where they are plain 24-bit pixels, else a copy in the source image of
// a pair the processor owns), a black destination (the pair's, or the frame
// itself for an operation that works in place), and copies the destination
// back into the same frame. The pair is kept while frames keep their size.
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
    // True when the operation, whenever it succeeds, writes every pixel of
    // its destination: it is then given the destination as the last frame
    // left it instead of a black one.
    virtual bool FillsDestination() const { return false; }
    // True when the operation may be given one image as both source and
    // destination (it has read what it needs before it writes over it).
    // Together with FillsDestination, a frame read in place is then written
    // in place and nothing is copied back.
    virtual bool WorksInPlace() const { return false; }

private:
    // The pair for frames of this size; false when it cannot be made.
    bool AllocateIplImage(int width, int height);
    // The pixels of the pair's source and destination, made (black) when
    // first asked for; false when memory cannot be had.
    bool PairPixels(bool source, bool destination);
    void DeallocateIplImage();
    // Whole rows between the frame and the pair where the frame's pixels
    // are plain blue, green, red bytes (24 or 32 bits); the image's pixel
    // accessors for every other layout. CopyOut in the frame's stored row
    // order when storedOrder is set, and with clearBehind it leaves the
    // rows of `from` black as it goes.
    void CopyIn(CDibImage* image);
    void CopyOut(CDibImage* image, IplImage* from, bool storedOrder, bool clearBehind);

    int m_nCachedWidth;
    int m_nCachedHeight;
    IplImage* m_pSrcImage;
    IplImage* m_pDstImage;
    // Whether every pixel of m_pDstImage is 0, so no clear is needed.
    bool m_bDstBlack;
    // A header without pixels of its own over the frame's rows as stored.
    IplImage* m_pFrameView;
};
