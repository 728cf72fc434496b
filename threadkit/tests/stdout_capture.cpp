/*
 * Test helpers that point file descriptor 1 at a temporary file for a StdoutCapture's lifetime,
 * then restore it and replay the file's text to the real output. Text rereads the whole file on
 * each call and Lines keeps only newline-terminated lines, so a test can poll output while other
 * threads still write. WaitUntil polls a predicate. TracePrefix, IdsOfLine and CountLine build and
 * match trace lines made of "[0x", eight hex digits, "] " and a text.
 */
#include "stdout_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

StdoutCapture::StdoutCapture() {
    // mkstemp replaces the six X characters in place, so the buffer must be writable and m_path is
    // taken only after the call.
    char path[] = "/tmp/qn_threadkit_stdout_XXXXXX";
    // Flushed first so output buffered before the capture reaches the real stdout and not the
    // file.
    std::fflush(stdout);
    int fd = mkstemp(path);
    m_path = path;
    m_saved = dup(1);
    // Descriptor 1 now refers to the file, so fd is no longer needed and is closed.
    dup2(fd, 1);
    close(fd);
}

StdoutCapture::~StdoutCapture() {
    // Output still buffered must reach the file before descriptor 1 is switched back.
    std::fflush(stdout);
    dup2(m_saved, 1);
    close(m_saved);
    // Replayed, so the test's log keeps the trace and any failure message
    // written while the capture was on.
    const std::string text = Text();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    // Unlinked only after the replay, because Text reads the file by its path.
    unlink(m_path.c_str());
}

std::string StdoutCapture::Text() const {
    std::ifstream in(m_path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

std::vector<std::string> StdoutCapture::Lines() const {
    std::vector<std::string> lines;
    std::stringstream all(Text());
    std::string line;
    // Only complete lines count; a line being written has no newline yet.
    while (std::getline(all, line)) {
        // getline sets eof only when the last piece had no newline, so that piece is dropped; text
        // ending in a newline keeps every line.
        if (!all.eof())
            lines.push_back(line);
    }
    return lines;
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        // After the deadline the condition is checked once more, so a result that turned true
        // during the last 2 ms sleep still counts.
        if (std::chrono::steady_clock::now() > end)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::string TracePrefix(unsigned long threadId) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "[0x%08lx]", threadId);
    return buffer;
}

std::vector<std::string> IdsOfLine(const std::vector<std::string>& lines, const std::string& text) {
    std::vector<std::string> ids;
    for (const std::string& line : lines) {
        // The id is 12 characters ("[0x", eight hex digits, "]"), then a space, then the text;
        // text "x" needs a 14-character line, and substr(0, 12) returns the id.
        if (line.size() == 13 + text.size() && line.compare(0, 3, "[0x") == 0 &&
            line.compare(11, 2, "] ") == 0 && line.compare(13, std::string::npos, text) == 0)
            ids.push_back(line.substr(0, 12));
    }
    return ids;
}

int CountLine(const std::vector<std::string>& lines, const std::string& text) {
    return static_cast<int>(IdsOfLine(lines, text).size());
}
