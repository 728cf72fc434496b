#include "QnConsoleSink.h"

// Without CStdioEdit in qnbase no console object can exist, so there is
// nowhere to append the text.
void QnConsolePuts(CStdioEdit*, const char*) {}
