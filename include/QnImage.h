// CQnImage<T>: a width x height matrix of one value type, row-major (value
// (x, y) at index y x width + x). The DIB translators fill one from a qnbase
// CDib: packed colours, grey bytes or grey values widened to 16 bits.
// Header-only: every user carries the same inline code.
//
// Threads: none of its own; use a matrix and a translator on one thread.
#pragma once

#include "qnbase.h"
#include "qnmfc.h"

#include <cstdint>

// One pixel as 0x00BBGGRR, the value CDibImage::GetPixel gives.
struct SQnRGB {
    std::uint32_t value = 0;
    SQnRGB() = default;
    SQnRGB(std::uint32_t v) : value(v) {}
    operator std::uint32_t() const { return value; }
    int Red() const { return static_cast<int>(value & 0xFF); }
    int Green() const { return static_cast<int>((value >> 8) & 0xFF); }
    int Blue() const { return static_cast<int>((value >> 16) & 0xFF); }
};

template <class T>
class CQnImage {
public:
    CQnImage() : m_rect(0, 0, 0, 0), m_nWidth(0), m_nHeight(0) {}
    virtual ~CQnImage() { Empty(); }

    // width x height values copied from source, or zeros without one. A
    // negative size, or one whose product does not fit, gives false and
    // leaves the matrix as it was.
    virtual bool Create(int width, int height, T* source)
    {
        if (width < 0 || height < 0)
            return false;
        const std::int64_t count = static_cast<std::int64_t>(width) * height;
        if (count > INT32_MAX)
            return false;
        m_nWidth = width;
        m_nHeight = height;
        m_values.SetSize(static_cast<INT_PTR>(count));
        for (INT_PTR i = 0; i < count; ++i)
            m_values[i] = source != nullptr ? source[i] : T();
        m_rect.SetRect(0, 0, width, height);
        return true;
    }
    virtual void Empty()
    {
        m_nWidth = 0;
        m_nHeight = 0;
        m_values.RemoveAll();
        m_rect.SetRectEmpty();
    }

    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }
    const CRect& Rect() const { return m_rect; }
    T& operator[](INT_PTR i) { return m_values[i]; }
    const T& operator[](INT_PTR i) const { return m_values[i]; }
    T& At(int x, int y) { return m_values[static_cast<INT_PTR>(y) * m_nWidth + x]; }
    const T& At(int x, int y) const { return m_values[static_cast<INT_PTR>(y) * m_nWidth + x]; }
    INT_PTR Size() const { return m_values.GetSize(); }

private:
    CRect m_rect;
    int m_nWidth;
    int m_nHeight;
    CArray<T, const T&> m_values;
};

// The source image is not owned; set it before each Translate.
template <class T>
class CQnDibTranslator {
public:
    CQnDibTranslator() : m_pSource(nullptr) {}
    CQnDibTranslator(const CQnDibTranslator& other) : m_pSource(other.m_pSource) {}
    virtual ~CQnDibTranslator() {}
    // false (target untouched) without a source image.
    virtual bool Translate(CQnImage<T>& target) = 0;
    void SetSource(CDib* source) { m_pSource = source; }
    CDib* Source() const { return m_pSource; }

protected:
    template <class Value>
    bool Fill(CQnImage<T>& target, Value value)
    {
        if (m_pSource == nullptr)
            return false;
        CDibImage image(m_pSource);
        if (!target.Create(image.Width(), image.Height(), nullptr))
            return false;
        const int n = image.GetPixelCount();
        for (int i = 0; i < n; ++i)
            target[i] = value(image, i);
        return true;
    }

    CDib* m_pSource;
};

class CQnRgbDibTranslator : public CQnDibTranslator<SQnRGB> {
public:
    bool Translate(CQnImage<SQnRGB>& target) override
    {
        return Fill(target, [](CDibImage& image, int i) { return SQnRGB(image.GetPixel(i)); });
    }
};

class CQnGrayScaleDibTranslator : public CQnDibTranslator<unsigned char> {
public:
    bool Translate(CQnImage<unsigned char>& target) override
    {
        return Fill(target, [](CDibImage& image, int i) { return CDibImage::GrayScale(image.GetPixel(i)); });
    }
};

class CQnShortDibTranslator : public CQnDibTranslator<short> {
public:
    bool Translate(CQnImage<short>& target) override
    {
        return Fill(target, [](CDibImage& image, int i) { return static_cast<short>(image.GetGrayPixel(i)); });
    }
};
