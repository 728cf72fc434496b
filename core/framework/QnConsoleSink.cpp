/*
 * Forwards console text to the edit control; console must not be null.
 */
#include "QnConsoleSink.h"

#include "qnbase.h"

void QnConsolePuts(CStdioEdit* console, const char* text)
{
    console->Puts(text);
}
