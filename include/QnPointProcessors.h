// Built-in point operations of "BuildInIpClass": each pixel changes from its
// own value alone. Every class works as a library-made processor and as a
// plain member object (filter nodes embed them by value).
#pragma once

#include "QnImageProcessor.h"

class AFX_EXT_CLASS CQnIdentityProcessor : public CQnImageProcessor {
public:
    CQnIdentityProcessor();
    CQnIdentityProcessor(const CQnIdentityProcessor& other);
    CQnIdentityProcessor& operator=(const CQnIdentityProcessor& other);
    ~CQnIdentityProcessor() override;

    bool Init() override;
    // Leaves every byte as it is.
    bool ProcessImage(CDib* image) override;
};

class AFX_EXT_CLASS CQnNegationProcessor : public CQnImageProcessor {
public:
    CQnNegationProcessor();
    CQnNegationProcessor(const CQnNegationProcessor& other);
    CQnNegationProcessor& operator=(const CQnNegationProcessor& other);
    ~CQnNegationProcessor() override;

    bool Init() override;
    // Every pixel becomes 0xFFFFFF minus its value.
    bool ProcessImage(CDib* image) override;
};
