#include "bench/bench_support.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "engine/engine_state.h"
#include "engine/os/file_system.h"
#include "engine/table/dbf_file.h"
#include "engine/table/errors.h"

namespace kelvane::bench {

std::vector<FieldEntry> LogbookFields() {
  return {{"CALL", 'C', 10},  {"NAME", 'C', 25},    {"CAT", 'C', 10},
          {"QTH", 'C', 25},   {"COUNTRY", 'C', 15}, {"EMAIL", 'C', 35},
          {"HPAGE", 'C', 35}, {"REM", 'C', 45},     {"PIXNAME", 'C', 12}};
}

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
  for (int done = 0; done < records; done += kPerBlock) {
    block.clear();
    for (int i = done; i < records && i < done + kPerBlock; ++i) {
      std::string rec(d.RecLen, ' ');
      fill(i, rec, d);
      block += rec;
    }
    size_t written = 0;
    const uint64_t at = d.HeaderLen + uint64_t(done) * d.RecLen;
    if (Eng().Fs->WriteAt(d.FileHandle, at, block.data(), block.size(), &written) != 0 ||
        written != block.size()) {
      Check(false, "writing the records");
    }
  }
  // The close writes the record count and the end mark.
  d.RecordCount = records;
  d.FileState = kFileAppended;
  Check(CloseDbf(d), "CloseDbf");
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
  static ScratchDir dir;
  return dir.path + "/" + name;
}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& r : runs) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
  ConsoleReporter::ReportRuns(runs);
}

double RatioReporter::MeanRealTime(const std::string& name) const {
  for (const auto& [run, t] : times_) {
    if (run == name || run.rfind(name + "/", 0) == 0) return t;
  }
  return 0;
}

void RatioReporter::PrintRatio(const std::string& a, const std::string& b) const {
  const double ta = MeanRealTime(a), tb = MeanRealTime(b);
  if (ta > 0 && tb > 0) std::printf("  %-22s / %-22s = %6.2f\n", a.c_str(), b.c_str(), ta / tb);
}

}  // namespace kelvane::bench
