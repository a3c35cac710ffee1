// Sets the process's locale to one whose decimal point is a comma (German),
// as the window's toolkit does from the environment, and puts the previous
// one back when the object goes. When the machine has no such locale, one
// is generated with localedef into a directory of the object's own, found
// through LOCPATH.
#pragma once

#include <string>

#include "tests/support/temp_dir.h"

namespace kelvane::testing {

class CommaLocale {
 public:
  CommaLocale();
  ~CommaLocale();
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;

  // Whether the comma locale is in force (false only when none could be had).
  bool active() const { return active_; }

 private:
  TempDir dir_;
  std::string saved_;
  bool active_ = false;
};

}  // namespace kelvane::testing
