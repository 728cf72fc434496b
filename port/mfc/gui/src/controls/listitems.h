// Item lists shared by combo and list boxes: the shadow's strings, the
// sorted insertion point and the case-insensitive exact search. Private.
#pragma once

#include "ctlimpl.h"

#include <string>
#include <vector>

namespace qn::gui {

// Where a string goes in a sorted list (after equal ones, ASCII case
// folded as the original compares).
int SortedIndex(const std::vector<std::string>& items, const std::string& s);
// Whole-string match ignoring ASCII case after `startAfter` (-1: from the
// start), wrapping round; -1 when absent.
int FindExact(const std::vector<std::string>& items, int startAfter, const char* find);
// Splits '\n'-separated template items.
std::vector<std::string> SplitItems(const char* items);

} // namespace qn::gui
