/*
 * Helpers on the plain string vectors of the list shadows: a sorted insertion point, a wrapping
 * exact search and the splitting of newline-separated template items. The comparisons use
 * strcasecmp.
 */
#include "listitems.h"

#include <cstring>
#include <strings.h>

namespace qn::gui {

int SortedIndex(const std::vector<std::string>& items, const std::string& s)
{
    int i = 0;
    // Linear scan past every item not greater than s: inserting "banana" into {"apple", "Banana"}
    // returns 2, after the equal one.
    while (i < static_cast<int>(items.size()) && ::strcasecmp(items[i].c_str(), s.c_str()) <= 0)
        ++i;
    return i;
}

int FindExact(const std::vector<std::string>& items, int startAfter, const char* find)
{
    const int n = static_cast<int>(items.size());
    if (!find || n == 0)
        return -1;
    const int start = (startAfter < 0 || startAfter >= n) ? 0 : startAfter + 1;
    for (int k = 0; k < n; ++k) {
        const int i = (start + k) % n;
        if (::strcasecmp(items[i].c_str(), find) == 0)
            return i;
    }
    return -1;
}

std::vector<std::string> SplitItems(const char* items)
{
    std::vector<std::string> out;
    if (!items || !*items)
        return out;
    const char* p = items;
    for (;;) {
        const char* e = std::strchr(p, '\n');
        if (!e) {
            out.emplace_back(p);
            break;
        }
        // A trailing newline yields a final empty item.
        out.emplace_back(p, e);
        p = e + 1;
    }
    return out;
}

} // namespace qn::gui
