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

}  // namespace kelvane::app
