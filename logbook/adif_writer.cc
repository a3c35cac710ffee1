/*
 * Builds the whole log as one string: a fixed header, then for each entry the non-empty members
 * named in a tag table, each passed through AdifField, which puts the byte count before the data.
 */
#include "logbook/adif_writer.h"

namespace kelvane::logbook {

std::string AdifField(const std::string& name, const std::string& data) {
  // The count is in bytes, not letters: "José" in UTF-8 gives <NAME:5>. A reader takes exactly
  // that many bytes, so a '<' or a line break inside the data needs no escaping.
  return "<" + name + ":" + std::to_string(data.size()) + ">" + data;
}

std::string AdifText(const std::vector<LogEntry>& entries, const std::string& created) {
  // The header starts with text that is not a field ('<' may not come
  // first, or readers take the file for one without header).
  std::string out = "Kelvane SSTV picture log\r\n";
  out += AdifField("ADIF_VER", "3.1.0") + "\r\n";
  out += AdifField("PROGRAMID", "Kelvane") + "\r\n";
  out += AdifField("PROGRAMVERSION", "1.0") + "\r\n";
  if (!created.empty()) out += AdifField("CREATED_TIMESTAMP", created) + "\r\n";
  out += "<EOH>\r\n";
  const struct {
    const char* tag;
    std::string LogEntry::*value;
  } fields[] = {{"CALL", &LogEntry::call},
                {"NAME", &LogEntry::name},
                {"QTH", &LogEntry::qth},
                {"COUNTRY", &LogEntry::country},
                {"EMAIL", &LogEntry::email},
                {"WEB", &LogEntry::hpage},
                {"COMMENT", &LogEntry::rem},
                {"APP_KELVANE_CATEGORY", &LogEntry::cat},
                {"APP_KELVANE_PICTURE", &LogEntry::pixname}};
  for (const LogEntry& e : entries) {
    std::string record;
    for (const auto& f : fields) {
      const std::string& data = e.*f.value;
      if (!data.empty()) record += AdifField(f.tag, data) + " ";
    }
    // MODE is written outside the loop, so an entry with every field empty still gives a record.
    record += AdifField("MODE", "SSTV") + " <EOR>\r\n";
    out += record;
  }
  return out;
}

}  // namespace kelvane::logbook
