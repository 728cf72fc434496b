// CDib::PasteFromClipboard on a running GUI: a bitmap another desktop program
// put on the clipboard as a BMP file.
#include "qnbase.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

TEST(DibPasteGui, BitmapOfAnotherProgram)
{
    CDib source;
    ASSERT_TRUE(source.Create24Bits(3, 2, NULL));
    CDibImage(&source).SetPixel(0, 0, RGB(200, 100, 50));
    CDibImage(&source).SetPixel(2, 1, RGB(1, 2, 3));
    const std::string path = (std::filesystem::temp_directory_path() / "qnbase_paste.bmp").string();
    ASSERT_TRUE(source.Save(path.c_str()));
    std::ifstream in(path, std::ios::binary);
    const QByteArray bmp(std::string(std::istreambuf_iterator<char>(in), {}).c_str(),
                         static_cast<int>(std::filesystem::file_size(path)));
    std::remove(path.c_str());

    auto* mime = new QMimeData;
    mime->setData("image/bmp", bmp);
    QGuiApplication::clipboard()->setMimeData(mime);

    CDib pasted;
    ASSERT_TRUE(pasted.PasteFromClipboard(NULL));
    ASSERT_EQ(pasted.Width(), 3);
    ASSERT_EQ(pasted.Height(), 2);
    CDibImage img(&pasted);
    EXPECT_EQ(img.GetPixel(0, 0), RGB(200, 100, 50));
    EXPECT_EQ(img.GetPixel(2, 1), RGB(1, 2, 3));
    EXPECT_EQ(img.GetPixel(1, 0), 0u);

    // The clipboard keeps the block it handed out until it is emptied.
    ASSERT_TRUE(OpenClipboard(NULL));
    EmptyClipboard();
    CloseClipboard();
}

} // namespace
