/*
 * Turns the current record into one line of text, as padded columns or as CSV. CurrentLayout works
 * out names, widths and types; HeaderLine and RecordLine both follow that layout, so it must come
 * from the table that is current when they run. In plain output the padding is counted in table
 * bytes, and Shown is applied to the finished line. Neither function adds the line end.
 */
#include "cli/record_lines.h"

#include <algorithm>

#include "cli/shown_values.h"
#include "cli/table_text.h"
#include "engine/base/conversions.h"
#include "engine/base/errors.h"
#include "engine/table/fields.h"
#include "engine/table/navigation.h"

namespace kelvane::cli {
namespace {

constexpr size_t kRecnoWidth = 7;
constexpr size_t kMemoTextWidth = sizeof kMemoShown - 1;

bool IsNumeric(char type) {
  return type == 'N' || type == 'F';
}

}  // namespace

bool CurrentLayout(RecordLayout* layout) {
  *layout = {};
  const int n = FieldCount();
  if (Eng().ErrCode != 0) return false;
  for (int k = 1; k <= n; ++k) {
    std::string name = Field(k);
    const char type = FieldType(k);
    // The name can be the wider part: a 5-character field named AMOUNT gets a width of 6.
    size_t width = type == 'M'   ? kMemoTextWidth
                   : type == 'L' ? kLogicalWidth
                                 : static_cast<size_t>(FieldLen(k));
    layout->widths.push_back(std::max(width, name.size()));
    layout->names.push_back(std::move(name));
    layout->types.push_back(type);
  }
  return Eng().ErrCode == 0;
}

std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string q = "\"";
  for (char c : text) {
    // A quote inside the text is doubled: a"b becomes "a""b".
    if (c == '"') q += '"';
    q += c;
  }
  return q + '"';
}

std::string HeaderLine(const RecordLayout& layout, bool csv) {
  std::string line;
  if (csv) {
    line = "recno,deleted";
    for (const std::string& n : layout.names) line += "," + CsvField(Shown(n));
    return line;
  }
  // These eight characters and the blank before the first name make nine, as wide as the number,
  // blank and deletion mark that open a record line.
  line = "Record# ";
  for (size_t i = 0; i < layout.names.size(); ++i) {
    line += ' ';
    line += PadRight(layout.names[i], static_cast<int>(layout.widths[i]));
  }
  return Shown(RTrim(line));
}

bool RecordLine(const RecordLayout& layout, bool csv, std::string* line) {
  const int32_t recno = RecNo();
  const bool deleted = Deleted();
  std::vector<std::string> texts;
  for (size_t i = 0; i < layout.names.size(); ++i) {
    std::string t;
    // Field numbers start at 1, the layout's vectors at 0. A failure here leaves *line as it was.
    if (!ShownFieldText(static_cast<int>(i + 1), csv, false, &t)) return false;
    texts.push_back(std::move(t));
  }
  if (Eng().ErrCode != 0) return false;
  if (csv) {
    *line = std::to_string(recno) + (deleted ? ",T" : ",F");
    for (size_t i = 0; i < texts.size(); ++i) {
      *line += "," + CsvField(Shown(texts[i]));
    }
    return true;
  }
  std::string s = IntText(recno, static_cast<int>(kRecnoWidth));
  s += ' ';
  s += deleted ? '*' : ' ';
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) s += ' ';
    std::string t = texts[i];
    const size_t w = layout.widths[i];
    if (t.size() < w) {
      // numbers stay right-aligned under a longer name
      t = IsNumeric(layout.types[i]) ? std::string(w - t.size(), ' ') + t
                                     : PadRight(t, static_cast<int>(w));
    }
    // A text longer than its column is added whole, which shifts the rest of the line instead of
    // losing characters.
    s += t;
  }
  *line = Shown(RTrim(s));
  return true;
}

}  // namespace kelvane::cli
