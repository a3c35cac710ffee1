// Pieces the benchmark programs share: the logbook's table layout, tables
// of a million records written in large blocks, a scratch directory, and
// the printing of engine / bare-system-call ratios after a run.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/table/table_desc.h"

namespace kelvane::bench {

// The logbook's nine character fields: 212 bytes, 213 with the deletion
// byte.
std::vector<FieldEntry> LogbookFields();

// Fills record `i` (0-based) of a table being written: `rec` holds the
// record's bytes, all blank, the deletion byte first; `d` tells where the
// fields are.
using RecordFiller = std::function<void(int i, std::string& rec, const TableDesc& d)>;

// Writes a table of `records` records with the given fields to `path`,
// the records straight into the file in large blocks (building a million
// records by appends would take longer than the benchmark). The engine is
// reset first and left without open tables; a failure ends the program.
void WriteTable(const std::string& path, std::vector<FieldEntry> fields, int records,
                const RecordFiller& fill);

// Where the named field starts in a record of `d`; a name not in the table
// ends the program.
uint16_t FieldOffset(const TableDesc& d, const std::string& name);

// A path in the program's own scratch directory, which is removed when the
// program ends.
std::string ScratchFile(const std::string& name);

// Writes the benchmarks' logbook table of `records` records to `path`: CALL
// from AllCalls' sequence, every other byte of a record 'x'.
void WriteLogbookTable(const std::string& path, int records);

// A call sign made from a random number, blank padded to 10 characters.
std::string CallOf(uint32_t x);
// The call signs of a million-record logbook table in record order (the
// sequence the benchmarks' tables are written with).
std::vector<std::string> AllCalls(int records);
// `n` call signs picked at random from AllCalls(records).
std::vector<std::string> SeekKeys(int records, int n);

// Ends the program, printing the engine's error, when `ok` is false.
void Check(bool ok, const char* what);

// The shortest wall-clock time of `runs` calls of `fn`, in seconds.
template <class Fn>
double BestSeconds(Fn&& fn, int runs = 3) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    const auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
  }
  return best;
}

// A counter of `per_iteration` items over the run, shown as a rate per
// second.
inline benchmark::Counter PerSecond(const benchmark::State& state, double per_iteration) {
  return benchmark::Counter(per_iteration * double(state.iterations()),
                            benchmark::Counter::kIsRate);
}

// The console reporter, keeping the mean real time of every benchmark so
// that the program can print ratios of two of them at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override;
  // Prints "a / b = ratio" when both benchmarks ran (a name matches with or
  // without its arguments).
  void PrintRatio(const std::string& a, const std::string& b) const;
  // The mean real time of the named benchmark (matched as above); 0 when it
  // did not run.
  double MeanRealTime(const std::string& name) const;

 private:
  std::map<std::string, double> times_;
};

}  // namespace kelvane::bench
