/*
 * Returns entry index of a five-entry table; any index outside 0 to 4 prints a warning to stderr
 * and yields 0.
 */
#include "QnVersion.h"

#include <cstdio>

int GQnGetVersion(int index)
{
    static const int versions[] = {594, 566, 692, 128, 303};
    if (index >= 0 && index < static_cast<int>(sizeof versions / sizeof versions[0]))
        return versions[index];
    std::fprintf(stderr, "GQnGetVersion() is going to return 0\n");
    return 0;
}
