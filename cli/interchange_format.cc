/*
 * Converts between table records and the SDF, delimited and CSV text formats. TakeFormat reads the
 * format off the end of a command line, and the resulting FileFormat steers both directions. On
 * the way out, FieldValue gives the text of one field and RecordLineOf joins such texts into a
 * line. On the way in, SplitRows cuts file text into numbered rows of values, and StoredFromValue
 * checks a value and turns it into the bytes a field holds.
 */
#include "cli/interchange_format.h"

#include <cctype>

#include "cli/record_lines.h"
#include "cli/shell.h"
#include "cli/text_args.h"
#include "engine/base/conversions.h"
#include "engine/base/engine_state.h"
#include "engine/base/error_codes.h"
#include "engine/expr/dates.h"
#include "engine/memo/memo_reader.h"
#include "engine/table/dbf_layout.h"
#include "engine/table/fields.h"
#include "engine/table/work_area.h"

namespace kelvane::cli {
namespace {

bool IsNumericType(char type) {
  return type == 'N' || type == 'F';
}
// Memo fields take part only in CSV. RecordLineOf and SdfValues both ask here, which keeps the
// columns of written and read SDF lines in step.
bool LeftOut(const FileFormat& format, const FieldEntry& f) {
  return f.Type == 'M' && format.kind != FileKind::kCsv;
}

// The last word of `rest` (after a blank), upper-cased; empty when none.
std::string LastWord(std::string_view rest) {
  const size_t at = rest.find_last_of(" \t");
  return UpperAscii(rest.substr(at == std::string_view::npos ? 0 : at + 1));
}
void DropLastWord(std::string_view& rest) {
  const size_t at = rest.find_last_of(" \t");
  // Text of a single word becomes empty, since there is no blank to cut at.
  rest = Trimmed(rest.substr(0, at == std::string_view::npos ? 0 : at), kBlankOrTab);
}

// A number as dBASE writes one in a file: an optional sign, digits with an
// optional point, an optional exponent.
bool IsNumberText(std::string_view t) {
  size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  // Digits on both sides of the point are counted together, so "5." and ".5" pass while "." and
  // "-" do not.
  size_t digits = 0;
  while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t exp = 0;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++exp;
    // An exponent sign needs digits after it: "1e5" passes, "1e" and "1e+" do not.
    if (exp == 0) return false;
  }
  // The whole text must have been used up; "12abc" stops at position 2 and is refused.
  return i == t.size();
}

// YYYYMMDD of a date value, or empty when it is none.
std::string DateValue(std::string_view t) {
  auto all_digits = [](std::string_view s) {
    for (char c : s) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return !s.empty();
  };
  std::string ymd;
  // Two fixed shapes are recognized directly, "20240229" and "2024-02-29", and both give
  // "20240229". Anything else is left to TextToDate.
  if (t.size() == 8 && all_digits(t)) {
    ymd = std::string(t);
  } else if (t.size() == 10 && t[4] == '-' && t[7] == '-' && all_digits(t.substr(0, 4)) &&
             all_digits(t.substr(5, 2)) && all_digits(t.substr(8, 2))) {
    ymd = std::string(t.substr(0, 4)) + std::string(t.substr(5, 2)) + std::string(t.substr(8, 2));
  } else {
    const int32_t day = TextToDate(t);
    return day == 0 ? std::string() : DateToDbf(day);
  }
  // The right number of digits does not make a date, so ymd is returned only if DbfToDate finds a
  // nonzero day for it.
  return DbfToDate(ymd) == 0 ? std::string() : ymd;
}

// Splits one line at `sep` outside delimited texts; the delimiters are
// taken off. A text opens with the delimiter at the start of a value and
// closes with the delimiter before a separator or the line's end, so a
// delimiter inside the text stays (there is no escape in these files).
std::vector<std::string> SplitDelimited(std::string_view line, char sep, char delimiter) {
  // Starting with one value means that an empty line has one empty value and that each separator
  // adds another: "a,,b" gives three.
  std::vector<std::string> values(1);
  bool inside = false, at_start = true;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // With a blank as separator, delimiters have no special meaning and stay in the value,
    // matching RecordLineOf, which writes none there.
    if (sep != ' ' && c == delimiter && at_start) {
      inside = true;
    } else if (inside && c == delimiter && (i + 1 == line.size() || line[i + 1] == sep)) {
      // The closing delimiter is dropped like the opening one. In "Say "hi" now",5 the quotes
      // around hi are followed by neither a comma nor the line's end, so they stay, and the values
      // are Say "hi" now and 5.
      inside = false;
    } else if (c == sep && !inside) {
      values.emplace_back();
      at_start = true;
      continue;
    } else {
      values.back() += c;
    }
    // Not reached after a separator, because of the continue, so at_start is true only for the
    // first character of a value.
    at_start = false;
  }
  return values;
}

}  // namespace

bool TakeFormat(std::string_view& rest, FileFormat* format, const std::string& op) {
  *format = {};
  rest = Trimmed(rest, kBlankOrTab);
  std::string last = LastWord(rest);
  std::string_view before = rest;
  DropLastWord(before);
  const std::string word_before = LastWord(before);
  // The TYPE form has to be tested first. Otherwise "people TYPE SDF" would match the bare SDF
  // branch below and leave "people TYPE" as the rest.
  if (word_before == "TYPE") {
    if (last == "SDF")
      format->kind = FileKind::kSdf;
    else if (last == "DELIMITED")
      format->kind = FileKind::kDelimited;
    else if (last == "CSV")
      format->kind = FileKind::kCsv;
    else if (last != "DBF")
      return Fail(kErrInvalidParameter, "Unknown file type: " + last + " [" + op + "]");
    // before has already lost the format word; the next call removes TYPE too, so "people TYPE
    // CSV" leaves "people".
    rest = before;
    DropLastWord(rest);
    return true;
  }
  // SDF and DELIMITED are also accepted without TYPE. CSV is not, so a last word "csv" alone stays
  // in rest.
  if (last == "SDF") {
    format->kind = FileKind::kSdf;
    rest = before;
    return true;
  }
  if (last == "DELIMITED") {
    format->kind = FileKind::kDelimited;
    rest = before;
    return true;
  }
  // DELIMITED WITH <c> | DELIMITED WITH BLANK
  std::string_view two = before;
  DropLastWord(two);
  if (word_before == "WITH" && LastWord(two) == "DELIMITED") {
    format->kind = FileKind::kDelimited;
    // The character is taken from rest because last has been upper-cased, which would change a
    // letter used as the delimiter.
    const std::string_view raw = rest.substr(rest.find_last_of(" \t") + 1);
    if (last == "BLANK") {
      // BLANK sets the separator, not the delimiter, and a blank separator turns delimiting off
      // for both writing and reading.
      format->separator = ' ';
    } else if (raw.size() == 1) {
      format->delimiter = raw[0];
    } else {
      return Fail(kErrInvalidParameter, "DELIMITED WITH takes one character or BLANK [" + op + "]");
    }
    rest = two;
    DropLastWord(rest);
  }
  // Text without a format ends here as well, with rest merely trimmed and format at its defaults.
  return true;
}

// There must be a current work area, and k counts fields from 1; neither is checked before they
// are used.
bool FieldValue(int k, bool iso_dates, std::string* value) {
  const WorkArea& a = *CurrentWorkArea();
  const FieldEntry& f = a.Dbf.Fields[static_cast<size_t>(k - 1)];
  const std::string stored(reinterpret_cast<const char*>(a.Dbf.RecBuf.data()) + f.Offset, f.Len);
  switch (f.Type) {
    case 'M': {
      // Without a field address the reference passed on is 0, so a null pointer is not read.
      const uint8_t* p = FieldAddress(k);
      return ReadMemoBytes(p ? static_cast<int32_t>(dbf::Get32(p)) : 0, value);
    }
    case 'L': {
      // T, t, Y and y give "T"; F, f, N and n give "F"; a blank or any other byte gives an empty
      // value.
      const char c = stored.empty() ? ' ' : stored[0];
      *value = std::string_view("TtYy").find(c) != std::string_view::npos   ? "T"
               : std::string_view("FfNn").find(c) != std::string_view::npos ? "F"
                                                                            : "";
      return true;
    }
    // With iso_dates, "20240229" becomes "2024-02-29" and a blank or incomplete date becomes
    // empty. Without it the stored bytes are returned, blanks included.
    case 'D':
      *value = iso_dates && Trimmed(stored, kBlankOrTab).size() == 8
                   ? stored.substr(0, 4) + "-" + stored.substr(4, 2) + "-" + stored.substr(6, 2)
               : iso_dates ? std::string()
                           : stored;
      return true;
    // The padding of the field is kept; RecordLineOf trims it or relies on it, depending on the
    // format.
    default:
      *value = stored;
      return true;
  }
}

// fields and values run in parallel, so values needs an entry even for a field that is left out.
std::string RecordLineOf(const FileFormat& format, const std::vector<FieldEntry>& fields,
                         const std::vector<std::string>& values) {
  std::string line;
  bool first = true;
  for (size_t i = 0; i < fields.size(); ++i) {
    const FieldEntry& f = fields[i];
    if (LeftOut(format, f)) continue;
    std::string v = values[i];
    switch (format.kind) {
      case FileKind::kSdf:
        // SDF has no separators, only widths, so each value is padded or cut to exactly its
        // field's width. A line with one value too short would shift all the later columns.
        v.resize(f.Type == 'D' ? 8 : f.Len, ' ');
        line += v;
        continue;
      case FileKind::kCsv:
        // Numbers lose the blanks on both sides, other values only those on the right, so leading
        // blanks in a text survive.
        v = IsNumericType(f.Type) ? LTrim(RTrim(v)) : RTrim(v);
        line += (first ? "" : ",") + CsvField(v);
        break;
      default:
        if (!first) line += format.separator;
        // Only character fields are delimited, which gives lines such as "Smith",42. In
        // blank-separated files nothing is.
        if (f.Type == 'C' && format.separator != ' ') {
          line += format.delimiter + RTrim(v) + format.delimiter;
        } else {
          line += LTrim(RTrim(v));
        }
        break;
    }
    // Skipped fields do not get this far, so a left-out first field causes no leading separator.
    first = false;
  }
  return line;
}

namespace {

// Reads CSV rows (RFC 4180: quoted values may hold commas, doubled quotes
// and line ends), one character at a time.
class CsvReader {
 public:
  // The reader keeps only a view, so the text must outlive it.
  explicit CsvReader(std::string_view text) : text_(text) {}

  std::vector<FileRow> Rows() {
    // Quoted and Plain may move i_ one further when they consume a pair of characters.
    for (i_ = 0; i_ < text_.size(); ++i_) {
      if (quoted_) {
        Quoted(text_[i_]);
      } else {
        Plain(text_[i_]);
      }
    }
    // Stores a last row that has no line end after it.
    EndRow();
    // The rows are moved out, so a reader is good for one call.
    return std::move(rows_);
  }

 private:
  bool Next(char c) const { return i_ + 1 < text_.size() && text_[i_ + 1] == c; }

  void Quoted(char c) {
    // The doubled quote must be tested before the single one, or it would end the quoted part.
    // "a""b" yields a"b.
    if (c == '"' && Next('"')) {
      row_.values.back() += '"';
      ++i_;
    } else if (c == '"') {
      quoted_ = false;
    } else {
      // Line ends inside quotes are counted too, so the numbers of later rows still match the
      // lines of the file.
      if (c == '\n') ++line_;
      row_.values.back() += c;
    }
  }

  void Plain(char c) {
    if (c == '"') {
      // Setting any_ keeps a row that consists of just "", whose only value is empty.
      quoted_ = any_ = true;
    } else if (c == ',') {
      row_.values.emplace_back();
      any_ = true;
    } else if (c == '\r' || c == '\n') {
      // CR LF is consumed as one line end; otherwise the LF would count as a further line.
      if (c == '\r' && Next('\n')) ++i_;
      EndRow();
      row_ = FileRow{++line_, {std::string()}};
      any_ = false;
    } else {
      row_.values.back() += c;
      any_ = true;
    }
  }

  void EndRow() {
    // Blank lines are dropped, while a line with just a comma has any_ set and is kept as two
    // empty values.
    if (any_ || !row_.values.back().empty()) rows_.push_back(row_);
  }

  std::string_view text_;
  size_t i_ = 0;
  int line_ = 1;
  bool quoted_ = false, any_ = false;
  // A row starts with one empty value, so values.back() is valid from the first character on.
  FileRow row_{1, {std::string()}};
  std::vector<FileRow> rows_;
};

// The values of one SDF line: each field's width in turn.
std::vector<std::string> SdfValues(const FileFormat& format, const std::vector<FieldEntry>& fields,
                                   std::string_view l) {
  std::vector<std::string> values;
  size_t at = 0;
  for (const FieldEntry& f : fields) {
    if (LeftOut(format, f)) continue;
    const size_t w = f.Type == 'D' ? 8 : f.Len;
    // Fields beyond the end of a short line become empty; the test is needed because substr throws
    // for a start past the end. With widths 5 and 3, "Ann  12" gives "Ann  " and "12".
    values.emplace_back(at < l.size() ? l.substr(at, w) : std::string_view());
    at += w;
  }
  return values;
}

}  // namespace

std::vector<FileRow> SplitRows(const FileFormat& format, const std::vector<FieldEntry>& fields,
                               std::string_view text, std::vector<std::string>* header) {
  // CSV is read as a whole instead of by lines, since a quoted value may contain line ends.
  if (format.kind == FileKind::kCsv) {
    std::vector<FileRow> rows = CsvReader(text).Rows();
    // A null header leaves the first row among the data. For the other formats header is not
    // touched.
    if (header) {
      header->clear();
      if (!rows.empty()) {
        *header = rows.front().values;
        rows.erase(rows.begin());
      }
    }
    return rows;
  }
  std::vector<FileRow> rows;
  int line = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view l = text.substr(start, end - start);
    start = end + 1;
    // Counted before blank lines are skipped, so row numbers match the lines of the file.
    ++line;
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    // 0x1A is the DOS end-of-file character; it is ignored only when it stands alone on its line.
    if (l.empty() || l == "\x1A") continue;
    FileRow row{line, {}};
    if (format.kind == FileKind::kSdf) {
      row.values = SdfValues(format, fields, l);
    } else {
      row.values = SplitDelimited(l, format.separator, format.delimiter);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

bool StoredFromValue(const FieldEntry& f, std::string_view value, std::string* stored,
                     std::string* why) {
  const std::string trimmed(Trimmed(value, kBlankOrTab));
  const size_t len = f.Len;
  switch (f.Type) {
    case 'C': {
      // Trailing blanks do not count towards the length, but leading ones do and are stored.
      const std::string text = RTrim(std::string(value));
      if (text.size() > len) {
        *why = "the text of " + f.Name + " is longer than " + std::to_string(len) + " characters";
        return false;
      }
      *stored = text + std::string(len - text.size(), ' ');
      return true;
    }
    case 'N':
    case 'F': {
      // An empty value is stored as blanks, not as zero.
      if (trimmed.empty()) {
        *stored = std::string(len, ' ');
        return true;
      }
      if (!IsNumberText(trimmed)) {
        *why = f.Name + " is not a number: " + trimmed;
        return false;
      }
      std::string t = NumberToText(TextToNumber(trimmed), static_cast<int>(len), f.Dec);
      // The check is on the formatted text, so the field's decimals count towards its width as
      // well as the digits typed.
      if (t.size() > len) {
        *why = trimmed + " does not fit " + f.Name + " (" + std::to_string(len) + "," +
               std::to_string(f.Dec) + ")";
        return false;
      }
      *stored = t;
      return true;
    }
    case 'D': {
      if (trimmed.empty()) {
        *stored = std::string(len, ' ');
        return true;
      }
      *stored = DateValue(trimmed);
      // DateValue returns an empty text for a value that is no date, so stored is already empty
      // when this fails.
      if (stored->empty()) {
        *why = f.Name + " is not a date: " + trimmed;
        return false;
      }
      return true;
    }
    case 'L': {
      const std::string u = UpperAscii(trimmed);
      // Only these exact words count, in either case; "TRUE" is refused. An empty value is stored
      // as a blank, which FieldValue reads back as empty, distinct from false.
      if (u == "T" || u == "Y" || u == ".T.") {
        *stored = "T";
      } else if (u == "F" || u == "N" || u == ".F." || u.empty()) {
        *stored = u.empty() ? " " : "F";
      } else {
        *why = f.Name + " is not a logical (T or F): " + trimmed;
        return false;
      }
      return true;
    }
    // Other types, memo among them, ignore the value and are stored as blanks.
    default:
      *stored = std::string(len, ' ');
      return true;
  }
}

}  // namespace kelvane::cli
