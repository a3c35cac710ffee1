/*
 * Makes the tables and keys that benchmarks run on, and keeps their times for ratios. The random
 * generators have fixed seeds, so each run sees the same data, and AllCalls can recompute the call
 * signs WriteLogbookTable put in a table without reading it. SeekKeys draws from that list, so its
 * keys exist in a logbook table of the same record count. Failures while building a table end the
 * program.
 */
#include "bench/bench_support.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/os/file_system.h"
#include "engine/table/dbf_file.h"

namespace kelvane::bench {

// CALL must stay first and 10 wide: WriteLogbookTable writes it at byte 1 without looking up its
// offset.
std::vector<FieldEntry> LogbookFields() {
  return {{"CALL", 'C', 10},  {"NAME", 'C', 25},    {"CAT", 'C', 10},
          {"QTH", 'C', 25},   {"COUNTRY", 'C', 15}, {"EMAIL", 'C', 35},
          {"HPAGE", 'C', 35}, {"REM", 'C', 45},     {"PIXNAME", 'C', 12}};
}

// Each part takes its own digits of x: 12345 gives prefix W (5), digit 4, then T (123 % 26 = 19),
// E (12345 / 2600 = 4) and A (0), so "W4TEA" and five blanks. Numbers 1,757,600 apart give the
// same sign, so duplicates can occur.
std::string CallOf(uint32_t x) {
  static const char* prefixes[] = {"DL", "G", "F", "OK", "SP", "W", "K", "JA", "VK", "PA"};
  char b[16];
  std::snprintf(b, sizeof b, "%s%u%c%c%c", prefixes[x % 10], (x / 10) % 10, 'A' + (x / 100) % 26,
                'A' + (x / 2600) % 26, 'A' + (x / 67600) % 26);
  std::string s(b);
  s.resize(10, ' ');
  return s;
}

std::vector<std::string> AllCalls(int records) {
  std::mt19937 rng(1);
  std::vector<std::string> all;
  all.reserve(size_t(records));
  for (int i = 0; i < records; ++i) all.push_back(CallOf(rng()));
  return all;
}

// `records` must be at least 1, being the divisor of each pick. The same key may be picked more
// than once.
std::vector<std::string> SeekKeys(int records, int n) {
  const std::vector<std::string> all = AllCalls(records);
  std::mt19937 pick(9);
  std::vector<std::string> keys;
  for (int i = 0; i < n; ++i) keys.push_back(all[pick() % uint32_t(records)]);
  return keys;
}

// exit() still destroys static objects, so the scratch directory is removed after a failure too.
void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "%s failed: %d %s\n", what, Eng().ErrCode, Eng().ErrText.c_str());
  std::exit(1);
}

void WriteTable(const std::string& path, std::vector<FieldEntry> fields, int records,
                const RecordFiller& fill) {
  ResetEngine();
  ShowErrorsOff();
  Check(CreateDbf(path, fields), "CreateDbf");
  TableDesc d;
  d.Path = path;
  Check(OpenDbf(d, os::kModeExclusive), "OpenDbf");
  constexpr int kPerBlock = 4096;
  std::string block;
  // For 10,000 records the blocks start at 0, 4096 and 8192, the last holding 1808.
  for (int done = 0; done < records; done += kPerBlock) {
    block.clear();
    for (int i = done; i < records && i < done + kPerBlock; ++i) {
      std::string rec(d.RecLen, ' ');
      fill(i, rec, d);
      // The filler must leave `rec` at RecLen bytes, as the file position of each block is
      // computed from that length.
      block += rec;
    }
    const uint64_t at = d.HeaderLen + uint64_t(done) * d.RecLen;
    Check(Eng().Fs->WriteAt(d.FileHandle, at, block.data(), block.size()) == 0,
          "writing the records");
  }
  // The close writes the record count and the end mark.
  d.RecordCount = records;
  // The blocks bypassed the engine's own appending, so count and state are set by hand before the
  // close.
  d.FileState = kFileAppended;
  Check(CloseDbf(d), "CloseDbf");
}

void WriteLogbookTable(const std::string& path, int records) {
  std::mt19937 rng(1);
  // One number is drawn per record, in record order from seed 1, just as AllCalls does; another
  // draw here would break the match.
  WriteTable(path, LogbookFields(), records, [&rng](int, std::string& rec, const TableDesc& d) {
    rec.assign(d.RecLen, 'x');
    rec[0] = ' ';
    rec.replace(1, 10, CallOf(rng()));
  });
}

uint16_t FieldOffset(const TableDesc& d, const std::string& name) {
  for (const FieldEntry& f : d.Fields) {
    if (f.Name == name) return f.Offset;
  }
  std::fprintf(stderr, "no field %s in %s\n", name.c_str(), d.Path.c_str());
  std::exit(1);
}

namespace {

struct ScratchDir {
  std::string path;
  ScratchDir() {
    // A writable array, because mkdtemp replaces the X's in place.
    char tmpl[] = "/tmp/kelvane-bench-XXXXXX";
    if (!mkdtemp(tmpl)) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    path = tmpl;
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace

std::string ScratchFile(const std::string& name) {
  // Created on the first call and shared by all later ones.
  static ScratchDir dir;
  return dir.path + "/" + name;
}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
  // A later run of the same name replaces the earlier time. Times are in the benchmark's own unit,
  // so a ratio needs two benchmarks of equal unit.
  for (const Run& r : runs) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
  ConsoleReporter::ReportRuns(runs);
}

double RatioReporter::MeanRealTime(const std::string& name) const {
  for (const auto& [run, t] : times_) {
    // The added slash keeps "BM_X/10" from matching "BM_X/1000000". When several runs match, the
    // first in name order is returned.
    if (run == name || run.rfind(name + "/", 0) == 0) return t;
  }
  return 0;
}

void RatioReporter::PrintRatio(const std::string& a, const std::string& b) const {
  const double ta = MeanRealTime(a), tb = MeanRealTime(b);
  if (ta > 0 && tb > 0) std::printf("  %-22s / %-22s = %6.2f\n", a.c_str(), b.c_str(), ta / tb);
}

}  // namespace kelvane::bench
