// Which grid columns show at a width: the most wanted first, each only
// when it fits whole, the first that does not fit ending the list.
#include "app/grid_columns.h"

#include <gtest/gtest.h>

namespace kelvane::app {
namespace {

TEST(GridColumnsTest, ColumnsComeInTheirOrderAsTheyFitWhole) {
  // Five columns in table order; wanted: 0, 1 always, then 3, 2, 4.
  const std::vector<int> widths = {100, 150, 80, 120, 60};
  const std::vector<int> order = {0, 1, 3, 2, 4};
  const struct {
    int room;
    std::vector<bool> shown;
  } cases[] = {
      {0, {true, true, false, false, false}},    // the first two at any width
      {250, {true, true, false, false, false}},  // no room for column 3
      {369, {true, true, false, false, false}},  // one pixel short
      {370, {true, true, false, true, false}},   // 3 fits whole
      {449, {true, true, false, true, false}},   // 2 does not yet
      {450, {true, true, true, true, false}},    // 2 fits
      {510, {true, true, true, true, true}},     // all
      {5000, {true, true, true, true, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.room);
    EXPECT_EQ(ColumnsThatFit(widths, order, 2, c.room), c.shown);
  }
}

TEST(GridColumnsTest, AColumnThatDoesNotFitEndsTheListAndUnnamedOnesComeLast) {
  const std::vector<int> widths = {100, 300, 50, 40};
  // Column 1 does not fit in 200: column 2 would, but does not jump ahead.
  EXPECT_EQ(ColumnsThatFit(widths, {0, 1, 2}, 1, 200),
            (std::vector<bool>{true, false, false, false}));
  // Columns missing from the order (3) follow it; repeated and unknown
  // indexes are ignored.
  EXPECT_EQ(ColumnsThatFit(widths, {2, 2, 9, -1, 0, 1}, 0, 490),
            (std::vector<bool>{true, true, true, true}));
  EXPECT_EQ(ColumnsThatFit(widths, {2, 2, 9, -1, 0, 1}, 0, 489),
            (std::vector<bool>{true, true, true, false}));
  EXPECT_EQ(ColumnsThatFit(widths, {2, 0}, 0, 149), (std::vector<bool>{false, false, true, false}));
}

}  // namespace
}  // namespace kelvane::app
