// One record of the log as the exports see it: the nine fields as UTF-8
// text without trailing blanks (the table holds code page 437).
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace kelvane::logbook {

struct LogEntry {
  std::string call, name, cat, qth, country, email, hpage, rem, pixname;
};

// The fields of the log in table order, by the names the table gives them,
// with the member of LogEntry that holds each.
struct LogField {
  const char* name;
  std::string LogEntry::*value;
};
inline constexpr std::array<LogField, 9> kLogFields = {{{"call", &LogEntry::call},
                                                        {"name", &LogEntry::name},
                                                        {"cat", &LogEntry::cat},
                                                        {"qth", &LogEntry::qth},
                                                        {"country", &LogEntry::country},
                                                        {"email", &LogEntry::email},
                                                        {"hpage", &LogEntry::hpage},
                                                        {"rem", &LogEntry::rem},
                                                        {"pixname", &LogEntry::pixname}}};

// Sets the member for a field name (any letter case) to `value` with its
// trailing blanks cut; unknown names are ignored.
void SetLogField(LogEntry& entry, std::string_view field_name, std::string value);

}  // namespace kelvane::logbook
