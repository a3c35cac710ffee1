/*
 * Switches the whole process to a German locale, generating one if setlocale finds none, and
 * restores the saved locale at the end.
 */
#include "tests/support/comma_locale.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kelvane::testing {

CommaLocale::CommaLocale() {
  const char* had = std::setlocale(LC_ALL, nullptr);
  // Copied, because a later setlocale call may overwrite the returned string.
  saved_ = had ? had : "C";
  const char* name = "de_DE.UTF-8";
  if (!std::setlocale(LC_ALL, name)) {
    const std::string cmd = "localedef -i de_DE -f UTF-8 '" + dir_.File(name) + "' 2>/dev/null";
    if (std::system(cmd.c_str()) == 0) {
      ::setenv("LOCPATH", dir_.path().c_str(), 1);
      std::setlocale(LC_ALL, name);
    }
  }
  const std::lconv* lc = std::localeconv();
  // Judged by the decimal point actually in force, not by which call succeeded.
  active_ = lc && std::strcmp(lc->decimal_point, ",") == 0;
}

CommaLocale::~CommaLocale() {
  std::setlocale(LC_ALL, saved_.c_str());
  ::unsetenv("LOCPATH");
}

}  // namespace kelvane::testing
