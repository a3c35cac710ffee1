// Putting the command groups together, and finding the command of a line.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/command.h"
#include "cli/text_args.h"

namespace kelvane::cli {

// Each command is compared with every one already accepted, so a clash inside one group is caught
// as well as one between two groups. Keywords are compared whole, not under the abbreviation rule.
std::optional<CommandList> JoinCommandGroups(const std::vector<CommandList>& groups,
                                             std::string* duplicate) {
  CommandList list;
  for (const CommandList& group : groups) {
    for (const Command& c : group) {
      for (const Command& have : list) {
        if (have.keywords != c.keywords) continue;
        if (duplicate) {
          duplicate->clear();
          for (std::string_view k : c.keywords)
            *duplicate += (duplicate->empty() ? "" : " ") + std::string(k);
        }
        return std::nullopt;
      }
      list.push_back(c);
    }
  }
  return list;
}

const CommandList& AllCommands() {
  // Built on the first call and kept until the program ends, so the Command pointers that
  // FindCommand takes from this list stay valid.
  static const CommandList all = [] {
    std::string duplicate;
    std::optional<CommandList> list = JoinCommandGroups(
        {IndexCommands(), TableCommands(), NavigationCommands(), ExprCommands(), UpdateCommands(),
         InterchangeCommands(), DisplayCommands(), ShellCommands()},
        &duplicate);
    if (!list) {
      // A fault of the tool itself: one of the two would never run.
      std::fprintf(stderr, "kelvane-db: the command %s is defined twice\n", duplicate.c_str());
      std::abort();
    }
    return *list;
  }();
  return all;
}

// Only `word` is folded to upper case, so a keyword holding a small letter would never match.
bool KeywordMatches(std::string_view word, std::string_view keyword, int min_abbrev) {
  if (word.empty() || word.size() > keyword.size()) return false;
  // The smaller of the two lengths lets short keywords work: with min_abbrev 4, "GO" needs 2
  // letters and "DISPLAY" needs 4, so "DISP" passes and "DIS" fails.
  const size_t need = std::min(keyword.size(), static_cast<size_t>(std::max(min_abbrev, 1)));
  if (word.size() < need) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(word[i])) != static_cast<unsigned char>(keyword[i]))
      return false;
  }
  return true;
}

// The result points into `commands` and `line`, so both must outlive it.
std::optional<CommandMatch> FindCommand(const CommandList& commands, std::string_view line) {
  line = Trimmed(line, kBlankOrTab);
  // The line's first word is the same for every command: split it off once.
  std::string_view after_first = line;
  const std::string_view first = NextWord(after_first);
  std::optional<CommandMatch> best;
  size_t bestWords = 0;
  for (const Command& c : commands) {
    std::string_view rest = line;
    bool all = true;
    for (size_t k = 0; k < c.keywords.size(); ++k) {
      const std::string_view keyword = c.keywords[k];
      std::string_view word;
      if (k == 0 && keyword != "?") {
        if (!KeywordMatches(first, keyword, c.min_abbrev)) {
          all = false;
          break;
        }
        rest = after_first;
        continue;
      }
      if (keyword == "?") {
        // Looks at the character itself, not at a word, so "?name" leaves "name" as the arguments.
        if (rest.empty() || rest[0] != '?') {
          all = false;
          break;
        }
        word = rest.substr(0, 1);
        rest = Trimmed(rest.substr(1), kBlankOrTab);
        continue;
      }
      word = NextWord(rest);
      if (!KeywordMatches(word, keyword, c.min_abbrev)) {
        all = false;
        break;
      }
    }
    // Strictly more keywords are needed to replace a match, so on a tie the earlier command stays.
    // "DISP STRU" first matches DISPLAY with "STRU" as arguments, then DISPLAY STRUCTURE replaces
    // it with none.
    if (all && c.keywords.size() > bestWords) {
      best = CommandMatch{&c, Trimmed(rest, kBlankOrTab)};
      bestWords = c.keywords.size();
    }
  }
  return best;
}

}  // namespace kelvane::cli
