// The still-image steps the image-file grabber and the image-file source
// node share: conversion to 24 bits, cropping and resizing. Each returns a
// new 24-bit image (the caller owns it, the file name copied across) or
// null when the step does not apply or cannot be done; the source is left
// as it is.
#pragma once

#include "qnbase.h"

// Null when the image already has 24 bits or more per pixel.
AFX_EXT_CLASS CDib* QnConvertDibTo24(CDib& image);
// The crop applies when 0 <= left < right <= width and 0 <= top < bottom <=
// height (image coordinates, top row 0); any other rectangle gives null.
AFX_EXT_CLASS CDib* QnCropDib(CDib& image, const RECT& crop);
// Stretch to width x height with the pixels qnbase's Draw into a DIB
// device context gives (nearest neighbour, source pixel floor(d * source /
// target)); null for a size of 0 or less, or one qnbase cannot make.
AFX_EXT_CLASS CDib* QnResizeDib(CDib& image, int width, int height);
