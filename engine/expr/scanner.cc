/*
 * Turns the text of a dBASE expression into tokens, one per call of Next, and adds up on the way
 * how much text space the expression will need. Next chooses by the first character of a token and
 * hands over to Number, Literal or Name. A name is looked up first as a field of the current or
 * aliased work area and then as a keyword, so the result depends on the tables open during the
 * scan. Literal text goes into the CompiledExpr given to the constructor, while poolNeed,
 * lastWidth and decimalsSeen carry over from call to call.
 */
#include "engine/expr/scanner.h"

#include <cstring>
#include <new>
#include <string>

#include "engine/base/conversions.h"
#include "engine/base/errors.h"
#include "engine/table/work_area.h"

namespace kelvane::expr {
namespace {

// Names as views: a look-up compares lengths first and measures no name.
struct Keyword {
  // Must be in upper case, because Name builds its text from characters that Get has already
  // folded.
  std::string_view name;
  int token;
  // Bytes added to poolNeed for the function's result, with the terminating 0 counted: CHR takes 2
  // for one character, and 256 covers the longest text of 255. UPPER and TRIM change their operand
  // in place and add 0.
  uint16_t reserve;
};

// Every accepted spelling, abbreviations included; no other shortening.
constexpr Keyword kKeywords[] = {
    {"ABS", 257, 0},      {"ASC", 259, 0},       {"AT", 261, 0},         {"BOF", 262, 0},
    {"CDOW", 264, 15},    {"CHR", 266, 2},       {"CMON", 267, 15},      {"CMONT", 267, 15},
    {"CMONTH", 267, 15},  {"CTOD", 269, 0},      {"DATE", 270, 0},       {"DAY", 271, 0},
    {"DELE", 272, 0},     {"DELET", 272, 0},     {"DELETE", 272, 0},     {"DELETED", 272, 0},
    {"DOW", 274, 0},      {"DTOC", 275, 11},     {"DTOS", 277, 9},       {"EOF", 278, 0},
    {"FOUN", 282, 0},     {"FOUND", 282, 0},     {"IIF", 283, 256},      {"INT", 284, 0},
    {"LEFT", 288, 0},     {"LEN", 289, 0},       {"LOWE", 292, 0},       {"LOWER", 292, 0},
    {"LTRI", 293, 0},     {"LTRIM", 293, 0},     {"MAX", 294, 0},        {"MIN", 295, 0},
    {"MOD", 296, 0},      {"MONT", 297, 0},      {"MONTH", 297, 0},      {"RECC", 299, 0},
    {"RECCO", 299, 0},    {"RECCOU", 299, 0},    {"RECCOUN", 299, 0},    {"RECCOUNT", 299, 0},
    {"RECN", 300, 0},     {"RECNO", 300, 0},     {"REPL", 301, 256},     {"REPLI", 301, 256},
    {"REPLIC", 301, 256}, {"REPLICA", 301, 256}, {"REPLICAT", 301, 256}, {"REPLICATE", 301, 256},
    {"RIGH", 302, 0},     {"RIGHT", 302, 0},     {"ROUN", 303, 0},       {"ROUND", 303, 0},
    {"RTRI", 305, 0},     {"RTRIM", 305, 0},     {"SOUN", 308, 15},      {"SOUND", 308, 15},
    {"SOUNDE", 308, 15},  {"SOUNDEX", 308, 15},  {"SPAC", 310, 256},     {"SPACE", 310, 256},
    {"STR", 311, 256},    {"STUF", 312, 0},      {"STUFF", 312, 0},      {"SUBS", 313, 0},
    {"SUBST", 313, 0},    {"SUBSTR", 313, 0},    {"TRIM", 316, 0},       {"UPPE", 318, 0},
    {"UPPER", 318, 0},    {"VAL", 319, 0},       {"YEAR", 320, 0},       {".F.", 337, 0},
    {".T.", 338, 0},      {".NOT.", 339, 0},     {".OR.", 340, 0},       {".AND.", 341, 0},
};

struct FunctionFullName {
  int token;
  const char* name;
};
// One spelling per function token, so an abbreviation comes back in full: RECC scans as 299, and
// 299 gives RECCOUNT.
constexpr FunctionFullName kFullNames[] = {
    {257, "ABS"},     {259, "ASC"},      {261, "AT"},      {262, "BOF"},       {264, "CDOW"},
    {266, "CHR"},     {267, "CMONTH"},   {269, "CTOD"},    {270, "DATE"},      {271, "DAY"},
    {272, "DELETED"}, {274, "DOW"},      {275, "DTOC"},    {277, "DTOS"},      {278, "EOF"},
    {282, "FOUND"},   {283, "IIF"},      {284, "INT"},     {288, "LEFT"},      {289, "LEN"},
    {292, "LOWER"},   {293, "LTRIM"},    {294, "MAX"},     {295, "MIN"},       {296, "MOD"},
    {297, "MONTH"},   {299, "RECCOUNT"}, {300, "RECNO"},   {301, "REPLICATE"}, {302, "RIGHT"},
    {303, "ROUND"},   {305, "RTRIM"},    {308, "SOUNDEX"}, {310, "SPACE"},     {311, "STR"},
    {312, "STUFF"},   {313, "SUBSTR"},   {316, "TRIM"},    {318, "UPPER"},     {319, "VAL"},
    {320, "YEAR"},
};

constexpr size_t kMaxNameChars = 80;  // longer names and numbers are cut here
constexpr int kLastAliasArea = 32;    // aliases are looked up in areas 1..32

bool IsLetter(int c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(int c) {
  return c >= '0' && c <= '9';
}
int UpperAscii(int c) {
  return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

}  // namespace

// The match is exact and pool_reserve may be null; for an unknown name the reserve is set to 0.
int KeywordToken(std::string_view name, uint16_t* pool_reserve) {
  for (const Keyword& k : kKeywords) {
    if (name == k.name) {
      if (pool_reserve) *pool_reserve = k.reserve;
      return k.token;
    }
  }
  if (pool_reserve) *pool_reserve = 0;
  return tok::kUnknownName;
}

// Tokens without an entry, such as 339 for .NOT., give an empty text, so the result is never null.
const char* FunctionName(int token) {
  for (const FunctionFullName& f : kFullNames) {
    if (f.token == token) return f.name;
  }
  return "";
}

// Copies at most 255 characters, which leaves room for the 0 that GetRaw takes as the end. `store`
// is held by reference and must outlive the scanner.
Scanner::Scanner(std::string_view text, CompiledExpr& store) : store_(store) {
  size_t n = text.size() < 255 ? text.size() : 255;
  std::memcpy(buf_, text.data(), n);
  buf_[n] = 0;
}

// The position moves on even at the end of the text, so that one Back undoes one read there as
// well. Without this, backing up after the end would deliver the last character twice.
int Scanner::GetRaw() {
  if (pos_ >= 256 || buf_[pos_] == 0) {
    ++pos_;
    return -1;
  }
  return static_cast<unsigned char>(buf_[pos_++]);
}

int Scanner::Get() {
  int c = GetRaw();
  return c < 0 ? c : UpperAscii(c);
}

Token Scanner::Next() {
  int c;
  do {
    c = Get();
  } while (c == ' ' || c == '\t');
  if (c < 0) return Token{};
  if (IsDigit(c)) return Number(c);
  if (c == '\'' || c == '"') return Literal(c);
  // A dot starts a name, which is how .T. and .AND. reach the keyword table.
  if (IsLetter(c) || c == '.' || c == '_') return Name(c);

  Token t;
  int next;
  switch (c) {
    case '=':
      next = Get();
      if (next == '=') {
        t.kind = tok::kExact;
        return t;
      }
      break;
    case '*':
      next = Get();
      if (next == '*') {
        t.kind = '^';
        return t;
      }
      break;
    case '>':
      next = Get();
      if (next == '=') {
        t.kind = tok::kGreaterEq;
        return t;
      }
      break;
    case '<':
      next = Get();
      if (next == '>') {
        t.kind = tok::kNotEqual;
        return t;
      }
      if (next == '=') {
        t.kind = tok::kLessEq;
        return t;
      }
      break;
    case '#':
      t.kind = tok::kNotEqual;
      return t;
    case '$':
      t.kind = tok::kContains;
      return t;
    default:
      // Other characters, such as + or (, become tokens of their own character code; nothing is
      // rejected here.
      t.kind = c;
      return t;
  }
  Back();  // the peeked character did not complete a two-character operator
  t.kind = c;
  return t;
}

// Takes digits, dots and E, but no sign after the E: 1E-5 yields the number text 1E, then a minus,
// then 5. Characters past the limit are consumed but dropped, so they do not start another token.
Token Scanner::Number(int first) {
  std::string digits(1, static_cast<char>(first));
  for (;;) {
    int c = Get();
    if (IsDigit(c) || c == '.' || c == 'E') {
      if (digits.size() < kMaxNameChars) digits.push_back(static_cast<char>(c));
      continue;
    }
    Back();
    break;
  }
  lastWidth = 0;
  decimalsSeen = kDefaultDecimals;
  Token t;
  t.kind = tok::kNumLit;
  t.number = TextToNumber(digits);
  return t;
}

// Reads with GetRaw to keep the letter case. There is no escape for the closing quote, but the
// other kind of quote may stand inside.
Token Scanner::Literal(int quote) {
  std::string text;
  for (;;) {
    int c = GetRaw();
    if (c < 0) return Token{};  // no closing quote: end of input
    // The closing quote is counted too and pays for the terminating 0: 'abc' adds 4.
    ++poolNeed;
    if (c == quote) break;
    text.push_back(static_cast<char>(c));
  }
  lastWidth = 0;
  decimalsSeen = kDefaultDecimals;
  Token t;
  try {
    auto block = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(block.get(), text.data(), text.size());
    block[text.size()] = 0;
    // The token borrows the block and store_.literals owns it. Growth of the vector moves the
    // owning pointers, not the characters, so this address stays valid.
    t.text = block.get();
    store_.literals.push_back(std::move(block));
  } catch (const std::bad_alloc&) {
    out_of_memory_ = true;
    SetError(kErrNoMemory, " [AssignExpr()]");
    return Token{};
  }
  t.kind = tok::kCharLit;
  return t;
}

Token Scanner::Name(int first) {
  std::string name(1, static_cast<char>(first));
  auto keep = [&name](int c) {
    if (name.size() < kMaxNameChars) name.push_back(static_cast<char>(c));
  };
  int c;
  for (;;) {
    c = Get();
    if (IsLetter(c) || IsDigit(c) || c == '.' || c == '_') {
      keep(c);
      continue;
    }
    break;
  }
  // For CUST->NAME the length is 4 and the name becomes CUST.NAME, from which ResolveField takes
  // the field at index 5.
  size_t alias_len = 0;  // length of the alias part, 0 for a plain name
  if (c == '-') {
    int c2 = Get();
    if (c2 == '>') {
      alias_len = name.size();
      keep('.');
      for (;;) {
        c = Get();
        if (IsLetter(c) || IsDigit(c) || c == '_') {
          keep(c);
          continue;
        }
        break;
      }
      Back();
    } else {
      // Two characters were read, so both go back; in A-B the minus is then the next token.
      Back();
      Back();
    }
  } else {
    Back();
  }

  Token t;
  int field_kind = ResolveField(name, alias_len, t);
  if (field_kind != 0) {
    // Looks past blanks for a "(" and puts back just the character that ended the search. The
    // skipped blanks stay consumed, which does not matter because Next skips them anyway.
    do {
      c = Get();
    } while (c == ' ' || c == '\t');
    Back();
    if (c != '(') {
      t.kind = field_kind;
      return t;
    }
    // A field name directly before "(" is taken as a function name.
  }
  lastWidth = 0;
  decimalsSeen = kDefaultDecimals;
  uint16_t reserve = 0;
  // Clears the area and field numbers that ResolveField may have set before the name turned out
  // not to be used as a field.
  t = Token{};
  // A name with an alias is never a keyword, so CUST->DATE without such a field is unknown.
  t.kind = alias_len ? tok::kUnknownName : KeywordToken(name, &reserve);
  poolNeed += reserve;
  return t;
}

// Returns the field's token kind, or 0 when there is no open area, no such field or no supported
// type. On success it also updates lastWidth and, for some types, poolNeed and decimalsSeen.
int Scanner::ResolveField(std::string_view name, size_t alias_len, Token& t) {
  WorkArea* area = nullptr;
  std::string_view field_name = name;
  if (alias_len == 0) {
    area = CurrentWorkArea();
  } else {
    // Just the first 10 characters of the alias are compared; when two areas match, the lower
    // number wins.
    std::string_view alias = name.substr(0, alias_len < 10 ? alias_len : 10);
    for (int n = 1; n <= kLastAliasArea; ++n) {
      WorkArea* candidate = AreaAt(n);
      if (candidate && candidate->Alias == alias) {
        area = candidate;
        t.areaNo = static_cast<uint16_t>(n);
        break;
      }
    }
    // (The arrow may have been cut off a name of more than 80 characters.)
    field_name = alias_len + 1 <= name.size() ? name.substr(alias_len + 1) : std::string_view();
  }
  if (!area) return 0;
  const auto& fields = area->Dbf.Fields;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].Name != field_name) continue;
    const FieldEntry& f = fields[i];
    int kind;
    switch (f.Type) {
      case 'C':
        kind = 0;
        break;
      case 'N':
      case 'F':
        kind = 1;
        break;
      case 'L':
        kind = 2;
        break;
      case 'D':
        kind = 3;
        break;
      case 'M':
        kind = 4;
        break;
      default:
        return 0;
    }
    // Field numbers count from 1.
    t.fieldNo = static_cast<uint16_t>(i + 1);
    lastWidth = f.Len;
    // A character field 20 wide adds 21, for its text and the terminating 0.
    if (kind == 0) poolNeed += f.Len + 1;
    // The field's own decimals are taken while decimalsSeen is above 18. If an earlier field has
    // left 2 there, for example, the value returns to kDefaultDecimals instead.
    if (kind == 1) decimalsSeen = decimalsSeen > 18 ? f.Dec : kDefaultDecimals;
    // Relies on the token codes of both groups being consecutive in the order C, N, L, D, M: a
    // date field reached through an alias gives kAliasC + 3.
    return (alias_len ? tok::kAliasC : tok::kFieldC) + kind;
  }
  return 0;
}

}  // namespace kelvane::expr
