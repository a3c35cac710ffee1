// Holding the read lock of the current area's controlling index across many
// movements or look-ups (a walk of COUNT or LIST, a batch of SEEKs), so
// that the lock each of them takes itself only counts one more nesting and
// the index nodes read by one stay trusted for the next.
//
// Another program that wants to change the index waits until no reader is
// counted. So every hold is a bounded lease: once it has served its number
// of uses or kTicks timer ticks have passed since its first take, it is
// given back, and the next take first stays out for waiting writers (the
// index engine's StayOutForWriters), so that a writer gets in between two
// leases. A lease given back early (before output that may block) keeps
// its bound: taken again, it goes on until the bound runs out.
//
// Without a controlling index nothing is taken. The holder must not take
// the index lock (write) meanwhile, and must stay in its work area.
#pragma once

#include <cstdint>

namespace kelvane {

class ReadLease {
 public:
  static constexpr uint32_t kTicks = 2;  // 110 ms at most

  explicit ReadLease(int uses) : max_uses_(uses) {}
  ReadLease(const ReadLease&) = delete;
  ReadLease& operator=(const ReadLease&) = delete;
  ~ReadLease() { Release(); }

  // Before a use: takes the lock unless it is held (after staying out when
  // the last lease ran to its bound). False with the error set when it
  // cannot be had.
  bool Enter();
  // After a use: gives the lock back once the lease has run to its bound;
  // true when it did.
  bool Leave();
  // Gives the lock back; the lease's bound keeps counting until it runs out.
  void Release();
  // Gives the lock back and forgets the lease: the next use starts a new
  // one at once. For a holder that is about to wait (for input, say), which
  // lets every writer in anyway.
  void Reset();
  bool held() const { return held_; }

 private:
  bool Spent(bool look_at_clock) const;

  const int max_uses_;
  bool held_ = false;
  bool open_ = false;     // a lease runs: its first take is counted from since_
  bool counted_ = false;  // the lease took the lock (a controlling index was open)
  int uses_ = 0;
  uint32_t since_ = 0;
};

// The read lock held across a walk of records (COUNT, LIST, a search):
// a lease bounded by kWalkRecords records and the lease's ticks.
class ReadBatch {
 public:
  static constexpr int kWalkRecords = 1 << 17;
  // With something to run between batches (output that may block), the
  // lock is given back for it after this many records.
  static constexpr int kBatchRecords = 256;

  ReadBatch() = default;
  ReadBatch(const ReadBatch&) = delete;
  ReadBatch& operator=(const ReadBatch&) = delete;

  // Takes the lock; false with the error set when it cannot be had.
  bool Begin() { return lease_.Enter(); }
  // After one record of the walk: once the batch is full or the lease has
  // run out, gives the lock back, runs `between` and takes the lock again.
  // False with the error set when it cannot be had again.
  template <class Between>
  bool Next(Between&& between) {
    const bool spent = lease_.Leave();
    if (!spent && (++records_ % kBatchRecords != 0 || !lease_.held())) return true;
    lease_.Release();
    between();
    return lease_.Enter();
  }
  // The same with nothing to run between batches: the lock is kept for the
  // whole lease.
  bool Next() { return !lease_.Leave() || lease_.Enter(); }
  // Gives the lock back (also done at destruction).
  void Release() { lease_.Release(); }

 private:
  ReadLease lease_{kWalkRecords};
  int records_ = 0;
};

}  // namespace kelvane
