/*
 * Formats printf-style text into a fixed buffer and sends it to a message box, a yes/no question
 * or the console edit control held in g_pQnConsole. PumpOneMessage lets a busy loop dispatch
 * pending window messages.
 */
#include "QnCoreUtil.h"

#include "QnConsoleSink.h"

#include <cstdarg>
#include <cstdio>

CStdioEdit* g_pQnConsole = NULL;

namespace {

// The system's texts fit 1024 bytes; a longer one is cut at 1023 characters
// instead of running past the buffer.
constexpr int kTextBufferSize = 1024;

int FormatText(char (&buffer)[kTextBufferSize], const char* format, va_list args)
{
    // A null format is formatted as empty text.
    const int wanted = std::vsnprintf(buffer, sizeof buffer, format ? format : "", args);
    // A formatting error gives empty text and a count of 0.
    if (wanted < 0) {
        buffer[0] = '\0';
        return 0;
    }
    // The count reports what the buffer holds: a 1500-character result returns 1023.
    return wanted < kTextBufferSize ? wanted : kTextBufferSize - 1;
}

} // namespace

void MessageBoxPrintf(const char* format, ...)
{
    char text[kTextBufferSize];
    va_list args;
    va_start(args, format);
    FormatText(text, format, args);
    va_end(args);
    AfxMessageBox(text, MB_OK);
}

int YesNoBoxPrintf(const char* format, ...)
{
    char text[kTextBufferSize];
    va_list args;
    va_start(args, format);
    FormatText(text, format, args);
    va_end(args);
    return AfxMessageBox(text, MB_YESNO | MB_ICONQUESTION);
}

int ConsolePrintf(const char* format, ...)
{
    CStdioEdit* console = g_pQnConsole;
    if (console == NULL)
        return 0;
    char text[kTextBufferSize];
    va_list args;
    va_start(args, format);
    const int count = FormatText(text, format, args);
    va_end(args);
    QnConsolePuts(console, text);
    return count;
}

void PumpOneMessage()
{
    MSG msg;
    // At most one message is handled, and the call returns at once when the queue is empty.
    if (PeekMessage(&msg, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}
