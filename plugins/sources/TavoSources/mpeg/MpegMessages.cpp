/*
 * Formats each printf-style message and passes it, with the caption "MpegError", "MpegWarning" or
 * none, to one process-wide hook held in an atomic pointer. The hook starts as the standard-error
 * writer, and installing null brings that writer back.
 */
#include "MpegMessages.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace mpeg {
namespace {

void StandardError(const char* caption, const char* text)
{
    // Captioned text gets the caption and a colon in front.
    if (caption)
        std::fprintf(stderr, "%s: %s", caption, text);
    else
        std::fputs(text, stderr);
}

std::atomic<MessageHook> g_hook{&StandardError};

void Send(const char* caption, const char* fmt, va_list ap)
{
    char text[1024];
    // Longer messages are cut to 1023 characters and still terminated.
    std::vsnprintf(text, sizeof text, fmt, ap);
    g_hook.load(std::memory_order_acquire)(caption, text);
}

}  // namespace

void SetMessageHook(MessageHook hook)
{
    g_hook.store(hook ? hook : &StandardError, std::memory_order_release);
}

void Error(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    Send("MpegError", fmt, ap);
    va_end(ap);
}

void Warning(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    Send("MpegWarning", fmt, ap);
    va_end(ap);
}

void Console(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    Send(nullptr, fmt, ap);
    va_end(ap);
}

}  // namespace mpeg
