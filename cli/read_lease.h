// The read lease of kelvane-db: consecutive index look-ups of a batch (SEEK
// after SEEK) run inside one held read lock of the controlling index, so
// that each look-up's own take only counts one more nesting and the index
// nodes read by one look-up stay trusted for the next.
//
// Other programs that want to change the index wait for no reader to be
// counted, looking again after a short pause (up to 10 ms). So the lease is
// bounded: once it has served kLookups look-ups or kTicks timer ticks have
// passed since its first take, it is given back, and the next take waits
// kStayOutMs first, long enough for a waiting writer to look in and take
// the index lock. The shell gives the lease back itself before any command
// that is not a look-up, before output that may block, before reading an
// input line, on an error and at the end of a run.
#pragma once

#include <cstdint>

#include "engine/table/navigation.h"

namespace kelvane::cli {

class ReadLease {
 public:
  static constexpr int kLookups = 4096;
  static constexpr uint32_t kTicks = 2;  // 110 ms at most
  static constexpr uint32_t kStayOutMs = 12;

  ReadLease() = default;
  ReadLease(const ReadLease&) = delete;
  ReadLease& operator=(const ReadLease&) = delete;
  ~ReadLease() { Release(); }

  // Before a look-up in the current area: takes the read lock unless it is
  // held (after the stay-out when the last lease ran to its bound). False
  // with the error set when it cannot be had.
  bool Enter();
  // After a look-up: gives the lock back once the lease has run to its bound.
  void Leave();
  // Gives the lock back; the lease's bound keeps counting until it runs out.
  void Release();
  // Gives the lock back and forgets the lease: the next look-up starts a
  // new one at once. For a caller that will wait (reading a line) before
  // the next look-up, so that no lease spans the wait.
  void Reset();

 private:
  bool Spent() const;

  ReadBatch lock_;
  bool held_ = false;
  bool open_ = false;     // a lease runs: its first take is counted from since_
  bool counted_ = false;  // the lease counted this program among the readers
  int lookups_ = 0;
  uint32_t since_ = 0;
};

}  // namespace kelvane::cli
