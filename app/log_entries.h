// The log read as entries for the exports and the gallery: every record of
// a work area in its index order and under its filter, deleted records left
// out. The walk leaves the table where it was (position, unposted typing and
// error state), so the window can export while the user edits.
#pragma once

#include <cstdint>
#include <vector>

#include "logbook/log_entry.h"

namespace kelvane::app {

struct NumberedEntry {
  int32_t recno = 0;
  logbook::LogEntry entry;
};

std::vector<NumberedEntry> ReadNumberedEntries(int area);
std::vector<logbook::LogEntry> ReadLogEntries(int area);

// A part of the same walk, for readers that take the log a little at a time
// between the window's events. The table is left as it was after each part,
// so the user may move, type and post in between; the next part goes on
// after the last record visited, in the order the table has then.
struct EntrySlice {
  std::vector<NumberedEntry> entries;
  int32_t last = 0;  // the last record visited; 0 when none was
  bool end = false;  // the walk has no record after this part
};
// Visits at most `max_records` records (deleted ones count, and are left
// out) from the one after record `after`, or from the first when `after` is
// 0. When `after` is no longer in the walk (the filter changed, or it is
// hidden now) the walk ends there.
EntrySlice ReadEntrySlice(int area, int32_t after, int max_records);

}  // namespace kelvane::app
