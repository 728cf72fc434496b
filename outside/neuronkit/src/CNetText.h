// Plain-text tokens of the network stream, independent of the C locale.
#pragma once

#include <cstdio>

// Writes numbers separated by single blanks; doubles in their shortest form
// that reads back to the identical value.
class CNetTextWriter {
public:
    explicit CNetTextWriter(FILE* file) : m_file(file) {}

    void Word(const char* word);
    void Int(long long value);
    void Double(double value);
    void EndLine();
    // True when every write so far succeeded.
    bool Ok() const;

private:
    void Separate();

    FILE* m_file;
    bool m_lineStarted = false;
    bool m_failed = false;
};

// Reads blank-separated tokens; every call fails once one token was bad.
class CNetTextReader {
public:
    explicit CNetTextReader(FILE* file) : m_file(file) {}

    bool Word(const char* expected);
    bool Int(long long& value);
    bool Double(double& value);
    // Consumes the rest of the current line up to and including its
    // line break; false when anything but blanks stands there.
    bool EndLine();

private:
    bool Token();

    FILE* m_file;
    char m_token[64];
    bool m_failed = false;
};
