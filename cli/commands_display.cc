// Showing a table's structure: DISPLAY STRUCTURE. (DISPLAY, LIST and ? are
// the expression commands, commands_expr.cc.)
#include <ostream>
#include <string>

#include "cli/command.h"
#include "cli/shell.h"
#include "cli/table_text.h"
#include "cli/text_args.h"
#include "engine/base/conversions.h"
#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/expr/dates.h"
#include "engine/table/fields.h"
#include "engine/table/navigation.h"
#include "engine/table/work_area.h"
#include "engine/table/work_areas.h"

namespace kelvane::cli {
namespace {

const char* TypeName(char type) {
  switch (type) {
    case 'C':
      return "Character";
    case 'N':
      return "Numeric";
    case 'F':
      return "Float";
    case 'D':
      return "Date";
    case 'L':
      return "Logical";
    case 'M':
      return "Memo";
    default:
      return "?";
  }
}

// The date of the last update in the header, as a day number (0 when the
// header holds no valid date). dBASE III: bytes 1..3 year-1900, month, day;
// dBASE II: bytes 3..5 month, day, year-1900.
int32_t LastUpdate(const TableDesc& d) {
  const auto& h = d.Header;
  if (d.Dbase2) return DateFromParts(1900 + h[5], h[3], h[4]);
  return DateFromParts(1900 + h[1], h[2], h[3]);
}

bool DisplayStructure(Shell& shell, std::string_view args) {
  if (!NoArgs(args, "DISPLAY STRUCTURE")) return false;
  if (NoDatabaseInUse("DISPLAY STRUCTURE")) return false;
  const int32_t count = RecCount();
  if (Eng().ErrCode != 0) return false;
  const TableDesc& d = CurrentWorkArea()->Dbf;
  std::ostream& out = shell.out();
  out << "Structure for database: " << DbfName() << '\n';
  out << "Number of data records: " << IntText(count, 7) << '\n';
  out << "Date of last update   : " << DisplayText(LastUpdate(d)) << '\n';
  out << "Field  Field Name  Type       Width    Dec\n";
  for (size_t i = 0; i < d.Fields.size(); ++i) {
    const FieldEntry& f = d.Fields[i];
    std::string line = IntText(static_cast<int32_t>(i + 1), 5) + "  " + PadRight(f.Name, 10) +
                       "  " + PadRight(TypeName(f.Type), 9) + IntText(f.Len, 7);
    if (f.Type == 'N' || f.Type == 'F') line += IntText(f.Dec, 7);
    out << Shown(line) << '\n';
  }
  out << "** Total **" << std::string(26, ' ') << IntText(d.RecLen, 5) << '\n';
  return true;
}

}  // namespace

CommandList DisplayCommands() {
  return {
      {{"DISPLAY", "STRUCTURE"},
       4,
       DisplayStructure,
       "DISPLAY STRUCTURE",
       "file, record count, date of last update and the fields"},
  };
}

}  // namespace kelvane::cli
