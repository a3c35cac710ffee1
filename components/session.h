// TTzSession, the list of the program's table components, and the
// component layer's start-up.
#pragma once

#include <string>
#include <vector>

#include "components/component.h"
#include "components/regional.h"

namespace kelvane {

class TTzDbf;

class TTzSession : public TTzComponent {
 public:
  void Add(TTzDbf* table);
  void Remove(TTzDbf* table);
  // The first component other than `except` whose name agrees with `name`
  // in its first 10 characters, letter case ignored; nullptr when none.
  TTzDbf* FindByAlias(const std::string& name, const TTzDbf* except = nullptr) const;
  const std::vector<TTzDbf*>& Tables() const { return tables_; }

 private:
  std::vector<TTzDbf*> tables_;
};

// The one component list of the program.
TTzSession& Session();

// The texts of logical values (each up to 20 characters).
struct LogicalTexts {
  std::string Yes = "yes", No = "no", True = "true", False = "false";
};
const LogicalTexts& Logicals();

// The layer's start-up: loads the logical texts from the message table,
// takes the number separators from `settings` into the engine and sets the
// engine's date order (DateOrderFor). Run after the engine's start-up.
void InitComponentLayer(const RegionalSettings& settings = SystemRegionalSettings());

}  // namespace kelvane
