// Where ConsolePrintf's text goes: the console edit control's Puts. qnbase's
// CStdioEdit is not part of the build yet; this one function is the only
// place that has to change when it arrives.
#pragma once

class CStdioEdit;

void QnConsolePuts(CStdioEdit* console, const char* text);
