// The argument helpers of kelvane-db that the command tests reach only
// through whole command lines.
#include "cli/text_args.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvane::cli {
namespace {

// Marks every character of `text` that stands at the top level with '^'.
std::string TopLevelMarks(const std::string& text) {
  TopLevelScan scan;
  std::string marks;
  for (char c : text) marks += scan.AtTopLevel(c) ? '^' : '.';
  return marks;
}

TEST(TopLevelScanTest, QuotesAndParenthesesHideWhatTheyHold) {
  struct Case {
    std::string text, marks;
  } cases[] = {
      {"a,b", "^^^"},
      {"f(a,b),c",
       "^..."
       ".."
       "^^"},
      {"\"a,b\",c",
       "....."
       "^^"},
      {"'x\"y',z",
       "....."
       "^^"},  // the other quote mark is plain text inside
      {"\"it's\",x",
       "......"
       "^^"},  // likewise
      {"((a),b),c",
       "......."
       "^^"},  // nesting
      {"(\")\"),d",
       "....."
       "^^"},              // a parenthesis inside quotes does not count
      {"a)b,c", "^...."},  // after a stray close nothing is at the top level
  };
  for (const Case& c : cases) EXPECT_EQ(TopLevelMarks(c.text), c.marks) << c.text;
}

}  // namespace
}  // namespace kelvane::cli
