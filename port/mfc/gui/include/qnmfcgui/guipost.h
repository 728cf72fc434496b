// QnPostToGuiThread: work for the GUI thread from any thread, for code that
// needs a window made or changed while its own thread must not wait for the
// GUI thread (such as a worker that controls other workers).
#pragma once

#include "qnmfc/afxdefs.h"

#include <functional>

// Runs fn on the GUI thread: at once when called there, otherwise queued
// behind the calls and messages already waiting for it, without waiting for
// fn to run (the GUI thread runs it the next time it pumps). Calls posted
// by one thread run in the order they were posted. Dropped when there is
// no GUI.
AFX_EXT_CLASS void QnPostToGuiThread(std::function<void()> fn);
