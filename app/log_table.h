// The LogTable: the main window's table component (TzDbf1) over the log
// vestra.dbf and its call-sign index call.ndx, with the stored settings the
// window gives it.
#pragma once

#include <memory>

#include "components/tz_dbf.h"

namespace kelvane::app {

// The nine fields of the log, as field-definition lines.
const std::vector<std::string>& LogFieldLines();
// The stored settings of the LogTable.
TzDbfSettings LogTableSettings();

std::unique_ptr<TTzDbf> MakeLogTable();
// Applies the stored settings and runs the loading step: creates
// vestra.dbf when missing (in the working directory), opens it with the
// alias TzDbf1 and opens or builds call.ndx.
void LoadLogTable(TTzDbf& table);

}  // namespace kelvane::app
