#include "CMpegFileReader.h"

#include "qnbase.h"

#include <cstring>

CDib* CMpegFileReader::ReadNextFrame()
{
    CDib* dib = new CDib;
    unsigned char* image = m_reader.NextFrameImage();
    const int width = m_reader.FrameWidth();
    const int height = m_reader.FrameHeight();
    if (!image || !dib->Create8Bits(width, height, m_reader.GetRgbQuad(), nullptr))
        return dib;
    // The decoder's buffer has coded-size rows (multiples of 16) with the
    // picture's first row last; the picture's own rows are the last
    // `height` rows of it, and each is cut to the display width.
    const int codedWidth = m_reader.CodedWidth();
    const int firstRow = m_reader.CodedHeight() - height;
    const int stride = dib->RawWidth();
    unsigned char* bits = reinterpret_cast<unsigned char*>(dib->GetBits());
    for (int row = 0; row < height; ++row)
        std::memcpy(bits + static_cast<size_t>(row) * stride,
                    image + static_cast<size_t>(firstRow + row) * codedWidth, width);
    return dib;
}
