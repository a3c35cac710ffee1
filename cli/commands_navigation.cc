// Moving the record pointer: GO, SKIP, SET DELETED.
#include <string>

#include "cli/command.h"
#include "cli/shell.h"
#include "cli/text_args.h"
#include "engine/base/conversions.h"
#include "engine/base/engine_state.h"
#include "engine/base/error_codes.h"
#include "engine/table/navigation.h"

namespace kelvane::cli {
namespace {

// When NoArgs returns false the && skips GoTop(), so surplus text leaves the record pointer where
// it was. Bottom works the same way.
bool Top(Shell&, std::string_view args) {
  return NoArgs(args, "GO TOP") && GoTop();
}
bool Bottom(Shell&, std::string_view args) {
  return NoArgs(args, "GO BOTTOM") && GoBottom();
}

bool GoRecord(Shell&, std::string_view args) {
  int32_t n;
  // Tested before parsing so that a bare GO gets a message listing its choices instead of "Not a
  // record number" followed by nothing.
  if (args.empty()) return Fail(kErrInvalidParameter, "Missing record number, TOP or BOTTOM [GO]");
  if (!ParseInt32(args, &n))
    return Fail(kErrInvalidParameter, "Not a record number: " + std::string(args) + " [GO]");
  return GO(n);
}

bool Skip(Shell&, std::string_view args) {
  // The default survives only because ParseInt32 is not called for empty text: "SKIP" passes 1 and
  // "SKIP -3" passes -3.
  int32_t n = 1;
  if (!args.empty() && !ParseInt32(args, &n))
    return Fail(kErrInvalidParameter, "Not a number: " + std::string(args) + " [SKIP]");
  return SKIP(n);
}

bool SetDeleted(Shell&, std::string_view args) {
  // Upper-casing makes "on" and "On" equal to "ON". Other text, empty text included, ends in the
  // error branch and leaves the setting as it was.
  const std::string v = UpperAscii(args);
  if (v == "ON") {
    // This is engine-wide state, so it stays in force for later commands until it is set again.
    Eng().HideDeleted = true;
  } else if (v == "OFF") {
    Eng().HideDeleted = false;
  } else {
    return Fail(kErrInvalidParameter,
                "Expected ON or OFF: " + std::string(args) + " [SET DELETED]");
  }
  return true;
}

}  // namespace

CommandList NavigationCommands() {
  return {
      {{"GO", "TOP"}, 4, Top, "GO TOP", "first visible record in the current order"},
      {{"GO", "BOTTOM"}, 4, Bottom, "GO BOTTOM", "last visible record"},
      {{"GO"}, 4, GoRecord, "GO <n>", "record number n, visible or not"},
      {{"SKIP"}, 4, Skip, "SKIP [<n>]", "move n visible records (default 1, negative moves back)"},
      {{"SET", "DELETED"},
       4,
       SetDeleted,
       "SET DELETED ON|OFF",
       "hide or show records marked deleted"},
  };
}

}  // namespace kelvane::cli
