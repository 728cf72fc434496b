/*
 * Splits a string on a delimiter string, one token per GetNextToken. Each cut drops the token and
 * its delimiter from the remainder. Once no delimiter is left, the remainder is held back as a
 * last token that MoreTokens still reports. For "a,b" with ",", the calls give "a", then "b", and
 * then MoreTokens is false.
 */
#include "Token.h"

#include "qnmfcgui.h"

CToken::CToken(const char* text) : m_strSource(text ? text : ""), m_strRemaining(m_strSource) {}

void CToken::SetToken(const char* delimiter) { m_strDelimiter = delimiter ? delimiter : ""; }

BOOL CToken::MoreTokens() const
{
    if (m_bLastPending)
        return TRUE;
    return !m_strDelimiter.IsEmpty() && m_strRemaining.Find(m_strDelimiter) >= 0;
}

CString CToken::GetNextToken()
{
    if (m_bLastPending) {
        m_bLastPending = false;
        CString last = m_strRemaining;
        m_strRemaining.Empty();
        return last;
    }
    const int at = m_strDelimiter.IsEmpty() ? -1 : m_strRemaining.Find(m_strDelimiter);
    // With no delimiter set, or none left, a message box appears and an empty token comes back;
    // text that never held a delimiter yields no token at all.
    if (at < 0) {
        AfxMessageBox("Fail at CToken::GetNextToken()");
        return CString();
    }
    CString token = m_strRemaining.Left(at);
    m_strRemaining = m_strRemaining.Mid(at + m_strDelimiter.GetLength());
    if (m_strRemaining.Find(m_strDelimiter) < 0)
        m_bLastPending = true;
    return token;
}
