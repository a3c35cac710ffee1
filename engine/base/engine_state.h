// The engine-wide state: one object holds every global of the table, index,
// expression and memo engines, so that start-up and tests reset all of it at
// once (ResetEngine). Single-threaded: nothing here is locked.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/hooks.h"
#include "engine/os/file_system.h"

namespace kelvane {

struct WorkArea;  // engine/table/work_area.h

// The table engine defines work areas; the state owns them through this
// deleter, which the table engine fills in when it makes an area (MakeWorkArea),
// so that the state needs no table header. Dropping an area closes its table
// file when that is still open (ResetEngine); a closed area has none.
struct WorkAreaDeleter {
  void (*drop)(WorkArea* area) = nullptr;
  void operator()(WorkArea* area) const { drop(area); }
};
using WorkAreaPtr = std::unique_ptr<WorkArea, WorkAreaDeleter>;

// Base of the private state an engine keeps in EngineState (or per work area).
struct SubsystemState {
  virtual ~SubsystemState() = default;
};

inline constexpr int kMaxAreas = 35;      // slots 1..35
inline constexpr int kMaxUserAreas = 33;  // Select reaches 1..33; 34 and 35 are internal

struct EngineState {
  EngineState();
  ~EngineState();

  // Error scheme.
  uint16_t ErrCode = 0;
  std::string ErrText;
  bool ShowErrors = true;
  // Faults found and repaired (or worked around) without failing the
  // operation, such as a torn last record left out at open; the caller
  // shows and empties them (TakeNotices).
  std::vector<std::string> Notices;

  // Work areas. Areas[0] is unused so that slot n is Areas[n].
  std::array<WorkAreaPtr, kMaxAreas + 1> Areas;
  uint8_t CurrentArea = 1;

  // Open modes and shared use.
  uint8_t DefaultOpenMode = os::kModeShared;
  bool SharedMode = true;
  int OpenModeOverride = -1;

  // Index semaphore files: their directory (empty: the table's own) and how
  // long an index lock waits for readers, in timer ticks (0: no limit).
  std::string SemaphoreDir;
  int32_t SemaphoreTimeout = 1820;

  // DBF open settings.
  uint8_t AcceptVersion = 0;
  uint8_t AcceptMemoVersion = 0;
  // Kept for callers that set it; every open now takes the record count
  // from the file's length (OpenDbf), whatever it holds.
  bool RecountOnOpen = false;

  // Navigation.
  bool HideDeleted = false;

  // Country, dates and numbers.
  uint8_t CountryFormat = 0;
  uint8_t DateFormat = 0;
  bool CenturyOn = false;
  int CenturyBase = 1900;
  char DecimalSeparator = '.';
  char ThousandsSeparator = ',';

  // Index build: memory for sorting keys; above it the build sorts runs on
  // a temporary file and merges them.
  uint64_t IndexBuildBudget = uint64_t{64} << 20;

  // Entry points of the index, expression and memo engines.
  EngineHooks Hooks;
  bool ParserLinked = false;

  // Private state of the other engines, created when they register.
  std::unique_ptr<SubsystemState> IndexEngine;
  std::unique_ptr<SubsystemState> ExprEngine;
  std::unique_ptr<SubsystemState> MemoEngine;
  std::unique_ptr<SubsystemState> SemaphoreEngine;  // engine/index/semaphore.cc

  // The OS seam; tests put a FaultFileSystem here.
  os::FileSystem* Fs = &os::PosixFs();
};

// The one engine state of the process.
EngineState& Eng();

// Whether slot n (1..35) holds an open table.
inline bool AreaInUse(int n) {
  return n >= 1 && n <= kMaxAreas && Eng().Areas[n] != nullptr;
}

// Drops every work area without writing anything and puts the state back to
// its initial values (tests use it between cases).
void ResetEngine();

}  // namespace kelvane
