// Tables and work areas: CREATE, SELECT, CLOSE ALL. (USE, which opens
// indexes too, is an index command, commands_index.cc.)
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/shell.h"
#include "cli/text_args.h"
#include "engine/base/conversions.h"
#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/base/paths.h"
#include "engine/table/dbf_file.h"
#include "engine/table/dbf_layout.h"
#include "engine/table/work_area.h"
#include "engine/table/work_areas.h"

namespace kelvane::cli {
namespace {

// The length ends up in the uint8_t FieldEntry::Len, whose largest value is 255. A higher limit
// here would let the cast in ParseField wrap.
constexpr int kMaxFieldLength = 255;

// Hands back the result of Fail, so a check can report its error and leave the function in one
// statement.
bool CreateError(const std::string& what) {
  return Fail(kErrInvalidParameter, what + " [CREATE]");
}

// "C", "N", "Char", "numeric", ...: a type letter or a beginning of its name.
char TypeOf(std::string_view word) {
  // The first letters all differ, so even a one-letter word matches one name at most and the order
  // of the list does not matter.
  static constexpr std::string_view kNames[] = {"CHARACTER", "NUMERIC", "FLOAT",
                                                "DATE",      "LOGICAL", "MEMO"};
  const std::string w = UpperAscii(word);
  for (std::string_view name : kNames) {
    // An empty word would be a prefix of every name, hence the size test. "num" becomes "NUM",
    // equals the first three letters of NUMERIC and gives 'N'; "CHARS" differs from "CHARA" and
    // ends at 0.
    if (!w.empty() && name.substr(0, w.size()) == w) return name[0];
  }
  return 0;
}

// One "<name> <type> [<len> [<dec>]]" of the field list.
bool ParseField(std::string_view def, FieldEntry* f) {
  std::string_view rest = def;
  // Each call takes a word off the front of rest, and the declarators are initialized from left to
  // right. "PRICE N 8 2" therefore fills name, type, len and dec in that order, and words that are
  // absent stay empty.
  std::string_view name = NextWord(rest), type = NextWord(rest), len = NextWord(rest),
                   dec = NextWord(rest);
  if (name.empty()) return CreateError("Missing field name in: (" + std::string(def) + ")");
  if (name.size() > dbf::kMaxFieldName)
    return CreateError("Field name longer than 10 characters: " + std::string(name));
  if (type.empty()) return CreateError("Missing field type: " + std::string(name));
  if (!rest.empty())
    return CreateError("Unexpected text in field " + std::string(name) + ": " + std::string(rest));
  f->Name = UpperName(name);
  f->Type = TypeOf(type);
  if (!f->Type)
    return CreateError("Invalid field type " + std::string(type) + " of " + std::string(name));
  // Only these types must state a length. For D, L and M it may be left out, and then Len goes to
  // CreateDbf as 0.
  const bool sized = f->Type == 'C' || f->Type == 'N' || f->Type == 'F';
  int32_t n = 0, d = 0;
  if (!len.empty() && (!ParseInt32(len, &n) || n < 1 || n > kMaxFieldLength))
    return CreateError("Invalid length " + std::string(len) + " of " + std::string(name));
  if (sized && len.empty()) return CreateError("Missing length of " + std::string(name));
  if (!dec.empty()) {
    if (f->Type != 'N' && f->Type != 'F')
      return CreateError("Decimals given for field " + std::string(name));
    // Decimals must stay below the length: with length 5, 4 is accepted and 5 is refused. n is a
    // real length here, because N and F without one have already failed above.
    if (!ParseInt32(dec, &d) || d < 0 || d >= n)
      return CreateError("Invalid decimals " + std::string(dec) + " of " + std::string(name));
  }
  // Neither cast loses anything: n is between 0 and 255, and d is 0 or less than n.
  f->Len = static_cast<uint8_t>(n);
  f->Dec = static_cast<uint8_t>(d);
  return true;
}

// The whole command is checked before CreateDbf is called, so a mistake in the last field
// definition creates no file.
bool Create(Shell&, std::string_view args) {
  // Without a "(" the position is npos and head becomes the whole text. A missing file name is
  // thus reported ahead of a missing field list.
  const size_t open = args.find('(');
  std::string_view head = args.substr(0, open);
  const std::string file = TakeFileName(head);
  if (file.empty()) return CreateError("Missing file name");
  if (!Trimmed(head, kBlankOrTab).empty())
    return CreateError("Unexpected text after the file name: " +
                       std::string(Trimmed(head, kBlankOrTab)));
  if (open == std::string_view::npos)
    return CreateError("Missing field list (<name> <type> [<len> [<dec>]], ...)");
  // Searching from the end pairs the first "(" with the last ")", so whatever follows is surplus
  // text. The comparison with open catches a ")" that stands only before the list, which would
  // make the length of the substr below wrap around.
  const size_t close = args.rfind(')');
  if (close == std::string_view::npos || close < open)
    return CreateError("Missing \")\" after the field list");
  if (!Trimmed(args.substr(close + 1), kBlankOrTab).empty())
    return CreateError("Unexpected text after the field list: " +
                       std::string(Trimmed(args.substr(close + 1), kBlankOrTab)));
  std::vector<FieldEntry> defs;
  for (std::string_view def : SplitTrimmed(args.substr(open + 1, close - open - 1), ',')) {
    FieldEntry f;
    if (!ParseField(def, &f)) return false;
    // Names were upper-cased by ParseField, so "Name" and "NAME" count as the same field.
    for (const FieldEntry& g : defs)
      if (g.Name == f.Name) return CreateError("Field name used twice: " + f.Name);
    defs.push_back(f);
  }
  // The engine replaces an existing file; the tool never destroys a table.
  const std::string path = DefaultExtension(file, "DBF");
  if (FileExists(path))
    return Fail(kErrInvalidParameter, "File already exists: " + path + " [CREATE]");
  return CreateDbf(path, defs);
}

bool SelectArea(Shell&, std::string_view args) {
  if (args.empty()) return Fail(kErrInvalidParameter, "Missing work area number or alias [SELECT]");
  int32_t n;
  // A number is tried first, so an alias that reads as a number cannot be selected by name. The
  // range of n is left to Select.
  if (ParseInt32(args, &n)) return Select(n);
  // Only the first ten characters are compared: "customers_2024" looks for the alias "CUSTOMERS_".
  const std::string alias = UpperName(args.substr(0, 10));
  // Areas are searched upwards from 1, so the lowest one wins if an alias occurs twice. Areas for
  // which AreaAt gives null are passed over.
  for (int i = 1; i <= kMaxUserAreas; ++i) {
    const WorkArea* a = AreaAt(i);
    if (a && a->Alias == alias) return Select(i);
  }
  return Fail(kErrInvalidParameter, "Alias not found: " + std::string(args) + " [SELECT]");
}

bool CloseAllAreas(Shell&, std::string_view args) {
  // Surplus text stops the command before any table is closed.
  if (!NoArgs(args, "CLOSE ALL")) return false;
  return CloseAll();
}

}  // namespace

CommandList TableCommands() {
  return {
      {{"CREATE"},
       4,
       Create,
       "CREATE <file> (<name> <type> [<len> [<dec>]], ...)",
       "make a new empty table (types C N F D L M); it is not opened"},
      {{"SELECT"},
       4,
       SelectArea,
       "SELECT <n> | SELECT <alias>",
       "make a work area current (0: the first free one)"},
      {{"CLOSE", "ALL"}, 4, CloseAllAreas, "CLOSE ALL", "close every table and select work area 1"},
  };
}

}  // namespace kelvane::cli
