// Where ConsolePrintf's text goes: the console edit control's Puts, which
// takes text from any thread (the GUI thread appends it).
#pragma once

class CStdioEdit;

void QnConsolePuts(CStdioEdit* console, const char* text);
