/*
 * Walks the rows of a work area through a TableRowSource and turns each undeleted row into a
 * LogEntry.
 */
#include "app/log_entries.h"

#include "app/table_row_source.h"

namespace kelvane::app {

std::vector<NumberedEntry> ReadNumberedEntries(int area) {
  TableRowSource rows([area] { return area; });
  std::vector<NumberedEntry> out;
  QStringList titles;
  for (int c = 0; c < rows.ColumnCount(); ++c) titles << rows.ColumnTitle(c);
  rows.BeginWalk();
  for (bool more = rows.First(); more; more = rows.Next()) {
    if (rows.Deleted()) continue;
    NumberedEntry n;
    n.recno = rows.RecNo();
    QStringList cells = rows.Cells();
    // Cells and titles are paired by position, and the shorter list ends the loop. The title picks
    // the field, so the order of the columns does not matter.
    for (int c = 0; c < cells.size() && c < titles.size(); ++c)
      logbook::SetLogField(n.entry, titles[c].toStdString(), cells[c].toUtf8().toStdString());
    out.push_back(std::move(n));
  }
  rows.EndWalk();
  return out;
}

std::vector<logbook::LogEntry> ReadLogEntries(int area) {
  std::vector<logbook::LogEntry> out;
  for (NumberedEntry& n : ReadNumberedEntries(area)) out.push_back(std::move(n.entry));
  return out;
}

}  // namespace kelvane::app
