/*
 * Manages image headers and their pixel buffers, and supplies the checks and cv::Mat views that
 * the operations use. iplCreateImageHeader fills in a header, with its row step and byte size, but
 * gives it no pixels. iplAllocateImage then attaches a buffer from allocatePixels. iplCloneImage
 * copies a header together with its own copy of the pixels. iplDeallocate releases the pixels with
 * free, deletes the header, or does both, as its flag asks.
 */
#include "internal.h"
#include "qnipl/image.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

using qnipl::setStatus;

namespace qnipl {

bool usable(const IplImage* image)
{
    // The step must hold at least one row of bytes. For example, a 10-pixel, 3-channel image needs
    // a widthStep of 30 or more.
    return image && image->imageData && image->depth == IPL_DEPTH_8U &&
           (image->nChannels == 1 || image->nChannels == 3) && image->width > 0 && image->height > 0 &&
           image->widthStep >= image->width * image->nChannels;
}

bool sameShape(const IplImage* a, const IplImage* b)
{
    // Row steps are not compared, so the two images may pad their rows differently. Both pointers
    // must be non-null.
    return a->width == b->width && a->height == b->height && a->nChannels == b->nChannels;
}

cv::Mat view(const IplImage* image)
{
    return cv::Mat(image->height, image->width, CV_8UC(image->nChannels), image->imageData,
                   static_cast<size_t>(image->widthStep));
}

cv::Mat sourceFor(const IplImage* src, const IplImage* dst)
{
    cv::Mat s = view(src);
    // A copy is made only when both headers start at the same pixel byte.
    if (dst && dst->imageData == src->imageData) {
        return s.clone();
    }
    return s;
}

} // namespace qnipl

namespace {

// Pixel rows start on 32-byte boundaries so vector loads of row starts are
// aligned whatever the row alignment asked for.
constexpr size_t kDataAlignment = 32;

char* allocatePixels(size_t bytes)
{
    void* p = nullptr;
    // Rounds the size up to whole 32-byte blocks: 100 bytes becomes 128. A size of 0 asks for 32,
    // so a zero-size request still returns a block.
    size_t rounded = (bytes + kDataAlignment - 1) / kDataAlignment * kDataAlignment;
    if (posix_memalign(&p, kDataAlignment, rounded ? rounded : kDataAlignment) != 0) {
        return nullptr;
    }
    return static_cast<char*>(p);
}

void copyName(char (&out)[4], const char* in)
{
    // A four-letter name such as "GRAY" fills the field without a NUL.
    std::memset(out, 0, sizeof out);
    // Stops at the first NUL or after four characters. A null name leaves the field all zeros.
    for (size_t i = 0; in && i < sizeof out && in[i]; ++i) {
        out[i] = in[i];
    }
}

bool knownColourSequence(const char* seq)
{
    // Comparing four bytes includes the terminator, so "BGRA" or "BGR2" does not match.
    return seq && (std::strncmp(seq, "BGR", 4) == 0 || std::strncmp(seq, "RGB", 4) == 0);
}

} // namespace

extern "C" IplImage* iplCreateImageHeader(int nChannels, int alphaChannel, int depth, const char* colorModel,
                                          const char* channelSeq, int dataOrder, int origin, int align,
                                          int width, int height, IplROI* roi, IplImage* maskROI,
                                          void* imageId, IplTileInfo* tileInfo)
{
    qnipl::noteCall("iplCreateImageHeader", nullptr, nullptr, {double(nChannels), double(width), double(height)});
    bool ok = (nChannels == 1 || (nChannels == 3 && knownColourSequence(channelSeq))) && alphaChannel == 0 &&
              depth == IPL_DEPTH_8U && dataOrder == IPL_DATA_ORDER_PIXEL && origin == IPL_ORIGIN_TL &&
              (align == IPL_ALIGN_4BYTES || align == IPL_ALIGN_8BYTES) && width > 0 && height > 0 && !roi &&
              !maskROI && !imageId && !tileInfo;
    long long step = 0;
    if (ok) {
        // Rounds each row's bytes up to the alignment. Width 5 with 3 channels gives 15 bytes, and
        // with align 4 the step is 16. The arithmetic is in long long so that step * height can be
        // checked against INT_MAX before it is stored in the int field imageSize.
        step = (static_cast<long long>(width) * nChannels + align - 1) / align * align;
        ok = step * height <= INT_MAX;
    }
    if (!ok) {
        setStatus(IPL_StsBadArg);
        return nullptr;
    }
    IplImage* image = new (std::nothrow) IplImage{};
    if (!image) {
        setStatus(IPL_StsNoMem);
        return nullptr;
    }
    image->nSize = sizeof(IplImage);
    image->nChannels = nChannels;
    image->depth = depth;
    copyName(image->colorModel, colorModel);
    copyName(image->channelSeq, channelSeq);
    image->dataOrder = dataOrder;
    image->origin = origin;
    image->align = align;
    image->width = width;
    image->height = height;
    image->widthStep = static_cast<int>(step);
    image->imageSize = static_cast<int>(step * height);
    setStatus(IPL_StsOk);
    return image;
}

extern "C" void iplAllocateImage(IplImage* image, int doFill, int fillValue)
{
    if (!image || image->imageSize <= 0) {
        setStatus(IPL_StsBadArg);
        return;
    }
    char* data = allocatePixels(static_cast<size_t>(image->imageSize));
    if (!data) {
        setStatus(IPL_StsNoMem);
        return;
    }
    // The fill value is clamped to 0..255. With doFill at zero the buffer is zeroed instead. Any
    // earlier pixels are freed only after the new block is in hand, so a failed allocation leaves
    // the image unchanged.
    std::memset(data, doFill ? qnipl::saturate(fillValue) : 0, static_cast<size_t>(image->imageSize));
    std::free(image->imageData);
    image->imageData = data;
    qnipl::noteCall("iplAllocateImage", image, nullptr,
                    {double(image->width), double(image->height), double(image->nChannels)}, true);
    setStatus(IPL_StsOk);
}

extern "C" IplImage* iplCloneImage(const IplImage* image)
{
    if (!image) {
        setStatus(IPL_StsBadArg);
        return nullptr;
    }
    // The header is copied field by field. The pixel pointer is then replaced, so the clone never
    // shares pixels with its source. A source without pixels yields a clone without pixels.
    IplImage* copy = new (std::nothrow) IplImage(*image);
    if (!copy) {
        setStatus(IPL_StsNoMem);
        return nullptr;
    }
    copy->imageData = nullptr;
    if (image->imageData) {
        copy->imageData = allocatePixels(static_cast<size_t>(image->imageSize));
        if (!copy->imageData) {
            delete copy;
            setStatus(IPL_StsNoMem);
            return nullptr;
        }
        std::memcpy(copy->imageData, image->imageData, static_cast<size_t>(image->imageSize));
    }
    qnipl::noteCall("iplCloneImage", image, copy,
                    {double(image->width), double(image->height), double(image->nChannels)},
                    copy->imageData != nullptr);
    setStatus(IPL_StsOk);
    return copy;
}

extern "C" void iplDeallocateImage(IplImage* image)
{
    // A null image is not an error and still reports IPL_StsOk.
    if (image) {
        std::free(image->imageData);
        image->imageData = nullptr;
    }
    setStatus(IPL_StsOk);
}

extern "C" void iplDeallocate(IplImage* image, int flag)
{
    qnipl::noteCall("iplDeallocate", image, nullptr, {double(flag)});
    // The two flag bits act independently. The pixels are freed before the header is deleted,
    // while the header can still be read.
    if (image && (flag & IPL_IMAGE_DATA)) {
        iplDeallocateImage(image);
    }
    if (image && (flag & IPL_IMAGE_HEADER)) {
        delete image;
    }
    setStatus(IPL_StsOk);
}

extern "C" void iplSet(IplImage* image, int fillValue)
{
    qnipl::noteCall("iplSet", image, nullptr, {double(fillValue)});
    if (!qnipl::usable(image)) {
        setStatus(IPL_StsBadArg);
        return;
    }
    // Writes imageSize bytes, which covers each row's padding as well as its pixels.
    std::memset(image->imageData, qnipl::saturate(fillValue), static_cast<size_t>(image->imageSize));
    setStatus(IPL_StsOk);
}

