// Test helpers: standard output captured into a file the test can read
// while threads are still writing, and condition polling.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Redirects file descriptor 1 for its lifetime. The pools flush every trace
// line, so Text() sees each line as soon as it was written.
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    std::string Text() const;
    std::vector<std::string> Lines() const;

private:
    int m_saved;
    std::string m_path;
};

// Polls `condition` until it holds or `timeoutMs` passes; returns its last value.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 10000);

// "[0x%08lx]" of the given thread id.
std::string TracePrefix(unsigned long threadId);

// Trace lines "[0x........] <text>" whose text equals `text`, as their ids.
std::vector<std::string> IdsOfLine(const std::vector<std::string>& lines, const std::string& text);
int CountLine(const std::vector<std::string>& lines, const std::string& text);
