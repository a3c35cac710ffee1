// The small table of people the tool's tests share: three records; Bob
// (record 2) is marked deleted and has a blank date; Jäger is stored in code
// page 437 (0x84); last updated 07/04/98.
#pragma once

#include <string>

#include "tests/engine/table/dbf_fixture.h"

namespace kelvane::testing {

inline std::string PeopleBytes() {
  Dbf3 t;
  t.fields = {{"NAME", 'C', 10}, {"BORN", 'D', 8}, {"OK", 'L', 1}, {"AMOUNT", 'N', 8, 2}};
  t.records = {
      Record({"Alice     ", "19980102", "T", "   12.50"}),
      Record({"Bob, \"B\"  ", "        ", "F", "   -3.00"}, true),
      Record({"J\x84ger     ", "20000229", "Y", "12345.67"}),
  };
  t.yy = 98, t.mm = 7, t.dd = 4;
  return t.Bytes();
}

}  // namespace kelvane::testing
