#include "cli/read_lease.h"

#include "engine/base/engine_state.h"
#include "engine/index/semaphore.h"

namespace kelvane::cli {

bool ReadLease::Enter() {
  if (held_) return true;
  EngineState& e = Eng();
  if (open_ && Spent()) {
    if (counted_) e.Fs->Sleep(kStayOutMs);
    open_ = false;
  }
  if (!open_) {
    open_ = true;
    counted_ = false;
    lookups_ = 0;
    since_ = e.Fs->Ticks();
  }
  if (!lock_.Begin()) return false;
  held_ = true;
  // Only a reader counted in the semaphore file keeps writers out; an
  // exclusive table, or one without an index, needs no stay-out.
  uint64_t hold = 0;
  if (SemaphoreHeld(e.CurrentArea, &hold)) counted_ = true;
  return true;
}

void ReadLease::Leave() {
  if (!held_) return;
  ++lookups_;
  if (Spent()) Release();
}

void ReadLease::Release() {
  if (!held_) return;
  held_ = false;
  lock_.Release();
}

void ReadLease::Reset() {
  Release();
  open_ = false;
}

bool ReadLease::Spent() const {
  return lookups_ >= kLookups || Eng().Fs->Ticks() - since_ >= kTicks;
}

}  // namespace kelvane::cli
