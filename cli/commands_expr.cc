// Commands with dBASE expressions: ? <expr list>, LIST and DISPLAY with an
// expression list and a FOR condition, COUNT, SET FILTER TO, REPLACE ...
// WITH <expr>, SEARCH and CONTINUE.
//
// Values are printed as dBASE prints them (cli/shown_values.h). A compile
// error shows the expression with a caret under the place where compiling
// stopped.
#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/expr_args.h"
#include "cli/record_lines.h"
#include "cli/record_write.h"
#include "cli/shell.h"
#include "cli/shown_values.h"
#include "cli/table_text.h"
#include "cli/text_args.h"
#include "engine/base/code_page.h"
#include "engine/base/conversions.h"
#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/expr/compiled_expr.h"
#include "engine/expr/dates.h"
#include "engine/expr/day_month_names.h"
#include "engine/expr/expr.h"
#include "engine/table/fields.h"
#include "engine/table/filter_search.h"
#include "engine/table/locks.h"
#include "engine/table/navigation.h"
#include "engine/table/record_image.h"
#include "engine/table/record_update.h"
#include "engine/table/work_area.h"
#include "engine/table/work_areas.h"

namespace kelvane::cli {
namespace {

constexpr size_t kMaxColumnWidth = 80;  // a wider value overruns its column

// The code page a value is shown from: the table's, except that the day and
// month names of CDOW and CMONTH are in the code page of their language
// (866 for the Russian ones), whatever the table holds.
int ValueCodePage(const CompiledExpr* e) {
  for (const SItem& item : e->sStack) {
    if (item.opcode == op::kCdow || item.opcode == op::kCmonth) {
      return NamesOfFormat(Eng().DateFormat).code_page;
    }
  }
  return CurrentCodePage();
}

// A UTF-8 text followed by blanks up to `width` characters.
std::string PadColumn(const std::string& utf8, size_t width) {
  const size_t length = Utf8Length(utf8);
  return length >= width ? utf8 : utf8 + std::string(width - length, ' ');
}

// One item of an expression list: a plain field name of the current area
// shows the field's text as DISPLAY does (dates and numbers in the country's
// format, logicals as .T./.F., memos as Memo/memo); anything else is an
// expression.
struct Item {
  int field = 0;
  Compiled expr;
  std::string text;
};

bool IsBareName(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) {
      return false;
    }
  }
  return true;
}

// `op` names the command in the messages; a bare word that is neither a
// field nor an expression is reported as `bare_message` + the word.
bool CompileList(std::string_view text, std::vector<Item>* out, const char* op,
                 const char* bare_message) {
  for (std::string_view part : SplitList(text)) {
    if (part.empty()) {
      return Fail(kErrInvalidParameter,
                  "Missing expression in the list: " + std::string(text) + " [" + op + "]");
    }
    Item item;
    item.text = std::string(part);
    if (IsBareName(part) && CurrentWorkArea()) item.field = FieldNo(part);
    if (item.field == 0 && !item.expr.Compile(part)) {
      if (IsBareName(part) && FunctionNameHint(part).empty()) {
        Eng().ErrCode = 0;
        if (!CurrentWorkArea()) {
          NoDatabaseInUse(op);  // a field name needs a table
          return false;
        }
        return Fail(kErrInvalidParameter,
                    std::string(bare_message) + std::string(part) + " [" + op + "]");
      }
      return false;
    }
    out->push_back(std::move(item));
  }
  return true;
}

// Evaluates the list for the current record: one text per item, in UTF-8
// for the terminal. `whole_memo`: a memo field gives its whole text (?).
bool Values(const std::vector<Item>& list, bool csv, bool whole_memo,
            std::vector<std::string>* out) {
  out->clear();
  for (const Item& item : list) {
    std::string t;
    if (item.field != 0) {
      if (!ShownFieldText(item.field, csv, whole_memo, &t)) return false;
    } else {
      Evaluate(item.expr.get());
      if (Eng().ErrCode != 0) return false;
      t = ShownValue(item.expr.get(), csv);
    }
    const CompiledExpr* e = item.expr.get();
    out->push_back(item.field != 0 ? Shown(t) : ForTerminal(ToUtf8(t, ValueCodePage(e))));
  }
  return true;
}

// The width a column of the item needs whatever the values; 0 when only
// the values tell (a text mixed from several parts).
size_t FixedWidth(const Item& item) {
  if (item.field != 0) {
    const char type = FieldType(item.field);
    if (type == 'M') return sizeof kMemoShown - 1;
    if (type == 'L') return kLogicalWidth;
    return static_cast<size_t>(FieldLen(item.field));
  }
  const CompiledExpr* e = item.expr.get();
  switch (e->resultType) {
    case 'L':
      return kLogicalWidth;
    case 'D':
      return DisplayText(0).size();
    case 'N':
      return static_cast<size_t>(ShapeOf(e).width);
    case 'C':
      return e->width;
    default:
      return 0;
  }
}

// Lines of LIST and DISPLAY with an expression list: a header of the
// expression texts, then the record number, the deletion mark and the
// values, in columns as wide as the longer of the text and the widest
// value (at most kMaxColumnWidth).
struct ExprColumns {
  const std::vector<Item>* list;
  std::vector<size_t> widths;
  bool csv;

  bool NeedsValues() const {
    for (const Item& item : *list) {
      if (FixedWidth(item) == 0) return true;
    }
    return false;
  }
  void Init() {
    for (const Item& item : *list)
      widths.push_back(std::max(FixedWidth(item), Utf8Length(item.text)));
  }
  // Widens the measured columns for the values of one record.
  void Measure(const std::vector<std::string>& values) {
    for (size_t i = 0; i < values.size(); ++i) {
      if (FixedWidth((*list)[i]) == 0) {
        widths[i] = std::max(widths[i], std::min(Utf8Length(values[i]), kMaxColumnWidth));
      }
    }
  }
  std::string Header() const {
    if (csv) {
      std::string line = "recno,deleted";
      for (const Item& item : *list) line += "," + CsvField(item.text);
      return line;
    }
    std::string line = "Record#";
    for (size_t i = 0; i < list->size(); ++i) {
      line += i == 0 ? "  " : " ";
      line += PadColumn((*list)[i].text, widths[i]);
    }
    return RTrim(line);
  }
  std::string Row(const std::vector<std::string>& values) const {
    const bool deleted = Deleted();
    if (csv) {
      std::string line = std::to_string(RecNo()) + (deleted ? ",T" : ",F");
      for (const std::string& v : values) line += "," + CsvField(v);
      return line;
    }
    std::string line = IntText(RecNo(), 7) + (deleted ? " *" : "  ");
    for (size_t i = 0; i < values.size(); ++i) {
      if (i > 0) line += " ";
      line += PadColumn(values[i], widths[i]);
    }
    return RTrim(line);
  }
};

bool PrintValues(Shell& shell, std::string_view args) {
  const bool csv = shell.options().csv;
  std::string line;
  if (!args.empty()) {
    std::vector<Item> list;
    if (!CompileList(args, &list, "?", "Field not found: ")) return false;
    std::vector<std::string> values;
    if (!Values(list, csv, true, &values)) return false;
    for (size_t i = 0; i < values.size(); ++i) {
      if (i > 0) line += csv ? "," : " ";
      line += csv ? CsvField(values[i]) : values[i];
    }
  }
  shell.out() << line << LineEnd(csv);
  return true;
}

// LIST (all visible records from the top) and DISPLAY (the current one).
bool ShowRecords(Shell& shell, std::string_view args, bool all, const char* op) {
  if (NoDatabaseInUse(op)) return false;
  std::string_view cond_text = TakeFor(args);
  Compiled cond;
  if (!cond_text.empty() && !CompileCondition(cond_text, &cond, op)) return false;
  std::vector<Item> list;
  if (!args.empty() && !CompileList(args, &list, op, "Unexpected text: ")) return false;
  const bool csv = shell.options().csv;
  RecordLayout layout;
  ExprColumns columns{&list, {}, csv};
  std::vector<std::string> values;
  if (list.empty()) {
    if (!CurrentLayout(&layout)) return false;
  } else {
    columns.Init();
    // Mixed texts: a first walk finds the widest value of each column.
    if (!csv && columns.NeedsValues() && !ForRecords(all, cond, [&] {
          if (!Values(list, csv, false, &values)) return false;
          columns.Measure(values);
          return true;
        })) {
      return false;
    }
  }
  shell.out() << (list.empty() ? HeaderLine(layout, csv) : columns.Header()) << LineEnd(csv);
  // The lines of a batch are written once its read lock is given back, so
  // that output which blocks (a full pipe) never holds other programs'
  // writers back.
  std::string pending;
  auto flush = [&] {
    shell.out() << pending;
    pending.clear();
  };
  const bool ok = ForRecords(
      all, cond,
      [&] {
        std::string line;
        if (list.empty()) {
          if (!RecordLine(layout, csv, &line)) return false;
        } else {
          if (!Values(list, csv, false, &values)) return false;
          line = columns.Row(values);
        }
        pending += line;
        pending += LineEnd(csv);
        return true;
      },
      flush);
  flush();
  return ok;
}

bool ListCmd(Shell& shell, std::string_view args) {
  return ShowRecords(shell, args, true, "LIST");
}
bool DisplayCmd(Shell& shell, std::string_view args) {
  return ShowRecords(shell, args, false, "DISPLAY");
}

bool CountCmd(Shell& shell, std::string_view args) {
  if (NoDatabaseInUse("COUNT")) return false;
  std::string_view cond_text = TakeFor(args);
  if (!args.empty())
    return Fail(kErrInvalidParameter, "Unexpected text: " + std::string(args) + " [COUNT]");
  Compiled cond;
  if (!cond_text.empty() && !CompileCondition(cond_text, &cond, "COUNT")) return false;
  int32_t n = 0;
  if (!ForRecords(true, cond, [&n] {
        ++n;
        return true;
      })) {
    return false;
  }
  shell.out() << n << '\n';
  return true;
}

bool SetFilterCmd(Shell&, std::string_view args) {
  if (NoDatabaseInUse("SET FILTER")) return false;
  if (!args.empty()) {
    // Check the condition first, so that the message can show the place.
    Compiled check;
    if (!CompileCondition(args, &check, "SET FILTER")) return false;
    Set_Filter_To(check.text());
    return Eng().ErrCode == 0;
  }
  Set_Filter_To(args);
  return Eng().ErrCode == 0;
}

// The stored bytes of `value` for field k; false with the error set when
// the value does not fit the field's type.
bool StoredValue(int k, const CompiledExpr* e, const std::string& text, std::string* out) {
  const char type = FieldType(k);
  const std::string name = Field(k);
  auto mismatch = [&] {
    return Fail(kErrInvalidParameter, "Type mismatch: " + name + " WITH " + text + " [REPLACE]");
  };
  switch (type) {
    case 'C':
      if (e->resultType != 'C') return mismatch();
      *out = StoredText(k, ResultText(e));
      return true;
    case 'N':
    case 'F':
      if (e->resultType != 'N') return mismatch();
      if (!std::isfinite(ResultNumber(e))) {
        return Fail(kErrInvalidParameter,
                    "Not a finite number for " + name + ": " + text + " [REPLACE]");
      }
      if (!StoredNumber(k, ResultNumber(e), out)) {
        return Fail(kErrInvalidParameter, "Value does not fit " + name + " (" +
                                              std::string(Trimmed(*out, kBlankOrTab)) +
                                              ") [REPLACE]");
      }
      return true;
    case 'D':
      if (e->resultType != 'D') return mismatch();
      *out = StoredDate(static_cast<int32_t>(ResultNumber(e)));
      return true;
    case 'L':
      if (e->resultType != 'L') return mismatch();
      *out = StoredLogical(*static_cast<const uint16_t*>(e->result) != 0);
      return true;
    case 'M':
      if (e->resultType != 'C') return mismatch();
      return StoredMemo(k, ResultText(e), "REPLACE", out);
    default:
      return mismatch();
  }
}

// REPLACE <field> WITH <expr> [, <field> WITH <expr>]...: the values are
// computed for the current record, then written in one Replace under the
// record lock (shared use), which is released again.
bool ReplaceCmd(Shell&, std::string_view args) {
  if (NoDatabaseInUse("REPLACE")) return false;
  std::vector<FieldBytes> assignments;
  for (std::string_view part : SplitList(args)) {
    std::string_view rest = part;
    std::string_view name = NextWord(rest);
    std::string_view with = NextWord(rest);
    if (name.empty() || UpperAscii(with) != "WITH" || Trimmed(rest, kBlankOrTab).empty()) {
      return Fail(kErrInvalidParameter,
                  "Expected <field> WITH <expression>: " + std::string(part) + " [REPLACE]");
    }
    const int k = FieldNo(name);
    if (k == 0)
      return Fail(kErrInvalidParameter, "Field not found: " + std::string(name) + " [REPLACE]");
    std::string_view value = Trimmed(rest, kBlankOrTab);
    Compiled e;
    bool ok = e.Compile(value);
    // A date field also takes a date written as text of the date format.
    if (FieldType(k) == 'D' && (!ok || e.get()->resultType != 'D')) {
      int32_t day = TextToDate(value);
      if (day != 0 || Trimmed(value, kBlankOrTab).empty()) {
        Eng().ErrCode = 0;
        assignments.push_back({k, StoredDate(day)});
        continue;
      }
    }
    if (!ok) return false;
    Evaluate(e.get());
    if (Eng().ErrCode != 0) return false;
    std::string stored;
    if (!StoredValue(k, e.get(), std::string(value), &stored)) return false;
    assignments.push_back({k, stored});
  }
  return RewriteFields(assignments, "REPLACE");
}

// The text of the last SEARCH, for CONTINUE.
std::string& LastSearch() {
  static std::string text;
  return text;
}

// Where SEARCH stopped, as a status line (standard output holds data only).
bool Report(Shell& shell, uint8_t field) {
  if (Eng().ErrCode != 0) return false;
  if (field == 0) {
    shell.status() << "Not found\n";
  } else {
    shell.status() << "Record = " << RecNo() << " (" << Field(field) << ")\n";
  }
  return true;
}

bool SearchCmd(Shell& shell, std::string_view args) {
  if (NoDatabaseInUse("SEARCH")) return false;
  std::string text(args);
  if (text.size() >= 2 && (text[0] == '"' || text[0] == '\'') && text.back() == text[0]) {
    text = text.substr(1, text.size() - 2);
  }
  if (Trimmed(text, kBlankOrTab).empty())
    return Fail(kErrInvalidParameter, "SEARCH needs a text [SEARCH]");
  if (!Typed(std::string(text), "SEARCH", &text)) return false;
  LastSearch() = text;
  uint8_t field = 0;
  Search(text, field, true);
  return Report(shell, field);
}

bool ContinueCmd(Shell& shell, std::string_view args) {
  if (!args.empty())
    return Fail(kErrInvalidParameter, "Unexpected text: " + std::string(args) + " [CONTINUE]");
  if (NoDatabaseInUse("CONTINUE")) return false;
  if (LastSearch().empty()) return Fail(kErrInvalidParameter, "No SEARCH to continue [CONTINUE]");
  uint8_t field = 0;
  Search(LastSearch(), field, false);
  return Report(shell, field);
}

}  // namespace

CommandList ExprCommands() {
  return {
      {{"?"},
       1,
       PrintValues,
       "? <field>|<expr>[, ...]",
       "field texts and values of expressions on one line"},
      {{"LIST"},
       4,
       ListCmd,
       "LIST [<expr list>] [FOR <condition>]",
       "every visible record from the top (or those meeting the condition)"},
      {{"DISPLAY"},
       4,
       DisplayCmd,
       "DISPLAY [<expr list>] [FOR <condition>]",
       "the current record, or values for it"},
      {{"COUNT"}, 4, CountCmd, "COUNT [FOR <condition>]", "the number of visible records"},
      {{"SET", "FILTER", "TO"},
       4,
       SetFilterCmd,
       "SET FILTER TO [<condition>]",
       "hide records failing the condition (none: remove the filter)"},
      {{"REPLACE"},
       4,
       ReplaceCmd,
       "REPLACE <field> WITH <expr>[, <field> WITH <expr>...]",
       "change fields of the current record"},
      {{"SEARCH"},
       4,
       SearchCmd,
       "SEARCH <text>",
       "the first record holding the text in one field, any case"},
      {{"CONTINUE"}, 4, ContinueCmd, "CONTINUE", "the next record holding the SEARCH text"},
  };
}

}  // namespace kelvane::cli
