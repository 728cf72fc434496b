/*
 * Reads and writes the network stream as blank-separated text tokens through std::to_chars and
 * std::from_chars, which ignore the C locale. The writer puts one blank before every word but the
 * first on a line, and records any failed write in m_failed, which Ok combines with the stream's
 * error flag. The reader pulls one whitespace-delimited token into a fixed buffer and checks it as
 * an exact word, a whole integer or a whole double. Once any read fails, every later call returns
 * false without touching the file.
 */
#include "CNetText.h"

#include <charconv>
#include <cstring>

namespace {

bool IsBlank(int c) {
    return c == ' ' || c == '\t' || c == '\r';
}
bool IsSpace(int c) {
    return IsBlank(c) || c == '\n' || c == '\v' || c == '\f';
}

} // namespace

void CNetTextWriter::Separate() {
    if (m_lineStarted && std::fputc(' ', m_file) == EOF)
        m_failed = true;
    m_lineStarted = true;
}

void CNetTextWriter::Word(const char* word) {
    Separate();
    if (std::fputs(word, m_file) == EOF)
        m_failed = true;
}

void CNetTextWriter::Int(long long value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    *result.ptr = '\0';
    Word(text);
}

void CNetTextWriter::Double(double value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text - 1, value);
    *result.ptr = '\0';
    Word(text);
}

void CNetTextWriter::EndLine() {
    if (std::fputc('\n', m_file) == EOF)
        m_failed = true;
    m_lineStarted = false;
}

bool CNetTextWriter::Ok() const {
    return !m_failed && !std::ferror(m_file);
}

bool CNetTextReader::Token() {
    if (m_failed)
        return false;
    int c;
    do
        c = std::getc(m_file);
    while (IsSpace(c));
    std::size_t n = 0;
    while (c != EOF && !IsSpace(c)) {
        // Keeps one byte for the terminator, so at most 63 characters fit and a longer token fails
        // instead of being cut.
        if (n + 1 >= sizeof m_token) {
            m_failed = true;
            return false;
        }
        m_token[n++] = static_cast<char>(c);
        c = std::getc(m_file);
    }
    // The blank that ended the token belongs to the next read.
    if (c != EOF)
        std::ungetc(c, m_file);
    m_token[n] = '\0';
    // End of file before any token counts as failure, so reading past the last value is an error,
    // unlike EndLine, which accepts EOF as a line end.
    if (n == 0)
        m_failed = true;
    return !m_failed;
}

bool CNetTextReader::Word(const char* expected) {
    if (!Token())
        return false;
    if (std::strcmp(m_token, expected) != 0)
        m_failed = true;
    return !m_failed;
}

bool CNetTextReader::Int(long long& value) {
    if (!Token())
        return false;
    const char* end = m_token + std::strlen(m_token);
    const auto result = std::from_chars(m_token, end, value);
    // Partial parses fail too: for "12x" from_chars stops at x, so ptr differs from end.
    if (result.ec != std::errc() || result.ptr != end)
        m_failed = true;
    return !m_failed;
}

bool CNetTextReader::Double(double& value) {
    if (!Token())
        return false;
    const char* end = m_token + std::strlen(m_token);
    const auto result = std::from_chars(m_token, end, value);
    if (result.ec != std::errc() || result.ptr != end)
        m_failed = true;
    return !m_failed;
}

bool CNetTextReader::EndLine() {
    if (m_failed)
        return false;
    int c;
    do
        c = std::getc(m_file);
    while (IsBlank(c));
    if (c != '\n' && c != EOF) {
        std::ungetc(c, m_file);
        m_failed = true;
    }
    return !m_failed;
}
