/*
 * Fills a LogEntry member chosen by its table field name through kLogFields.
 */
#include "logbook/log_entry.h"

#include "components/text_util.h"

namespace kelvane::logbook {

void SetLogField(LogEntry& entry, std::string_view field_name, std::string value) {
  while (!value.empty() && value.back() == ' ') value.pop_back();
  // The names in kLogFields are lower case, so only the caller's needs lowering.
  const std::string lower = AsciiLower(std::string(field_name));
  for (const LogField& f : kLogFields) {
    if (lower == f.name) {
      entry.*f.value = std::move(value);
      return;
    }
  }
}

}  // namespace kelvane::logbook
