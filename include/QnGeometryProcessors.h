// Built-in geometry processors of "BuildInIpClass": the two mirror folds and
// the two flips. They have no settings and no dialog.
#pragma once

#include "QnImageProcessor.h"

#define QN_MEMBERLESS_PROCESSOR(cls)                      \
    class AFX_EXT_CLASS cls : public CQnImageProcessor {  \
    public:                                               \
        cls();                                            \
        cls(const cls& other);                            \
        cls& operator=(const cls& other);                 \
        ~cls() override;                                  \
        bool Init() override;                             \
        bool ProcessImage(CDib* image) override;          \
    };

// The top h / 2 rows take the bottom ones, mirrored.
QN_MEMBERLESS_PROCESSOR(CQnVerticalMirrorProcessor)
// Upside down.
QN_MEMBERLESS_PROCESSOR(CQnVerticalFlipProcessor)
// The left w / 2 columns take the right ones, mirrored.
QN_MEMBERLESS_PROCESSOR(CQnHorizontalMirrorProcessor)
// Left and right exchanged.
QN_MEMBERLESS_PROCESSOR(CQnHorizontalFlipProcessor)
