// The log as an ADIF 3.1 file (.adi) for logging programs: a header, then one
// record per entry with CALL, NAME, QTH, COUNTRY, EMAIL, WEB, COMMENT (the
// remarks), MODE SSTV and the application-defined fields
// APP_KELVANE_CATEGORY and APP_KELVANE_PICTURE, each written as
// <NAME:LENGTH>DATA with the length in bytes of the UTF-8 data. Empty fields
// are left out; records end with <EOR>.
#pragma once

#include <string>
#include <vector>

#include "logbook/log_entry.h"

namespace kelvane::logbook {

// `created` is the header's CREATED_TIMESTAMP, "YYYYMMDD HHMMSS" (UTC).
std::string AdifText(const std::vector<LogEntry>& entries, const std::string& created);

// One ADIF data specifier: "<NAME:LENGTH>DATA".
std::string AdifField(const std::string& name, const std::string& data);

}  // namespace kelvane::logbook
