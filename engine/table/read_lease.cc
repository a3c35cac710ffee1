#include "engine/table/read_lease.h"

#include <string>

#include "engine/base/engine_state.h"
#include "engine/table/work_area.h"

namespace kelvane {
namespace {

IndexHooks& Ix() {
  return Eng().Hooks.index;
}

bool Indexed() {
  return CurrentWorkArea() && Ix().HasControllingIndex && Ix().HasControllingIndex();
}

// Takes the read lock of the current area's controlling index; false with
// the error set when it cannot be had. The take is counted even when it
// failed, so it is balanced here, keeping the error.
bool TakeReadLock() {
  EngineState& e = Eng();
  const uint16_t before = e.ErrCode;
  e.ErrCode = 0;
  Ix().SetReadSemaphoreProc(true);
  if (e.ErrCode == 0) {
    e.ErrCode = before;
    return true;
  }
  const uint16_t code = e.ErrCode;
  const std::string text = e.ErrText;
  Ix().SetReadSemaphoreProc(false);
  e.ErrCode = code;
  e.ErrText = text;
  return false;
}

}  // namespace

bool ReadLease::Enter() {
  if (held_) return true;
  EngineState& e = Eng();
  if (open_ && Spent(true)) {
    // Only a lock that was counted kept writers out.
    if (counted_ && Ix().StayOutForWriters) Ix().StayOutForWriters();
    open_ = false;
  }
  if (!open_) {
    open_ = true;
    counted_ = false;
    uses_ = 0;
    since_ = e.Fs->Ticks();
  }
  if (!Indexed() || !Ix().SetReadSemaphoreProc) return true;
  if (!TakeReadLock()) return false;
  held_ = counted_ = true;
  return true;
}

bool ReadLease::Leave() {
  if (!held_) return false;
  ++uses_;
  // The clock is looked at every 16 uses.
  if (!Spent(uses_ % 16 == 0)) return false;
  Release();
  return true;
}

void ReadLease::Release() {
  if (!held_) return;
  held_ = false;
  Ix().SetReadSemaphoreProc(false);
}

void ReadLease::Reset() {
  Release();
  open_ = false;
}

bool ReadLease::Spent(bool look_at_clock) const {
  return uses_ >= max_uses_ || (look_at_clock && Eng().Fs->Ticks() - since_ >= kTicks);
}

}  // namespace kelvane
