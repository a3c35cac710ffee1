// The names every test of the tool takes from the test support: running
// kelvane-db, building table files, temporary folders.
#pragma once

#include "tests/cli/cli_runner.h"
#include "tests/engine/table/dbf_fixture.h"
#include "tests/support/temp_dir.h"

namespace kelvane::cli_tests {

using testing::CliResult;
using testing::Dbf3;
using testing::ReadFileBytes;
using testing::Record;
using testing::RunCli;
using testing::TempDir;
using testing::WriteFileBytes;

}  // namespace kelvane::cli_tests
