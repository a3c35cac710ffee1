// The window on a log of 10 records and on one of 1,000,000 (with its
// index): time from start to the first painted window, and a move to the
// next record with the repaint it causes. The large log should cost at
// most 1.5 times the small one; the ratios are printed at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QScrollBar>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "app/log_table.h"
#include "app/main_window.h"
#include "app/modal_seam.h"
#include "app/startup.h"
#include "app/tz_grid.h"
#include "bench/bench_support.h"
#include "bench/window_bench.h"
#include "components/tz_dbf.h"

namespace {

// The log of n records in a directory of its own, made once, its index
// built by a first start. The records go straight into the file in large
// blocks, much faster than appending one by one.
const std::string& LogDir(int n) {
  static std::map<int, std::string> dirs;
  auto it = dirs.find(n);
  if (it != dirs.end()) return it->second;
  const std::string dir = kelvane::bench::ScratchFile("log_" + std::to_string(n));
  std::filesystem::create_directory(dir);
  kelvane::bench::WriteTable(dir + "/vestra.dbf", kelvane::bench::LogbookFields(), n,
                             [](int i, std::string& rec, const kelvane::TableDesc& d) {
                               // Call signs in a scrambled order, so that the index order is not
                               // the record order.
                               unsigned k = static_cast<unsigned>(i) * 2654435761u % 1000003u;
                               char call[16];
                               std::snprintf(call, sizeof call, "K%07u", k);
                               rec.replace(kelvane::bench::FieldOffset(d, "CALL"),
                                           std::strlen(call), call);
                               rec.replace(kelvane::bench::FieldOffset(d, "CAT"), 7, "SCENERY");
                             });
  // The write leaves the engine reset; start it again as the program does.
  kelvane::app::StartKelvane();
  QDir::setCurrent(QString::fromStdString(dir));
  { kelvane::app::TForm1 first(kelvane::app::Form1Options{QString::fromStdString(dir)}); }
  return dirs[n] = dir;
}

// The window on the log of n records, shown and painted once.
std::unique_ptr<kelvane::app::TForm1> PaintedForm(int n) {
  const std::string& dir = LogDir(n);
  QDir::setCurrent(QString::fromStdString(dir));
  auto form = std::make_unique<kelvane::app::TForm1>(
      kelvane::app::Form1Options{QString::fromStdString(dir)});
  form->show();
  form->grab();
  return form;
}

void BM_StartToFirstPaint(benchmark::State& state) {
  const std::string& dir = LogDir(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    QDir::setCurrent(QString::fromStdString(dir));
    kelvane::app::TForm1 form(kelvane::app::Form1Options{QString::fromStdString(dir)});
    form.show();
    QPixmap painted = form.grab();  // paints every control once
    benchmark::DoNotOptimize(painted);
  }
}

void BM_NextRecordAndRepaint(benchmark::State& state) {
  const std::unique_ptr<kelvane::app::TForm1> form = PaintedForm(static_cast<int>(state.range(0)));
  int moves = 0;
  for (auto _ : state) {
    // Back to the top now and then, so the walk stays among the first
    // records for both sizes.
    if (++moves % 8 == 0) form->TzDbf1()->GoTop();
    form->nextRecClick();
    QPixmap painted = form->grab();
    benchmark::DoNotOptimize(painted);
  }
}

// The grid paging down through the large log (each step reads and paints
// one page of rows), the way a user holds Page Down.
void BM_GridPageDown(benchmark::State& state) {
  const std::unique_ptr<kelvane::app::TForm1> form = PaintedForm(static_cast<int>(state.range(0)));
  QScrollBar* bar = form->TzGrid1->verticalScrollBar();
  for (auto _ : state) {
    if (bar->value() >= bar->maximum()) bar->setValue(0);
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    QPixmap painted = form->TzGrid1->grab();
    benchmark::DoNotOptimize(painted);
  }
  state.counters["rows_read_per_page"] = benchmark::Counter(
      static_cast<double>(form->TzGrid1->Model()->RowsRead()), benchmark::Counter::kAvgIterations);
}

// The worst jump: the scroll bar dragged at once to the middle of the
// large log with nothing read before (the rows are walked from the nearer
// end of the index).
void BM_GridJumpToMiddle(benchmark::State& state) {
  const std::unique_ptr<kelvane::app::TForm1> form = PaintedForm(static_cast<int>(state.range(0)));
  QScrollBar* bar = form->TzGrid1->verticalScrollBar();
  for (auto _ : state) {
    state.PauseTiming();
    form->TzGrid1->TableChanged();  // forget every row read
    state.ResumeTiming();
    bar->setValue(bar->maximum() / 2);
    QPixmap painted = form->TzGrid1->grab();
    benchmark::DoNotOptimize(painted);
  }
}

BENCHMARK(BM_StartToFirstPaint)->Arg(10)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NextRecordAndRepaint)->Arg(10)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridPageDown)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridJumpToMiddle)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Prints, after the runs, the large log's time over the small log's.
class LogSizeReporter : public kelvane::bench::RatioReporter {
 public:
  void Finalize() override {
    RatioReporter::Finalize();
    for (const char* name : {"BM_StartToFirstPaint", "BM_NextRecordAndRepaint"}) {
      double small = MeanRealTime(std::string(name) + "/10");
      double large = MeanRealTime(std::string(name) + "/1000000");
      if (small > 0)
        std::printf("%s: 1,000,000 records / 10 records = %.2f (goal <= 1.5)\n", name,
                    large / small);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  LogSizeReporter reporter;
  return kelvane::bench::RunWindowBenchmarks(argc, argv, &reporter);
}
