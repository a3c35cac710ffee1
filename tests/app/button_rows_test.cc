// Buttons in even rows: as few rows as the width allows, their lengths
// one apart at most, so no button stands alone under full rows.
#include "app/button_rows.h"

#include <gtest/gtest.h>

namespace kelvane::app {
namespace {

TEST(ButtonRowsTest, RowsAreAsFewAsTheRoomAllowsAndEven) {
  const struct {
    int count, fit;
    std::vector<int> rows;
  } cases[] = {
      {17, 8, {6, 6, 5}},  // not 8, 8 and a lone one
      {17, 9, {9, 8}},     // two rows once nine fit
      {17, 17, {17}},      // one row
      {17, 40, {17}},
      {17, 6, {6, 6, 5}},        // the narrowest panel of the window
      {17, 4, {4, 4, 3, 3, 3}},  // five rows: none of one
      {16, 8, {8, 8}},           // full rows stay full
      {3, 2, {2, 1}},            // two rows of at most two: one is left over
      {1, 8, {1}},
      {0, 8, {}},
      {5, 0, {1, 1, 1, 1, 1}},  // no room: one to a row
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.count << " in rows of " << c.fit);
    EXPECT_EQ(ButtonRowLengths(c.count, c.fit), c.rows);
  }
}

}  // namespace
}  // namespace kelvane::app
