/*
 * Keeps the program's one list of table components and the texts of logical values, both as
 * function-local statics built on first use. TTzDbf adds itself in its constructor and removes
 * itself in its destructor, so the list holds plain pointers and owns nothing. InitComponentLayer
 * fills the texts and hands the number and date settings to the engine.
 */
#include "components/session.h"

#include <algorithm>

#include "components/component_errors.h"
#include "components/tz_dbf.h"
#include "engine/base/engine_state.h"

namespace kelvane {
namespace {

std::string First10Lower(const std::string& s) {
  std::string out = s.substr(0, 10);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

LogicalTexts& LogicalState() {
  static LogicalTexts texts;
  return texts;
}

}  // namespace

void TTzSession::Add(TTzDbf* table) {
  if (std::find(tables_.begin(), tables_.end(), table) == tables_.end()) tables_.push_back(table);
}

void TTzSession::Remove(TTzDbf* table) {
  tables_.erase(std::remove(tables_.begin(), tables_.end(), table), tables_.end());
}

// Both names are cut before they are compared: "CUSTOMERS_A" and "customers_b" both give
// "customers_" and so clash.
TTzDbf* TTzSession::FindByAlias(const std::string& name, const TTzDbf* except) const {
  std::string key = First10Lower(name);
  for (TTzDbf* t : tables_)
    if (t != except && First10Lower(t->Name()) == key) return t;
  return nullptr;
}

TTzSession& Session() {
  static TTzSession session;
  return session;
}

const LogicalTexts& Logicals() {
  return LogicalState();
}

void InitComponentLayer(const RegionalSettings& settings) {
  LogicalTexts& t = LogicalState();
  t.Yes = LoadMessage(57392).substr(0, 20);
  t.No = LoadMessage(57393).substr(0, 20);
  t.True = LoadMessage(57390).substr(0, 20);
  t.False = LoadMessage(57391).substr(0, 20);
  SetRegional(settings);
  Eng().ThousandsSeparator = settings.ThousandsSeparator;
  Eng().DecimalSeparator = settings.DecimalSeparator;
  Eng().DateFormat = static_cast<uint8_t>(DateOrderFor(settings));
}

}  // namespace kelvane
