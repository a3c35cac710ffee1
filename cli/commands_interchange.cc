// Moving data in and out of tables: COPY TO and APPEND FROM (DBF, SDF,
// DELIMITED and CSV files), COPY MEMO and APPEND MEMO (one memo text and a
// file).
#include "cli/command.h"

namespace kelvane::cli {

CommandList InterchangeCommands() { return {}; }

}  // namespace kelvane::cli
