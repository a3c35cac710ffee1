// The log as CSV for spreadsheets (RFC 4180): UTF-8, a header row with the
// field names, one row per entry, CR LF after every row. A field holding a
// comma, a quote, CR or LF is quoted, with its quotes doubled.
#pragma once

#include <string>
#include <vector>

#include "logbook/log_entry.h"

namespace kelvane::logbook {

std::string CsvText(const std::vector<LogEntry>& entries);

}  // namespace kelvane::logbook
