// CToken: splits a text at a delimiter (" " unless set), one token a call.
//
// A text without the delimiter gives no token at all; a text ending in the
// delimiter gives an empty last token ("a,b," gives a, b and "").
#pragma once

#include "qnmfc.h"

class AFX_EXT_CLASS CToken {
public:
    explicit CToken(const char* text);

    void SetToken(const char* delimiter);
    // The remaining text still holds the delimiter, or a last token waits.
    BOOL MoreTokens() const;
    // The text before the next delimiter (or the waiting last token). With
    // no token left: the message box "Fail at CToken::GetNextToken()" and an
    // empty token.
    CString GetNextToken();

private:
    CString m_strSource;
    CString m_strRemaining;
    CString m_strDelimiter{" "};
    bool m_bLastPending = false;
};
