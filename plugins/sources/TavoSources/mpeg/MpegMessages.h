// Where the decoder's user-visible messages go. The decoder builds without
// the GUI, so the plug-in installs a hook that shows message boxes; until
// then everything goes to standard error.
#pragma once

namespace mpeg {

// caption is "MpegError" or "MpegWarning" for a message box, or nullptr for
// a console line (bitstream diagnostics). text is the exact message.
// The hook may be called from any thread that runs a decoder; it must be
// thread-safe itself.
using MessageHook = void (*)(const char* caption, const char* text);

// Installs the hook for every decoder in the process (nullptr restores the
// standard-error default). Thread-safe.
void SetMessageHook(MessageHook hook);

// printf-style senders used inside the decoder; each formats into 1024 bytes.
void Error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void Warning(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void Console(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace mpeg
