/*
 * Holds the stored settings of the log's table and applies them to a table object that the caller
 * owns.
 */
#include "app/log_table.h"

namespace kelvane::app {

const std::vector<std::string>& LogFieldLines() {
  static const std::vector<std::string> lines = {
      "call, C, 10, 0",  "name, C, 25, 0",    "cat, C, 10, 0",
      "qth, C, 25, 0",   "country, C, 15, 0", "email, C, 35, 0",
      "hpage, C, 35, 0", "rem, C, 45, 0",     "pixname, C, 12, 0"};
  return lines;
}

TzDbfSettings LogTableSettings() {
  TzDbfSettings s;
  s.Name = "TzDbf1";
  // This name and the index's are relative, so the log's folder must be the working directory when
  // LoadLogTable runs.
  s.DbfFileName = "vestra.dbf";
  s.DbfFields = LogFieldLines();
  s.IndexList = {"1,call.ndx,CALL"};
  s.CreateIndex = ciNotFound;
  s.CreateIfNotFound = true;
  s.AutoFixRecCount = true;
  s.Exclusive = false;
  s.HideDeletedRecs = false;
  s.Active = true;
  return s;
}

std::unique_ptr<TTzDbf> MakeLogTable() {
  return std::make_unique<TTzDbf>();
}

void LoadLogTable(TTzDbf& table) {
  table.LoadSettings(LogTableSettings());
}

}  // namespace kelvane::app
