// Moving data in and out of tables: COPY TO and APPEND FROM (DBF, SDF,
// DELIMITED and CSV files, cli/interchange_format.h), COPY MEMO and APPEND
// MEMO (the whole text of one memo and a file of any length).
//
// APPEND FROM checks every value before it stores a record: a row with a
// value that does not fit its field is reported with its line number and not
// stored, the other rows are; the command then fails, so that a batch run
// ends with an error. A FOR condition is asked of each new record before it
// is stored. Text files are UTF-8 (CSV, memo files; whatever the terminal
// speaks) or the table's bytes (SDF, DELIMITED).
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/expr_args.h"
#include "cli/interchange_format.h"
#include "cli/lock_wait.h"
#include "cli/progress.h"
#include "cli/record_write.h"
#include "cli/shell.h"
#include "cli/table_text.h"
#include "cli/text_args.h"
#include "cli/text_file.h"
#include "engine/base/code_page.h"
#include "engine/base/conversions.h"
#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/base/paths.h"
#include "engine/memo/memo_file.h"
#include "engine/memo/memo_reader.h"
#include "engine/table/dbf_file.h"
#include "engine/table/dbf_layout.h"
#include "engine/table/fields.h"
#include "engine/table/navigation.h"
#include "engine/table/record_image.h"
#include "engine/table/work_area.h"
#include "engine/table/work_areas.h"

namespace kelvane::cli {
namespace {

const char* DefaultExtensionOf(FileKind kind) {
  switch (kind) {
    case FileKind::kDbf:
      return "DBF";
    case FileKind::kCsv:
      return "CSV";
    default:
      return "TXT";
  }
}

// Memo texts in files end their lines with LF alone; in memos with CR LF.
std::string MemoLinesToFile(const std::string& memo) {
  std::string out;
  for (size_t i = 0; i < memo.size(); ++i) {
    if (memo[i] == '\r' && i + 1 < memo.size() && memo[i + 1] == '\n') continue;
    out += memo[i];
  }
  return out;
}
std::string FileLinesToMemo(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

// CSV and memo files are UTF-8 whatever the terminal speaks.
std::string FileText(std::string_view bytes) {
  return ToUtf8(bytes, CurrentCodePage());
}
bool FromFileText(std::string_view utf8, const std::string& op, std::string* bytes) {
  std::string bad;
  if (FromUtf8(utf8, CurrentCodePage(), *bytes, &bad)) return true;
  return Fail(kErrInvalidParameter, UnmappableMessage(bad, CurrentCodePage()) + " [" + op + "]");
}

int32_t MemoBlockOf(int k) {
  const uint8_t* p = FieldAddress(k);
  return p ? static_cast<int32_t>(dbf::Get32(p)) : 0;
}

// Switches to work area `area` for the length of a scope.
class InArea {
 public:
  explicit InArea(int area) : back_(Eng().CurrentArea) {
    Eng().CurrentArea = static_cast<uint8_t>(area);
  }
  ~InArea() { Eng().CurrentArea = back_; }

 private:
  uint8_t back_;
};

// Opens `path` in the first free work area and gives its number (0 with the
// error set); the current area stays current.
int OpenInFreeArea(const std::string& path, bool exclusive) {
  const uint8_t back = Eng().CurrentArea;
  if (!Select(0)) return 0;
  const int area = Eng().CurrentArea;
  const bool ok = USE(QuoteFileName(path) + (exclusive ? " EXCLUSIVE" : ""));
  Eng().CurrentArea = back;
  return ok ? area : 0;
}

void CloseAreaKeepingError(int area) {
  const uint16_t code = Eng().ErrCode;
  const std::string text = Eng().ErrText;
  {
    InArea in(area);
    CloseArea();
  }
  if (code != 0) {
    Eng().ErrCode = code;
    Eng().ErrText = text;
  }
}

// "FIELDS <name>, ..." (all fields when `text` is empty).
bool FieldList(std::string_view text, const std::string& op, std::vector<int>* fields) {
  fields->clear();
  if (text.empty()) {
    for (int k = 1; k <= FieldCount(); ++k) fields->push_back(k);
    return true;
  }
  std::string_view rest = text;
  if (!KeywordMatches(NextWord(rest), "FIELDS", 4) || rest.empty()) {
    return Fail(kErrInvalidParameter, "Unexpected text: " + std::string(text) + " [" + op + "]");
  }
  for (std::string_view name : SplitTrimmed(rest, ',')) {
    const int k = FieldNo(name);
    if (k == 0)
      return Fail(kErrInvalidParameter, "Field not found: " + std::string(name) + " [" + op + "]");
    fields->push_back(k);
  }
  return true;
}

struct CopyRequest {
  std::string path;
  FileFormat format;
  std::vector<int> fields;
  Compiled cond;
};

bool CopyToTable(Shell& shell, CopyRequest& r) {
  const std::string op = "COPY TO";
  const WorkArea& src = *CurrentWorkArea();
  std::vector<FieldEntry> defs;
  for (int k : r.fields) defs.push_back(src.Dbf.Fields[static_cast<size_t>(k - 1)]);
  if (FileExists(r.path))
    return Fail(kErrInvalidParameter, "File already exists: " + r.path + " [" + op + "]");
  if (!CreateDbf(r.path, defs)) return false;
  const int from = Eng().CurrentArea;
  const int to = OpenInFreeArea(r.path, true);
  if (to == 0) return false;
  int64_t copied = 0;
  Progress progress(shell, "Copying", RecCount());
  const bool ok = ForRecords(true, r.cond, [&] {
    std::string record(1, static_cast<char>(src.Dbf.RecBuf[0]));
    std::vector<int32_t> blocks;
    for (int k : r.fields) {
      const FieldEntry& f = src.Dbf.Fields[static_cast<size_t>(k - 1)];
      record.append(reinterpret_cast<const char*>(src.Dbf.RecBuf.data()) + f.Offset, f.Len);
      blocks.push_back(f.Type == 'M' ? MemoBlockOf(k) : 0);
    }
    InArea in(to);
    const WorkArea& dst = *CurrentWorkArea();
    for (size_t i = 0; i < defs.size(); ++i) {
      if (defs[i].Type != 'M') continue;
      const int32_t block = blocks[i] == 0 ? 0 : CopyMemo(from, blocks[i]);
      if (Eng().ErrCode != 0) return false;
      const FieldEntry& f = dst.Dbf.Fields[i];
      record.replace(f.Offset, f.Len, MemoFieldText(block, f.Len));
    }
    if (!AppendRecordBytes(record)) return false;
    progress.Step(++copied);
    return true;
  });
  CloseAreaKeepingError(to);
  if (!ok || Eng().ErrCode != 0) return false;
  shell.status() << copied << " records copied\n";
  return true;
}

bool CopyToText(Shell& shell, CopyRequest& r) {
  const std::string op = "COPY TO";
  const bool csv = r.format.kind == FileKind::kCsv;
  std::vector<FieldEntry> fields;
  for (int k : r.fields)
    fields.push_back(CurrentWorkArea()->Dbf.Fields[static_cast<size_t>(k - 1)]);
  NewTextFile out;
  if (!out.Open(r.path, op)) return false;
  if (csv) {
    std::vector<std::string> names;
    for (const FieldEntry& f : fields) names.push_back(FileText(f.Name));
    out.Write(RecordLineOf(r.format, std::vector<FieldEntry>(fields.size(), FieldEntry{}), names) +
              "\r\n");
  }
  int64_t copied = 0;
  Progress progress(shell, "Copying", RecCount());
  std::vector<std::string> values;
  const bool ok = ForRecords(true, r.cond, [&] {
    values.clear();
    for (int k : r.fields) {
      std::string v;
      if (!FieldValue(k, csv, &v)) return false;
      values.push_back(csv ? FileText(v) : v);
    }
    progress.Step(++copied);
    return out.Write(RecordLineOf(r.format, fields, values) + "\r\n");
  });
  if (!ok || !out.Close()) {
    out.Discard();
    return false;
  }
  shell.status() << copied << " records copied\n";
  return true;
}

// COPY TO <file> [FIELDS <list>] [FOR <condition>] [SDF | DELIMITED [WITH <c>] | TYPE <kind>]
bool CopyTo(Shell& shell, std::string_view args) {
  const std::string op = "COPY TO";
  if (NoDatabaseInUse(op)) return false;
  std::string_view rest = args;
  std::string file = TakeFileName(rest);
  if (file.empty()) return Fail(kErrInvalidParameter, "Missing file name [" + op + "]");
  CopyRequest r;
  if (!TakeFormat(rest, &r.format, op)) return false;
  std::string_view cond_text = TakeFor(rest);
  if (!FieldList(Trimmed(rest, kBlankOrTab), op, &r.fields)) return false;
  if (!cond_text.empty() && !CompileCondition(cond_text, &r.cond, op.c_str())) return false;
  r.path = ExpandPath(DefaultExtension(file, DefaultExtensionOf(r.format.kind)));
  return r.format.kind == FileKind::kDbf ? CopyToTable(shell, r) : CopyToText(shell, r);
}

// One row for the current table: its values by field (nullptr: not given).
struct IncomingRow {
  std::string where;  // "line 12", "record 3"
  std::vector<const std::string*> values;
};

// Stores the rows that fit; reports the others. The current area is the
// target and holds the append lock.
class Appender {
 public:
  Appender(Shell& shell, const Compiled& cond) : shell_(shell), cond_(cond) {}

  // False when a fault (not a bad value) stopped the command.
  bool Add(const IncomingRow& row, bool utf8) {
    const WorkArea& a = *CurrentWorkArea();
    // A value that does not fit leaves its field blank until the condition
    // is asked; a row the condition leaves out is not reported.
    std::string record = " ", refusal;
    std::vector<std::pair<size_t, std::string>> memos;
    for (size_t i = 0; i < a.Dbf.Fields.size(); ++i) {
      const FieldEntry& f = a.Dbf.Fields[i];
      std::string value = row.values[i] ? *row.values[i] : std::string();
      std::string stored, why;
      if (utf8 && !value.empty() && !FromFileText(std::string(value), "APPEND FROM", &value)) {
        why = TakeErrText();
        Eng().ErrCode = 0;
        value.clear();
      }
      if (f.Type == 'M') {
        if (!RTrim(value).empty()) memos.emplace_back(i, value);
        stored = MemoFieldText(0, f.Len);
      } else if (!StoredFromValue(f, value, &stored, &why) || !why.empty()) {
        StoredFromValue(f, "", &stored, &why);
      }
      if (refusal.empty()) refusal = why;
      record += stored;
    }
    if (cond_.get() && !Meets(record)) return Eng().ErrCode == 0;
    if (!refusal.empty()) return Refuse(row, refusal);
    for (const auto& [i, text] : memos) {
      const FieldEntry& f = a.Dbf.Fields[i];
      const int32_t block = WriteMemoText(text);
      if (Eng().ErrCode != 0) return false;
      record.replace(f.Offset, f.Len, MemoFieldText(block, f.Len));
    }
    if (!AppendRecordBytes(record)) return false;
    ++added_;
    return true;
  }

  // The status line, and the failure when rows were refused.
  bool Finish() {
    shell_.status() << added_ << " records added\n";
    if (refused_ == 0) return true;
    return Fail(kErrInvalidParameter, std::to_string(refused_) + " rows not stored [APPEND FROM]");
  }

  // Reports a row that is not stored; true (the command goes on).
  bool Refuse(const IncomingRow& row, const std::string& why) {
    Eng().ErrCode = 0;
    shell_.status() << row.where << ": " << why << " (not stored)\n";
    ++refused_;
    return true;
  }

 private:
  // The condition asked of the new record before it is stored (an empty
  // table reads its fields as blanks, so the count counts it for the test).
  bool Meets(const std::string& record) {
    WorkArea& a = *CurrentWorkArea();
    const std::vector<uint8_t> old = a.Dbf.RecBuf;
    const int32_t count = a.Dbf.RecordCount;
    a.Dbf.RecBuf.assign(record.begin(), record.end());
    if (a.Dbf.RecordCount == 0) a.Dbf.RecordCount = 1;
    const bool yes = cli::Meets(cond_);
    a.Dbf.RecordCount = count;
    a.Dbf.RecBuf = old;
    return yes;
  }

  Shell& shell_;
  const Compiled& cond_;
  int64_t added_ = 0, refused_ = 0;
};

bool AppendFromText(Shell& shell, const std::string& path, const FileFormat& format,
                    const Compiled& cond) {
  const std::string op = "APPEND FROM";
  std::string text;
  if (!ReadWholeFile(path, op, &text)) return false;
  const std::vector<FieldEntry>& fields = CurrentWorkArea()->Dbf.Fields;
  std::vector<std::string> header;
  const std::vector<FileRow> rows = SplitRows(format, fields, text, &header);
  // Which value of a row goes to each field.
  std::vector<int> column(fields.size(), -1);
  int next = 0;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (format.kind == FileKind::kCsv) {
      for (size_t j = 0; j < header.size(); ++j) {
        if (UpperAscii(Trimmed(header[j], kBlankOrTab)) == fields[i].Name)
          column[i] = static_cast<int>(j);
      }
    } else if (fields[i].Type != 'M') {
      column[i] = next++;
    }
  }
  const size_t width = format.kind == FileKind::kCsv ? header.size() : static_cast<size_t>(next);
  bool locked = false;
  if (!LockForAppend(op, &locked)) return false;
  Appender appender(shell, cond);
  Progress progress(shell, "Appending", static_cast<int64_t>(rows.size()));
  bool ok = true;
  int64_t done = 0;
  for (const FileRow& row : rows) {
    IncomingRow in{"line " + std::to_string(row.line), {}};
    for (int c : column)
      in.values.push_back(c >= 0 && static_cast<size_t>(c) < row.values.size() ? &row.values[c]
                                                                               : nullptr);
    ok = row.values.size() > width
             ? appender.Refuse(in, std::to_string(row.values.size()) + " values for " +
                                       std::to_string(width) + " columns")
             : appender.Add(in, format.kind == FileKind::kCsv);
    if (!ok) break;
    progress.Step(++done);
  }
  ReleaseAppend(locked);
  return ok && appender.Finish();
}

bool AppendFromTable(Shell& shell, const std::string& path, const Compiled& cond) {
  const std::string op = "APPEND FROM";
  const int to = Eng().CurrentArea;
  const int from = OpenInFreeArea(path, false);
  if (from == 0) return false;
  const std::vector<FieldEntry>& fields = CurrentWorkArea()->Dbf.Fields;
  std::vector<int> source(fields.size(), 0);
  int from_code_page;
  {
    InArea in(from);
    for (size_t i = 0; i < fields.size(); ++i) source[i] = FieldNo(fields[i].Name);
    from_code_page = CurrentCodePage();
  }
  // Texts of a table in another code page pass through UTF-8 into this
  // table's; a character this one cannot hold makes its row a bad row.
  const bool convert = from_code_page != CurrentCodePage();
  bool locked = false;
  if (!LockForAppend(op, &locked)) {
    CloseAreaKeepingError(from);
    return false;
  }
  Appender appender(shell, cond);
  Compiled all;
  std::vector<std::string> values(fields.size());
  bool ok;
  {
    InArea in(from);
    Progress progress(shell, "Appending", RecCount());
    int64_t done = 0;
    ok = ForRecords(true, all, [&] {
      IncomingRow row{"record " + std::to_string(RecNo()), {}};
      for (size_t i = 0; i < fields.size(); ++i) {
        if (source[i] == 0) {
          row.values.push_back(nullptr);
          continue;
        }
        if (!FieldValue(source[i], false, &values[i])) return false;
        if (convert) values[i] = ToUtf8(values[i], from_code_page);
        row.values.push_back(&values[i]);
      }
      InArea target(to);
      if (!appender.Add(row, convert)) return false;
      progress.Step(++done);
      return true;
    });
  }
  ReleaseAppend(locked);
  CloseAreaKeepingError(from);
  return ok && Eng().ErrCode == 0 && appender.Finish();
}

// APPEND FROM <file> [FOR <condition>] [SDF | DELIMITED [WITH <c>] | TYPE <kind>]
bool AppendFrom(Shell& shell, std::string_view args) {
  const std::string op = "APPEND FROM";
  if (NoDatabaseInUse(op) || !Writable(op)) return false;
  std::string_view rest = args;
  std::string file = TakeFileName(rest);
  if (file.empty()) return Fail(kErrInvalidParameter, "Missing file name [" + op + "]");
  FileFormat format;
  if (!TakeFormat(rest, &format, op)) return false;
  std::string_view cond_text = TakeFor(rest);
  if (!Trimmed(rest, kBlankOrTab).empty())
    return Fail(kErrInvalidParameter, "Unexpected text: " + std::string(rest) + " [" + op + "]");
  Compiled cond;
  if (!cond_text.empty() && !CompileCondition(cond_text, &cond, op.c_str())) return false;
  const std::string path = ExpandPath(DefaultExtension(file, DefaultExtensionOf(format.kind)));
  return format.kind == FileKind::kDbf ? AppendFromTable(shell, path, cond)
                                       : AppendFromText(shell, path, format, cond);
}

// The memo field named first in `rest` (taken off); 0 with the error set.
int MemoField(std::string_view& rest, const std::string& op) {
  std::string_view name = NextWord(rest);
  const int k = name.empty() ? 0 : FieldNo(name);
  if (k == 0)
    return Fail(kErrInvalidParameter,
                "Memo field not found: " + std::string(name) + " [" + op + "]"),
           0;
  if (FieldType(k) != 'M')
    return Fail(kErrInvalidParameter, "Not a memo field: " + std::string(name) + " [" + op + "]"),
           0;
  if (dEOF()) return Fail(kErrBeyondRange, "No current record: at end of file [" + op + "]"), 0;
  return k;
}

// APPEND MEMO <field> FROM <file> [OVERWRITE]: the file's text added to the
// end of the memo (OVERWRITE: in its place).
bool AppendMemo(Shell& shell, std::string_view args) {
  const std::string op = "APPEND MEMO";
  if (NoDatabaseInUse(op) || !Writable(op)) return false;
  std::string_view rest = args;
  const int k = MemoField(rest, op);
  if (k == 0) return false;
  if (!KeywordMatches(NextWord(rest), "FROM", 4))
    return Fail(kErrInvalidParameter, "Syntax: " + op + " <field> FROM <file> [" + op + "]");
  std::string file = TakeFileName(rest);
  rest = Trimmed(rest, kBlankOrTab);
  const bool overwrite = !rest.empty() && KeywordMatches(rest, "OVERWRITE", 4);
  if (!rest.empty() && !overwrite)
    return Fail(kErrInvalidParameter, "Unexpected text: " + std::string(rest) + " [" + op + "]");
  std::string text, bytes;
  if (!ReadWholeFile(ExpandPath(DefaultExtension(file, "TXT")), op, &text)) return false;
  if (!FromFileText(text, op, &bytes)) return false;
  bytes = FileLinesToMemo(bytes);
  if (!overwrite) {
    std::string old;
    if (!ReadMemoBytes(MemoBlockOf(k), &old)) return false;
    bytes = old + bytes;
  }
  const int32_t block = WriteMemoText(bytes);
  if (Eng().ErrCode != 0) return false;
  if (!RewriteFields({{k, MemoFieldText(block, static_cast<uint8_t>(FieldLen(k)))}}, op))
    return false;
  shell.status() << bytes.size() << " characters in " << Field(k) << "\n";
  return true;
}

// COPY MEMO <field> TO <file>: the whole memo of the current record.
bool CopyMemoTo(Shell&, std::string_view args) {
  const std::string op = "COPY MEMO";
  if (NoDatabaseInUse(op)) return false;
  std::string_view rest = args;
  const int k = MemoField(rest, op);
  if (k == 0) return false;
  if (!KeywordMatches(NextWord(rest), "TO", 2))
    return Fail(kErrInvalidParameter, "Syntax: " + op + " <field> TO <file> [" + op + "]");
  std::string file = TakeFileName(rest);
  if (!Trimmed(rest, kBlankOrTab).empty())
    return Fail(kErrInvalidParameter, "Unexpected text: " + std::string(rest) + " [" + op + "]");
  std::string memo;
  if (!ReadMemoBytes(MemoBlockOf(k), &memo)) return false;
  NewTextFile out;
  if (!out.Open(ExpandPath(DefaultExtension(file, "TXT")), op)) return false;
  if (!out.Write(FileText(MemoLinesToFile(memo))) || !out.Close()) {
    out.Discard();
    return false;
  }
  return true;
}

}  // namespace

CommandList InterchangeCommands() {
  return {
      {{"COPY", "TO"},
       4,
       CopyTo,
       "COPY TO <file> [FIELDS <list>] [FOR <condition>] [SDF | DELIMITED [WITH <c>] | TYPE CSV]",
       "write the visible records to a new table (with its memo file) or a text file"},
      {{"APPEND", "FROM"},
       4,
       AppendFrom,
       "APPEND FROM <file> [FOR <condition>] [SDF | DELIMITED [WITH <c>] | TYPE CSV]",
       "add the records of a table or text file; rows that do not fit are reported, not stored"},
      {{"APPEND", "MEMO"},
       4,
       AppendMemo,
       "APPEND MEMO <field> FROM <file> [OVERWRITE]",
       "add a text file to the current record's memo (OVERWRITE: replace it)"},
      {{"COPY", "MEMO"},
       4,
       CopyMemoTo,
       "COPY MEMO <field> TO <file>",
       "write the current record's whole memo to a new text file"},
  };
}

}  // namespace kelvane::cli
