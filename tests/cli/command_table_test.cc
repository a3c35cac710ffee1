// The command table and the code page conversion of the tool, in process.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/record_lines.h"
#include "cli/shell.h"

namespace kelvane::cli {
namespace {

// Renders a match as keywords, a bar and the remaining text, so one comparison checks both which
// command won and what it gets as arguments: "go 12" gives "GO|12". A line that no command takes
// gives "-".
std::string Named(std::string_view line) {
  auto m = FindCommand(AllCommands(), line);
  if (!m) return "-";
  std::string s;
  for (std::string_view k : m->command->keywords) s += (s.empty() ? "" : " ") + std::string(k);
  return s + "|" + std::string(m->args);
}

TEST(CommandTableTest, TheLongestMatchingCommandWins) {
  struct Case {
    const char *line, *want;
  } cases[] = {
      {"DISPLAY STRUCTURE", "DISPLAY STRUCTURE|"},
      {"display", "DISPLAY|"},
      {"disp stru", "DISPLAY STRUCTURE|"},
      {"DISP STR", "DISPLAY|STR"},  // STR is too short for STRUCTURE: left as an argument
      {"GO TOP", "GO TOP|"},
      {"go 12", "GO|12"},
      {"GO  BOTTOM  ", "GO BOTTOM|"},
      {"?name,amount", "?|name,amount"},
      {"  ?  a , b ", "?|a , b"},
      {"USE people ALIAS p", "USE|people ALIAS p"},
      {"close all", "CLOSE ALL|"},
      {"close", "-"},
      {"CREATEX t", "-"},
      {"", "-"},
  };
  // Blanks around the words must not reach the arguments: "GO  BOTTOM  " leaves nothing after the
  // bar. "?" needs no space before its argument.
  for (const Case& c : cases) EXPECT_EQ(Named(c.line), c.want) << c.line;
}

TEST(CommandTableTest, AbbreviationRule) {
  // The last argument is the shortest abbreviation allowed. "DISX" is long enough at four letters
  // but fails because it is no prefix of the keyword.
  EXPECT_TRUE(KeywordMatches("disp", "DISPLAY", 4));
  EXPECT_FALSE(KeywordMatches("dis", "DISPLAY", 4));
  EXPECT_FALSE(KeywordMatches("DISPLAYS", "DISPLAY", 4));
  EXPECT_FALSE(KeywordMatches("DISX", "DISPLAY", 4));
  EXPECT_TRUE(KeywordMatches("go", "GO", 4));  // shorter keywords are written whole
  EXPECT_FALSE(KeywordMatches("g", "GO", 4));
  EXPECT_FALSE(KeywordMatches("", "GO", 4));
}

TEST(CommandTableTest, EveryCommandIsDistinctAndDocumented) {
  std::set<std::string> seen;
  for (const Command& c : AllCommands()) {
    std::string key;
    for (std::string_view k : c.keywords) {
      // The space after each keyword keeps the word boundaries in the key, so {"AB"} and {"A",
      // "B"} would count as different commands.
      key += std::string(k) + " ";
      for (char ch : k) EXPECT_FALSE(ch >= 'a' && ch <= 'z') << "keywords are upper case: " << k;
    }
    EXPECT_TRUE(seen.insert(key).second) << "two commands named " << key;
    EXPECT_NE(c.run, nullptr) << key;
    EXPECT_FALSE(c.usage.empty()) << key;
    EXPECT_FALSE(c.help.empty()) << key;
  }
}

bool Nothing(Shell&, std::string_view) {
  return true;
}

TEST(CommandTableTest, AKeywordSequenceDefinedTwiceIsRefused) {
  // LIST and LIST FOR share their first keyword but differ as whole sequences, so they may stand
  // in one table; only an equal sequence is a duplicate, within one group or across two.
  const Command list{{"LIST"}, 4, Nothing, "LIST", "x"};
  const Command list_for{{"LIST", "FOR"}, 4, Nothing, "LIST FOR", "x"};
  const Command query{{"?"}, 1, Nothing, "?", "x"};
  struct Case {
    std::vector<CommandList> groups;
    const char* duplicate;  // nullptr: accepted
  } cases[] = {
      {{{list, list_for}, {query}}, nullptr},
      {{{list}, {list_for, list}}, "LIST"},
      {{{query, list}, {query}}, "?"},
      {{{list_for, list_for}}, "LIST FOR"},
  };
  for (const Case& c : cases) {
    std::string duplicate;
    std::optional<CommandList> joined = JoinCommandGroups(c.groups, &duplicate);
    if (!c.duplicate) {
      ASSERT_TRUE(joined.has_value());
      // The count fits the one accepted case, two commands plus one. Another accepted case of a
      // different size would need its own expected count.
      EXPECT_EQ(joined->size(), 3u);
    } else {
      EXPECT_FALSE(joined.has_value()) << c.duplicate;
      EXPECT_EQ(duplicate, c.duplicate);
    }
  }
  // The tool's own table is built without a refusal (it would stop the tool).
  EXPECT_FALSE(AllCommands().empty());
}

TEST(RecordLinesTest, CsvFieldQuoting) {
  // Quotes are added only for a comma, a quote or a line break, and inner quotes are doubled. An
  // empty text stays empty, without quotes.
  EXPECT_EQ(CsvField("plain"), "plain");
  EXPECT_EQ(CsvField("a,b"), "\"a,b\"");
  EXPECT_EQ(CsvField("say \"hi\""), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(CsvField("two\nlines"), "\"two\nlines\"");
  EXPECT_EQ(CsvField(""), "");
}

}  // namespace
}  // namespace kelvane::cli
