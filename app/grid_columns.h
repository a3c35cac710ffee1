// Which columns of the record grid show at a given width: the most wanted
// first, each further one only when it fits whole, so that a wider window
// adds columns in a fixed order and a narrower one takes them away again.
#pragma once

#include <vector>

namespace kelvane::app {

// `widths` are the columns' widths in table order; `order` lists column
// indexes from the most wanted on. The first `always` of `order` show at
// any width; each further one shows while it fits in `room` beside the
// columns shown before it, and the first that does not fit ends the list.
// Columns missing from `order` come after it, in table order. Returns one
// flag per column: true for shown.
std::vector<bool> ColumnsThatFit(const std::vector<int>& widths, const std::vector<int>& order,
                                 int always, int room);

}  // namespace kelvane::app
