/*
 * Ranks the columns by want, then shows them from the front of that ranking until one does not
 * fit.
 */
#include "app/grid_columns.h"

#include <algorithm>

namespace kelvane::app {

std::vector<bool> ColumnsThatFit(const std::vector<int>& widths, const std::vector<int>& order,
                                 int always, int room) {
  const int count = static_cast<int>(widths.size());
  std::vector<int> wanted;
  for (int c : order)
    if (c >= 0 && c < count && std::find(wanted.begin(), wanted.end(), c) == wanted.end())
      wanted.push_back(c);
  for (int c = 0; c < count; ++c)
    if (std::find(wanted.begin(), wanted.end(), c) == wanted.end()) wanted.push_back(c);

  std::vector<bool> shown(widths.size(), false);
  int used = 0;
  // With widths 50, 80, 60, 40, order {2, 0}, `always` 1 and room 150, columns 2 and 0 use 110;
  // column 1 would make 190 and ends the loop, though column 3 would fit.
  for (int i = 0; i < static_cast<int>(wanted.size()); ++i) {
    int c = wanted[i];
    if (i >= always && used + widths[c] > room) break;
    shown[c] = true;
    used += widths[c];
  }
  return shown;
}

}  // namespace kelvane::app
