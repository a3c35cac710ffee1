/*
 * Walks a table area through TableRowSource and turns its rows into log entries, either in bounded
 * slices that can be resumed or, through the same function with no practical limit, all at once.
 */
#include "app/log_entries.h"

#include <limits>

#include "app/table_row_source.h"

namespace kelvane::app {

// Resuming seeks the last visited record and steps past it, so nothing is read twice; if the seek
// fails, the slice is empty and marked as the end. With 256 records and slices of 128, the second
// slice does not yet know it was the last, and a third, empty one reports the end.
EntrySlice ReadEntrySlice(int area, int32_t after, int max_records) {
  TableRowSource rows([area] { return area; });
  EntrySlice slice;
  QStringList titles;
  for (int c = 0; c < rows.ColumnCount(); ++c) titles << rows.ColumnTitle(c);
  rows.BeginWalk();
  bool more = after == 0 ? rows.First() : rows.Seek(after) && rows.Next();
  for (int visited = 0; more && visited < max_records;) {
    // Deleted records count too, so the limit bounds the work done, not the entries returned.
    ++visited;
    slice.last = rows.RecNo();
    if (!rows.Deleted()) {
      NumberedEntry n;
      n.recno = slice.last;
      QStringList cells = rows.Cells();
      for (int c = 0; c < cells.size() && c < titles.size(); ++c)
        logbook::SetLogField(n.entry, titles[c].toStdString(), cells[c].toUtf8().toStdString());
      slice.entries.push_back(std::move(n));
    }
    // The record after a full part is left for the next one.
    if (visited < max_records) more = rows.Next();
  }
  rows.EndWalk();
  slice.end = !more;
  return slice;
}

std::vector<NumberedEntry> ReadNumberedEntries(int area) {
  return ReadEntrySlice(area, 0, std::numeric_limits<int>::max()).entries;
}

std::vector<logbook::LogEntry> ReadLogEntries(int area) {
  std::vector<logbook::LogEntry> out;
  for (NumberedEntry& n : ReadNumberedEntries(area)) out.push_back(std::move(n.entry));
  return out;
}

}  // namespace kelvane::app
