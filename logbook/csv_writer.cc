/*
 * Writes the header row and the entry rows through the same Row template, so both follow the order
 * of kLogFields.
 */
#include "logbook/csv_writer.h"

namespace kelvane::logbook {
namespace {

std::string Quoted(const std::string& text) {
  // Text holding none of these characters goes out bare; say "hi" becomes "say ""hi""".
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

template <class Each>
std::string Row(Each&& each) {
  std::string row;
  for (const LogField& f : kLogFields) {
    // Testing the row alone would lose the comma after an empty first field; the address test
    // keeps it, so an empty call gives ",Ann".
    if (!row.empty() || &f != &kLogFields.front()) row += ',';
    row += Quoted(each(f));
  }
  return row + "\r\n";
}

}  // namespace

std::string CsvText(const std::vector<LogEntry>& entries) {
  std::string out = Row([](const LogField& f) { return std::string(f.name); });
  for (const LogEntry& e : entries) out += Row([&](const LogField& f) { return e.*f.value; });
  return out;
}

}  // namespace kelvane::logbook
