// Memo file costs, each beside a bare loop doing the same file work in the
// same run:
//   - writing 100,000 memos of 1 KB through the memo engine (each append
//     padded to whole blocks, header rewritten and the file flushed, as the
//     engine does) beside a bare loop of positional writes of the same bytes,
//     once with the same flush per memo and once without;
//   - reading them all back as lines beside a bare loop of positional reads
//     of the same blocks that looks for the end byte;
//   - packing a memo file where half the memos are dead beside a bare loop
//     that copies the live memos to a new file and renames it.
// Counters: seconds of each side and the ratio engine / bare.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/memo/memo_file.h"
#include "engine/memo/memo_pack.h"
#include "engine/memo/memo_reader.h"
#include "engine/memo/memo_stream.h"
#include "engine/startup.h"
#include "engine/table/dbf_file.h"
#include "engine/table/record_image.h"
#include "engine/table/record_update.h"
#include "engine/table/work_areas.h"

namespace {

using namespace kelvane;

constexpr int kMemos = 100000;

// The wall-clock seconds of one call of `fn`.
template <class Fn>
double SecondsOf(Fn&& fn) {
  return bench::BestSeconds(fn, 1);
}

// 16 lines of 62 characters: 1024 bytes with their line ends.
std::vector<std::string> KiloLines(int n) {
  std::vector<std::string> lines;
  for (int i = 0; i < 16; ++i) {
    std::string l = "memo " + std::to_string(n) + " line " + std::to_string(i) + " ";
    l.resize(62, 'a' + i);
    lines.push_back(l);
  }
  return lines;
}

std::string BytesOf(const std::vector<std::string>& lines) {
  std::string s;
  for (size_t i = 0; i < lines.size(); ++i) s += lines[i] + (i + 1 < lines.size() ? "\r\n" : "");
  return s + "\r\n\x1A\x1A";
}

void OpenTable(const std::string& name) {
  ResetEngine();
  StartEngine();
  ShowErrorsOff();
  std::vector<FieldEntry> defs = {{"CALL", 'C', 8, 0, 0}, {"NOTE", 'M', 10, 0, 0}};
  const std::string path = bench::ScratchFile(name + ".dbf");
  if (!CreateDbf(path, defs) || !USE(path + " EXCLUSIVE")) std::abort();
}

void BM_WriteAndRead100kMemos(benchmark::State& state) {
  for (auto _ : state) {
    OpenTable("write");
    std::vector<int32_t> blocks(kMemos);
    const double engine_write = SecondsOf([&] {
      for (int i = 0; i < kMemos; ++i) {
        blocks[i] = WriteMemoLines(KiloLines(i));
        if (blocks[i] == 0) std::abort();
      }
    });

    std::vector<std::string> lines;
    size_t chars = 0;
    const double engine_read = SecondsOf([&] {
      for (int i = 0; i < kMemos; ++i) {
        if (!ReadMemoLines(blocks[i], &lines)) std::abort();
        chars += lines.size();
      }
    });
    benchmark::DoNotOptimize(chars);
    CloseAll();

    // The bare loops: the same bytes at the same offsets of a plain file.
    const std::string bare = bench::ScratchFile("bare.dbt");
    double bare_write[2] = {0, 0};
    for (int flush = 0; flush < 2; ++flush) {
      int fd = ::open(bare.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
      char header[512] = {};
      if (::pwrite(fd, header, sizeof header, 0) != 512) std::abort();
      uint64_t size = 512;
      bare_write[flush] = SecondsOf([&] {
        for (int i = 0; i < kMemos; ++i) {
          const std::string b = BytesOf(KiloLines(i));
          const uint64_t base = (size + 511) / 512 * 512;
          if (::pwrite(fd, b.data(), b.size(), off_t(base)) != ssize_t(b.size())) std::abort();
          size = base + b.size();
          const uint32_t next = uint32_t((size + 511) / 512);
          if (::pwrite(fd, &next, 4, 0) != 4) std::abort();
          if (flush) ::fsync(fd);
        }
      });
      ::close(fd);
    }
    int fd = ::open(bare.c_str(), O_RDONLY);
    char piece[512];
    size_t ends = 0;
    const double bare_read = SecondsOf([&] {
      for (int i = 0; i < kMemos; ++i) {
        off_t at = off_t(blocks[i]) * 512;
        for (;;) {
          ssize_t got = ::pread(fd, piece, sizeof piece, at);
          if (got <= 0) break;
          at += got;
          if (std::memchr(piece, 0x1A, size_t(got))) {
            ++ends;
            break;
          }
        }
      }
    });
    benchmark::DoNotOptimize(ends);
    ::close(fd);

    state.counters["engine_write_s"] = engine_write;
    state.counters["bare_write_flush_s"] = bare_write[1];
    state.counters["bare_write_s"] = bare_write[0];
    state.counters["write_ratio_flush"] = engine_write / bare_write[1];
    state.counters["write_ratio"] = engine_write / bare_write[0];
    state.counters["engine_read_s"] = engine_read;
    state.counters["bare_read_s"] = bare_read;
    state.counters["read_ratio"] = engine_read / bare_read;
  }
}
BENCHMARK(BM_WriteAndRead100kMemos)->Iterations(1)->Unit(benchmark::kSecond);

// A table of 20,000 records whose memo file holds 40,000 memos of 1 KB:
// every record's current memo and one dead older copy.
void BM_PackHalfDead(benchmark::State& state) {
  constexpr int kRecords = 20000;
  for (auto _ : state) {
    OpenTable("pack");
    WorkArea& a = *CurrentWorkArea();
    const size_t memo_at = ImageFieldOffset(a.Dbf, 2);
    std::vector<int32_t> live;
    for (int r = 0; r < kRecords; ++r) {
      WriteMemoLines(KiloLines(r));  // dead: replaced by the next one
      int32_t b = WriteMemoLines(KiloLines(r + 1));
      live.push_back(b);
      ClearRecord(a);
      std::memcpy(a.Image + memo_at, &b, 4);
      if (!Append()) std::abort();
    }
    const double engine = SecondsOf([] {
      if (!PackMemoFile()) std::abort();
    });
    CloseAll();

    // Bare: copy the live memos (whole pieces up to the end byte) from a
    // copy of the unpacked file into a new one, then rename it.
    OpenTable("pack_bare_src");
    for (int r = 0; r < kRecords; ++r) {
      WriteMemoLines(KiloLines(r));
      WriteMemoLines(KiloLines(r + 1));
    }
    const std::string src = MemoName();
    CloseAll();
    const std::string dst = bench::ScratchFile("bare_pack.$$$");
    const double bare = SecondsOf([&] {
      int in = ::open(src.c_str(), O_RDONLY);
      int out = ::open(dst.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
      char piece[512] = {};
      uint64_t size = 0;
      if (::pwrite(out, piece, 512, 0) != 512) std::abort();
      size = 512;
      for (int32_t b : live) {
        size = (size + 511) / 512 * 512;
        off_t at = off_t(b) * 512;
        for (;;) {
          ssize_t got = ::pread(in, piece, sizeof piece, at);
          if (got <= 0) break;
          at += got;
          const char* end = static_cast<const char*>(std::memchr(piece, 0x1A, size_t(got)));
          size_t n = end ? size_t(end - piece) + 2 : size_t(got);
          if (n > size_t(got)) n = size_t(got);
          if (::pwrite(out, piece, n, off_t(size)) != ssize_t(n)) std::abort();
          size += n;
          if (end) break;
        }
      }
      ::fsync(out);
      ::close(out);
      ::close(in);
      ::rename(dst.c_str(), src.c_str());
    });
    state.counters["engine_pack_s"] = engine;
    state.counters["bare_pack_s"] = bare;
    state.counters["pack_ratio"] = engine / bare;
  }
}
BENCHMARK(BM_PackHalfDead)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
