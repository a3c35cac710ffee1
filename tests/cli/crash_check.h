// The check after a kill. The files are opened the way kelvane-db opens
// them (shared, with both indexes), and then:
//  1. no scratch or other stray file is left in the folder after that open;
//  2. the header's count equals the records in the file, and the file ends
//     in its end mark right after them;
//  3. every record is one the model knows, with the call and memo of its
//     own ID and versions: as the last reported step left it, or, for a
//     step cut off by the kill, as that step leaves it;
//  4. every record reported done is there, once;
//  5. both indexes hold each record once with keys in order (a walk in
//     each order against the records' keys) and pass CHECK INDEX.
// A kill between a record write and its key moves leaves an index that
// misses that one change; it is told apart (only records of steps in
// flight differ), repaired by REINDEX as the user would, and checked again.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/crash_records.h"
#include "tests/cli/crash_tool.h"

namespace kelvane::testing::crash {

struct FileRecord {
  int recno = 0;
  bool deleted = false;
  int id = 0;
  Fields fields;
  std::string call, memo;
};

struct CheckResult {
  std::vector<std::string> problems;  // each one a loss
  std::vector<std::string> notes;     // what the opens reported
  bool stale_repaired = false;        // an index missed a change in flight
  std::vector<FileRecord> found;
};

inline std::vector<std::string> SplitCsv(const std::string& line) {
  std::vector<std::string> parts;
  std::stringstream in(line);
  std::string part;
  while (std::getline(in, part, ',')) parts.push_back(part);
  if (!line.empty() && line.back() == ',') parts.emplace_back();
  return parts;
}

class Checker {
 public:
  Checker(std::string dir, size_t long_max) : dir_(std::move(dir)), long_max_(long_max) {}

  CheckResult Check(const Model& model) {
    CheckResult r;
    const int count = NextOpen(&r);
    if (count < 0) return r;
    StrayFiles(&r);
    Header(count, model.appends_in_flight, &r);
    std::vector<std::vector<int>> walks;
    if (!Dump(count, &r, &walks)) return r;
    Records(model, &r);
    std::set<int> in_flight;
    for (const FileRecord& f : r.found) {
      auto it = model.records.find(f.id);
      if ((f.id == 0 && model.appends_in_flight > 0) ||
          (it != model.records.end() && it->second.next))
        in_flight.insert(f.recno);
    }
    std::vector<std::string> faults = IndexFaults(r.found, walks, {});
    if (faults.empty()) return r;
    if (!in_flight.empty() && IndexFaults(r.found, walks, in_flight, false).empty()) {
      r.stale_repaired = true;
      CliResult re = Reindex();
      if (re.status != 0 && re.out.find("(Error # 227)") != std::string::npos &&
          std::filesystem::remove(dir_ + "/" + kBallast)) {
        r.notes.push_back("the disk was too full for REINDEX: the ballast file was removed");
        re = Reindex();
      }
      if (re.status != 0) r.problems.push_back("REINDEX failed: " + re.out);
      walks.clear();
      if (!Dump(count, &r, &walks)) return r;
      faults = IndexFaults(r.found, walks, {});
    }
    for (const std::string& f : faults) r.problems.push_back(f);
    return r;
  }

 private:
  static constexpr const char* kKnownFiles[] = {"log.dbf", "log.dbt", "call.ndx", "id.ndx",
                                                kBallast};

  CliResult Reindex() {
    return RunTool(dir_, {std::string(kOpenShared) + " EXCLUSIVE", "REINDEX"});
  }

  void Notes(const std::string& out, CheckResult* r) {
    std::stringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("Note: ", 0) == 0) r->notes.push_back(line.substr(6));
    }
  }

  // The open a user's next run makes; the record count it sees, or -1.
  int NextOpen(CheckResult* r) {
    CliResult open = RunTool(dir_, {kOpenShared, "? '#count', RECCOUNT()"}, {"--csv"});
    Notes(open.out, r);
    const size_t at = open.out.find("#count,");
    if (open.status != 0 || at == std::string::npos) {
      r->problems.push_back("the files do not open: " + open.out);
      return -1;
    }
    return std::atoi(open.out.c_str() + at + 7);
  }

  void StrayFiles(CheckResult* r) {
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      bool known = false;
      for (const char* k : kKnownFiles) known = known || name == k;
      if (!known) r->problems.push_back("left behind after the next open: " + name);
    }
  }

  // An append cut off between its record write and its header write
  // leaves the header one behind; the next append or exclusive open puts
  // it right (a shared open cannot: another program may be appending).
  void Header(int count, int appends_in_flight, CheckResult* r) {
    const std::string b = ReadFileBytes(dir_ + "/log.dbf");
    if (b.size() < 32) {
      r->problems.push_back("the table file is cut short");
      return;
    }
    auto u = [&](size_t at) { return static_cast<uint32_t>(static_cast<uint8_t>(b[at])); };
    const uint32_t header_count = u(4) | u(5) << 8 | u(6) << 16 | u(7) << 24;
    const size_t header_len = u(8) | u(9) << 8, record_len = u(10) | u(11) << 8;
    const size_t records_held = (b.size() - header_len) / record_len;
    const bool behind =
        header_count < static_cast<uint32_t>(count) &&
        header_count + static_cast<uint32_t>(appends_in_flight) >= static_cast<uint32_t>(count);
    const bool whole = b.size() == header_len + records_held * record_len + 1 && b.back() == '\x1A';
    if (records_held != static_cast<size_t>(count) ||
        !(behind || (header_count == static_cast<uint32_t>(count) && whole))) {
      std::ostringstream m;
      m << "header counts " << header_count << ", the open counts " << count << ", the file holds "
        << records_held << " records in " << b.size() << " bytes";
      r->problems.push_back(m.str());
    }
  }

  // Every record in natural order, then the walk of each index.
  bool Dump(int count, CheckResult* r, std::vector<std::vector<int>>* walks) {
    std::vector<std::string> lines = {"USE log"};
    for (int n = 1; n <= count; ++n) {
      lines.push_back("GO " + std::to_string(n));
      lines.push_back("? '#r', RECNO(), DELETED(), id, ver, mver, call, notes");
    }
    lines.push_back("? '#end'");
    CliResult dump = RunTool(dir_, lines, {"--csv"});
    Notes(dump.out, r);
    if (dump.status != 0 || dump.out.find("#end") == std::string::npos) {
      r->problems.push_back("the records cannot be read: " +
                            dump.out.substr(dump.out.size() > 600 ? dump.out.size() - 600 : 0));
      return false;
    }
    r->found.clear();
    std::stringstream in(dump.out);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();  // CSV lines end in CR LF
      if (line.rfind("#r,", 0) == 0) {
        std::vector<std::string> p = SplitCsv(line);
        if (p.size() < 8) {
          r->problems.push_back("unreadable record line: " + line);
          continue;
        }
        FileRecord f;
        f.recno = std::atoi(p[1].c_str());
        f.deleted = p[2] == "T";
        f.id = std::atoi(p[3].c_str());
        f.call = p[6];
        f.memo = p[7];
        f.fields = {std::atoi(p[4].c_str()), std::atoi(p[5].c_str()), f.deleted,
                    MemoVersion(f.memo)};
        r->found.push_back(f);
      }
    }
    for (int order : {1, 2}) {
      CliResult walk = RunTool(dir_,
                               {kOpenShared, "SET ORDER TO " + std::to_string(order), "? '#walk'",
                                "LIST RECNO()", "? '#end'"},
                               {"--csv"});
      Notes(walk.out, r);
      walks->emplace_back();
      if (walk.status != 0 || walk.out.find("#end") == std::string::npos) {
        walks->back().push_back(0);  // a walk that fails is a fault of the index
        r->notes.push_back("the walk fails: " + walk.out.substr(walk.out.find("#walk")));
        continue;
      }
      std::stringstream rows(walk.out.substr(walk.out.find("#walk")));
      while (std::getline(rows, line)) {
        if (!line.empty() && std::isdigit(static_cast<uint8_t>(line[0])))
          walks->back().push_back(std::atoi(line.c_str()));
      }
    }
    for (int order : {1, 2}) {
      CliResult check = RunTool(dir_, {kOpenShared, "CHECK INDEX " + std::to_string(order)});
      Notes(check.out, r);
      const std::string ok = "ok: " + std::to_string(count) + " keys";
      if (check.status != 0 || check.out.find(ok) == std::string::npos)
        walks->push_back({-order});  // a CHECK INDEX fault, told by IndexFaults
    }
    return true;
  }

  void Records(const Model& model, CheckResult* r) {
    std::map<int, const FileRecord*> by_id;
    int blanks = 0;
    auto problem = [&](const FileRecord& f, const std::string& what) {
      r->problems.push_back("record " + std::to_string(f.recno) + " (ID " + std::to_string(f.id) +
                            "): " + what);
    };
    for (const FileRecord& f : r->found) {
      if (f.id == 0) {
        ++blanks;
        if (f.fields.ver != 0 || f.fields.mver != 0 || !f.call.empty() || !f.memo.empty())
          problem(f, "a record without ID holds data: " + f.call + " " + f.memo.substr(0, 40));
        continue;
      }
      if (!by_id.emplace(f.id, &f).second) problem(f, "a second record of this ID");
      if (!f.memo.empty() && MemoOwner(f.memo) != f.id)
        problem(f, "holds the memo of record " + std::to_string(MemoOwner(f.memo)));
      if (f.call != CallFor(f.id, f.fields.ver)) problem(f, "call " + f.call + " is not its own");
      auto it = model.records.find(f.id);
      if (it == model.records.end()) {
        problem(f, "no such record was ever appended");
        continue;
      }
      const ModelRecord& m = it->second;
      std::vector<Fields> may = {m.present ? m.now : Fields{}};
      if (m.next) may.push_back(*m.next);
      bool ver = false, mver = false, deleted = false, memo = false;
      for (const Fields& can : may) {
        ver = ver || f.fields.ver == can.ver;
        mver = mver || f.fields.mver == can.mver;
        deleted = deleted || f.deleted == can.deleted;
        memo = memo || f.memo == MemoFor(f.id, can.memo, long_max_);
      }
      auto versions = [](const Fields& v) {
        return std::to_string(v.ver) + "/" + std::to_string(v.mver) + "/" + std::to_string(v.memo) +
               (v.deleted ? " deleted" : "");
      };
      const std::string told = ", reported " + (m.present ? versions(m.now) : "not yet") +
                               (m.next ? ", in flight " + versions(*m.next) : "");
      if (!ver || !mver || !deleted) problem(f, "holds " + versions(f.fields) + told);
      // The memo is either version's text, whole.
      if (!memo) {
        problem(f, "holds " + versions(f.fields) + told + ", its memo is none of its versions: \"" +
                       f.memo.substr(0, 60) + "\"");
      }
    }
    if (blanks < model.blanks || blanks > model.blanks + model.appends_in_flight) {
      r->problems.push_back(std::to_string(blanks) + " blank records where " +
                            std::to_string(model.blanks) + " were and " +
                            std::to_string(model.appends_in_flight) + " appends were cut off");
    }
    int packed = 0, kept = 0;
    for (const auto& [id, m] : model.records) {
      if (!m.present || by_id.count(id)) {
        kept += m.present && m.now.deleted;
        continue;
      }
      if (model.pack_in_flight && m.now.deleted) {
        ++packed;
      } else {
        r->problems.push_back("record ID " + std::to_string(id) + " reported done is lost");
      }
    }
    if (packed > 0 && kept > 0)
      r->problems.push_back("a PACK cut off removed " + std::to_string(packed) + " and kept " +
                            std::to_string(kept) + " deleted records");
  }

  // Faults of the index walks: each record once, keys in order, CHECK
  // INDEX content; the records in `skip` are left out of both sides.
  static std::vector<std::string> IndexFaults(const std::vector<FileRecord>& found,
                                              const std::vector<std::vector<int>>& walks,
                                              const std::set<int>& skip, bool engine = true) {
    std::vector<std::string> faults;
    const char* names[] = {"call.ndx", "id.ndx"};
    for (size_t w = 0; w < walks.size(); ++w) {
      if (walks[w].size() == 1 && walks[w][0] < 0) {
        if (engine) faults.push_back(std::string(names[-walks[w][0] - 1]) + " fails CHECK INDEX");
        continue;
      }
      if (w >= 2) continue;
      if (walks[w].size() == 1 && walks[w][0] == 0) {
        // It stops at a record whose key move was cut off, or is broken.
        if (skip.empty()) faults.push_back(std::string(names[w]) + " cannot be walked");
        continue;
      }
      std::vector<int> seen(found.size() + 1, 0);
      const FileRecord* prev = nullptr;
      for (int recno : walks[w]) {
        if (skip.count(recno)) continue;
        if (recno < 1 || recno > static_cast<int>(found.size())) {
          faults.push_back(std::string(names[w]) + " walks to record " + std::to_string(recno));
          continue;
        }
        const FileRecord& f = found[static_cast<size_t>(recno - 1)];
        if (++seen[static_cast<size_t>(recno)] == 2)
          faults.push_back(std::string(names[w]) + " holds record " + std::to_string(recno) +
                           " twice");
        if (prev && (w == 0 ? f.call < prev->call : f.id < prev->id))
          faults.push_back(std::string(names[w]) + " has record " + std::to_string(recno) +
                           " out of order");
        prev = &f;
      }
      for (const FileRecord& f : found) {
        if (!skip.count(f.recno) && seen[static_cast<size_t>(f.recno)] == 0)
          faults.push_back(std::string(names[w]) + " misses record " + std::to_string(f.recno));
      }
    }
    return faults;
  }

  std::string dir_;
  size_t long_max_;
};

}  // namespace kelvane::testing::crash
