// The kill test: two kelvane-db processes share one indexed table with a
// memo file as two copies of a logbook would, and are killed with SIGKILL
// at random (seeded) moments; after every kill the files are checked
// against every step the writers reported done (crash_check.h), and the
// work goes on on the same files.
//
// Each writer gets one step at a time, a few commands ending in
// `? '#done <n>'`; the line coming back is the report that the step is
// done. A writer changes only its own records (so the model needs no
// order between the two), each step on a record found by SEEK on its ID:
//   append   APPEND BLANK, then REPLACE of ID, versions, call and memo
//   change   a new call, memo or both (long memos through APPEND MEMO)
//   delete, recall
//   exclusive work, for which the other writer closes the table first:
//            PACK, REINDEX or INDEX ON of both indexes, in shared use (the
//            engine takes the table for itself) or reopened EXCLUSIVE.
// A kill takes both writers at once, or one and, a moment later, the other
// (which meanwhile works on beside what the first left).
#pragma once

#include <poll.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "tests/cli/crash_check.h"
#include "tests/cli/crash_records.h"
#include "tests/cli/crash_tool.h"

namespace kelvane::testing::crash {

struct Options {
  uint32_t seed = 1;
  double seconds = 0;         // bound by time (0: none)
  int kills = 0;              // bound by kills (0: none)
  size_t long_memo = 3000;    // the longest memo text
  int live_per_writer = 80;   // beyond it deletes and packs outweigh appends
  int max_delay_ms = 1200;    // the longest run between two kills
  int exclusive_percent = 6;  // of the steps: PACK, REINDEX or INDEX ON
  bool packs = true;          // false: the exclusive work builds indexes only
  // A full disk: failures that the tool reports as a full disk are
  // expected; the run ends after this many (0: they are faults).
  int disk_full_failures = 0;
  size_t ballast = 0;  // bytes of the file that a full disk's REINDEX may remove
};

struct Totals {
  int kills = 0, checks = 0;
  long steps = 0;    // steps reported done, all checked after the next kill
  long records = 0;  // records checked, over all checks
  int losses = 0;
  int damaged_kills = 0;                        // kills after which the check found a loss
  std::map<std::string, int> damage_in_flight;  // what the writers were doing then
  int stale_repaired = 0;                       // an index missed a change cut off by the kill
  int disk_full = 0;                            // failures reported as a full disk
  std::vector<std::string> problems;
  std::map<std::string, int> notes;  // what the opens reported, by kind
};

class Workload {
 public:
  Workload(std::string root, std::string data, Options options, std::ostream& log)
      : root_(std::move(root)),
        data_(std::move(data)),
        o_(options),
        log_(log),
        rng_(options.seed),
        checker_(data_, options.long_memo) {}

  Totals Run() {
    ::signal(SIGPIPE, SIG_IGN);  // a killed writer's input pipe
    start_ = Clock::now();
    if (!Create()) return t_;
    while (!TimeUp() && (o_.kills == 0 || t_.kills < o_.kills) && !DiskFullDone()) {
      for (int w = 0; w < 2; ++w) StartWriter(w);
      if (Drive(Delay())) {
        const int first = Pick(2);
        if (phase_ == kNone && Pick(10) < 3) {
          w_[first].tool->Kill();  // the other works on beside what it left
          w_[first].alive = false;
          Drive(Delay());
        }
      }
      for (Writer& w : w_) w.tool->Kill();
      if (trace_) log_ << "killed\n";
      ++t_.kills;
      CheckAndResync();
      if (t_.kills % 50 == 0) Progress();
    }
    Progress();
    return t_;
  }

 private:
  using Clock = std::chrono::steady_clock;
  enum Kind { kOpen, kClose, kAppend, kChange, kExclusive };
  enum Phase { kNone, kWaitOther, kOtherClosing, kRunning, kOtherOpening };
  struct Step {
    Kind kind = kOpen;
    int id = 0;
    bool pack = false;
    std::string lines;
  };
  struct Writer {
    std::unique_ptr<Tool> tool;
    std::optional<Step> step;  // in flight
    long marker = 0;
    bool alive = false;
    Clock::time_point sent;
    bool told_slow = false;
  };

  bool TimeUp() const {
    return o_.seconds > 0 &&
           std::chrono::duration<double>(Clock::now() - start_).count() >= o_.seconds;
  }
  bool DiskFullDone() const {
    return o_.disk_full_failures > 0 && t_.disk_full >= o_.disk_full_failures;
  }
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  int Delay() { return 5 + Pick(o_.max_delay_ms); }

  bool Create() {
    CliResult r = RunTool(
        data_, {kCreate, "USE log EXCLUSIVE", "INDEX ON call TO call", "INDEX ON id TO id"});
    if (r.status != 0) Problem("the table cannot be made: " + r.out);
    if (o_.ballast > 0) WriteFileBytes(data_ + "/" + kBallast, std::string(o_.ballast, 'b'));
    return r.status == 0;
  }

  void StartWriter(int w) {
    Writer& wr = w_[w];
    wr.tool = std::make_unique<Tool>(data_);
    wr.alive = true;
    wr.step.reset();
    Send(w, {kOpen, 0, false, std::string(kOpenShared) + "\n"});
  }

  void Send(int w, Step s) {
    Writer& wr = w_[w];
    s.lines += "? '#done " + std::to_string(++wr.marker) + "'\n";
    wr.step = s;
    wr.sent = Clock::now();
    wr.told_slow = false;
    if (trace_) log_ << "writer " << w << " <<\n" << s.lines;
    if (!wr.tool->Send(s.lines)) wr.alive = false;
  }

  // Runs the writers for `ms` milliseconds; false when one ended by itself
  // (it failed), which is then the kill moment.
  bool Drive(int ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      Dispatch();
      pollfd p[2];
      int n = 0, who[2];
      for (int w = 0; w < 2; ++w) {
        if (!w_[w].alive) continue;
        p[n] = {w_[w].tool->fd(), POLLIN, 0};
        who[n++] = w;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      if (n == 0 || left <= 0 || TimeUp()) return true;
      ::poll(p, static_cast<nfds_t>(n), static_cast<int>(std::min<long>(left, 500)));
      for (int w = 0; w < 2; ++w) {
        if (w_[w].alive && w_[w].step && !w_[w].told_slow &&
            Clock::now() - w_[w].sent > std::chrono::seconds(10)) {
          w_[w].told_slow = true;
          ++t_.notes["a step ran for more than 10 seconds"];
          log_ << "  writer " << w << " has been in its step for 10 seconds:\n"
               << w_[w].step->lines;
        }
      }
      for (int i = 0; i < n; ++i) {
        if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        if (!Take(who[i])) return false;
      }
    }
  }

  // Reads writer w's output; false when it has ended.
  bool Take(int w) {
    Writer& wr = w_[w];
    const bool open = wr.tool->ReadSome();
    std::string line;
    while (wr.tool->NextLine(&line)) {
      if (line.rfind("Note: ", 0) == 0) ++t_.notes[NoteKind(line.substr(6))];
      if (trace_) log_ << "writer " << w << " >> " << line << "\n";
      if (wr.step && line == "#done " + std::to_string(wr.marker)) Done(w);
    }
    if (open) return true;
    wr.alive = false;
    const int status = wr.tool->Wait();
    static const std::regex kDiskFull("Error # (101|227|1004|1012)\\)");
    std::smatch m;
    const std::string tail = wr.tool->Tail();
    if (o_.disk_full_failures > 0 && std::regex_search(tail, m, kDiskFull)) {
      ++t_.disk_full;
      ++t_.notes["full disk reported: " + m.str()];
      log_ << "  full disk reported (exit status " << status << "): " << m.str() << "\n";
    } else {
      Problem("a writer failed (status " + std::to_string(status) + ") in the step\n" +
              (wr.step ? wr.step->lines : "") + "with: " + wr.tool->Tail());
    }
    return false;
  }

  static std::string StepName(const Step& s) {
    switch (s.kind) {
      case kOpen:
        return "open";
      case kClose:
        return "close";
      case kAppend:
        return "append";
      case kChange:
        return "change";
      case kExclusive:
        return s.pack                                         ? "PACK"
               : s.lines.find("REINDEX") != std::string::npos ? "REINDEX"
                                                              : "INDEX ON";
    }
    return "";
  }

  // A notice without what differs between two of its kind.
  static std::string NoteKind(std::string note) {
    note = note.substr(0, std::min(note.find(" ("), note.find('\n')));
    note = std::regex_replace(note, std::regex("[^ ]*/"), "");
    note = std::regex_replace(note, std::regex("[0-9]+"), "N");
    return note.substr(0, 90);
  }

  // The step reported done: the model takes it as settled.
  void Done(int w) {
    Step s = *w_[w].step;
    w_[w].step.reset();
    ++steps_since_check_;
    if (s.kind == kAppend) {
      model_.Settle(s.id);
      --model_.appends_in_flight;
    } else if (s.kind == kChange) {
      model_.Settle(s.id);
    } else if (s.kind == kExclusive && s.pack) {
      model_.Packed();
      model_.pack_in_flight = false;
    }
    // The exclusive work: the other writer closes, the work runs, the
    // other writer opens again.
    if (phase_ == kOtherClosing && w == 1 - by_) {
      Send(by_, ExclusiveStep());
      phase_ = kRunning;
    } else if (phase_ == kRunning && w == by_) {
      Send(1 - by_, {kOpen, 0, false, std::string(kOpenShared) + "\n"});
      phase_ = kOtherOpening;
    } else if (phase_ == kOtherOpening && w == 1 - by_) {
      phase_ = kNone;
    }
  }

  void Dispatch() {
    const bool both = w_[0].alive && w_[1].alive;
    if (phase_ == kNone) {
      for (int w = 0; w < 2; ++w) {
        if (!w_[w].alive || w_[w].step) continue;
        if (both && Pick(100) < o_.exclusive_percent) {
          phase_ = kWaitOther;
          by_ = w;
          break;
        }
        Send(w, NextStep(w));
      }
    }
    if (phase_ == kWaitOther && w_[1 - by_].alive && !w_[1 - by_].step) {
      Send(1 - by_, {kClose, 0, false, "USE\n"});
      phase_ = kOtherClosing;
    }
  }

  Step ExclusiveStep() {
    Step s{kExclusive, 0, false, ""};
    const bool exclusive = Pick(2) == 0;
    const std::string reopen = std::string(kOpenShared) + "\n";
    switch (o_.packs ? Pick(4) : 2 + Pick(2)) {
      case 0:
      case 1:
        s.pack = true;
        model_.pack_in_flight = true;
        s.lines = exclusive ? std::string(kOpenShared) + " EXCLUSIVE\nPACK\n" + reopen : "PACK\n";
        break;
      case 2:
        s.lines =
            exclusive ? std::string(kOpenShared) + " EXCLUSIVE\nREINDEX\n" + reopen : "REINDEX\n";
        break;
      default:
        s.lines = "USE log EXCLUSIVE\nINDEX ON call TO call\nINDEX ON id TO id\n" + reopen;
    }
    return s;
  }

  Step NextStep(int w) {
    std::vector<int> live, deleted;
    for (const auto& [id, r] : model_.records) {
      if (r.writer != w || !r.present || r.next) continue;
      (r.now.deleted ? deleted : live).push_back(id);
    }
    // Out of 100: appends, changes, deletes, the rest recalls; past the
    // size a writer keeps, deletes take over (and packs remove them).
    const bool full = static_cast<int>(live.size()) >= o_.live_per_writer;
    const int appends = full ? 10 : 45, changes = 30, deletes = full ? 50 : 15;
    const int roll = Pick(100);
    if (live.empty() || roll < appends) return Append(w);
    if (roll < appends + changes) return Change(w, AnyOf(live));
    if (roll < appends + changes + deletes || deleted.empty()) return Mark(AnyOf(live), true);
    return Mark(AnyOf(deleted), false);
  }
  int AnyOf(const std::vector<int>& ids) {
    return ids[static_cast<size_t>(Pick(static_cast<int>(ids.size())))];
  }

  std::string MemoFile(int w) const { return root_ + "/memo" + std::to_string(w) + ".txt"; }
  std::string MemoRef(int w) const {
    return std::filesystem::relative(MemoFile(w), data_).string();
  }

  // The commands that give record `id` (at `to` from `from`) its call and
  // memo of those versions.
  // `set` starts the first REPLACE (the ID of a new record).
  std::string Write(int w, int id, const Fields& from, const Fields& to, std::string set = "") {
    if (to.ver != from.ver)
      set += std::string(set.empty() ? "" : ", ") + "ver WITH " + std::to_string(to.ver) +
             ", call WITH '" + CallFor(id, to.ver) + "'";
    if (to.mver == from.mver) return "REPLACE " + set + "\n";
    const std::string memo = MemoFor(id, to.mver, o_.long_memo);
    if (!set.empty()) set += ", ";
    set += "mver WITH " + std::to_string(to.mver);
    if (!LongMemo(id, to.mver)) return "REPLACE " + set + ", notes WITH '" + memo + "'\n";
    WriteFileBytes(MemoFile(w), memo);
    const std::string attach = "APPEND MEMO notes FROM " + MemoRef(w) + " OVERWRITE\n";
    // A new record has its ID before its memo.
    const bool memo_first = from.ver != 0 && Pick(2);
    return memo_first ? attach + "REPLACE " + set + "\n" : "REPLACE " + set + "\n" + attach;
  }

  Step Append(int w) {
    const int id = static_cast<int>(++ids_[w] * 2 + w);
    ModelRecord& r = model_.records[id];
    r.writer = w;
    r.next = Fields{1, 1, false, 1};
    ++model_.appends_in_flight;
    return {kAppend, id, false,
            "APPEND BLANK\n" + Write(w, id, Fields{}, *r.next, "id WITH " + std::to_string(id))};
  }

  static std::string Seek(int id) { return "SET ORDER TO 2\nSEEK " + std::to_string(id) + "\n"; }

  Step Change(int w, int id) {
    ModelRecord& r = model_.records[id];
    Fields to = r.now;
    const int what = Pick(3);
    if (what != 1) ++to.ver;
    if (what != 0) to.memo = ++to.mver;
    r.next = to;
    return {kChange, id, false, Seek(id) + Write(w, id, r.now, to)};
  }

  Step Mark(int id, bool del) {
    ModelRecord& r = model_.records[id];
    r.next = r.now;
    r.next->deleted = del;
    return {kChange, id, false, Seek(id) + (del ? "DELETE\n" : "RECALL\n")};
  }

  void Problem(const std::string& what) {
    t_.problems.push_back("kill " + std::to_string(t_.kills) + ": " + what);
    ++t_.losses;
    log_ << "  LOSS at kill " << t_.kills << " (seed " << o_.seed << "): " << what << "\n";
  }

  void CheckAndResync() {
    CheckResult c = checker_.Check(model_);
    ++t_.checks;
    t_.steps += steps_since_check_;
    steps_since_check_ = 0;
    t_.records += static_cast<long>(c.found.size());
    t_.stale_repaired += c.stale_repaired;
    for (const std::string& n : c.notes) ++t_.notes[NoteKind(n)];
    for (const std::string& p : c.problems) Problem(p);
    if (!c.problems.empty()) {
      ++t_.damaged_kills;
      for (int w = 0; w < 2; ++w) {
        if (w_[w].step) ++t_.damage_in_flight[StepName(*w_[w].step)];
        log_ << "  writer " << w << " was killed in the step:\n"
             << (w_[w].step ? w_[w].step->lines : "(none)\n");
      }
    }
    phase_ = kNone;
    if (!c.problems.empty()) {
      StartOver();
      return;
    }
    // What the kill left is what the next steps build on.
    std::map<int, const FileRecord*> by_id;
    int blanks = 0;
    for (const FileRecord& f : c.found) {
      if (f.id == 0)
        ++blanks;
      else
        by_id[f.id] = &f;
    }
    for (auto it = model_.records.begin(); it != model_.records.end();) {
      auto f = by_id.find(it->first);
      if (f == by_id.end()) {
        it = model_.records.erase(it);
        continue;
      }
      it->second.present = true;
      it->second.now = f->second->fields;
      it->second.next.reset();
      ++it;
    }
    model_.blanks = blanks;
    model_.appends_in_flight = 0;
    model_.pack_in_flight = false;
  }

  // After a loss the damaged files are kept for a look (the first ones)
  // and the work goes on with new ones.
  void StartOver() {
    const std::string keep = std::filesystem::temp_directory_path().string() +
                             "/kelvane-crash-damaged-" + std::to_string(o_.seed);
    if (!std::filesystem::exists(keep)) {
      std::filesystem::create_directory(keep);
      for (const auto& e : std::filesystem::directory_iterator(data_))
        std::filesystem::copy(e.path(), keep / e.path().filename());
      log_ << "  the damaged files are kept in " << keep << "\n";
    }
    for (const auto& e : std::filesystem::directory_iterator(data_))
      std::filesystem::remove(e.path());
    model_ = Model{};
    Create();
  }

  void Progress() {
    log_ << "  " << t_.kills << " kills, " << t_.steps << " steps checked, " << t_.records
         << " records checked, " << t_.losses << " losses after " << t_.damaged_kills << " kills, "
         << t_.stale_repaired << " stale indexes repaired";
    if (o_.disk_full_failures > 0) log_ << ", " << t_.disk_full << " full-disk failures reported";
    log_ << "\n";
  }

  std::string root_, data_;
  Options o_;
  std::ostream& log_;
  std::mt19937 rng_;
  Checker checker_;
  Model model_;
  Totals t_;
  Writer w_[2];
  long ids_[2] = {0, 0};
  long steps_since_check_ = 0;
  Phase phase_ = kNone;
  const bool trace_ = std::getenv("KELVANE_CRASH_TRACE") != nullptr;
  int by_ = 0;
  Clock::time_point start_;
};

}  // namespace kelvane::testing::crash
