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
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "app/log_table.h"
#include "app/main_window.h"
#include "app/modal_seam.h"
#include "app/startup.h"
#include "app/tz_grid.h"
#include "components/tz_dbf.h"

namespace {

// Writes a log of n records straight in the dBASE III layout (header of 32
// bytes, 9 field descriptors of 32, the 0x0D mark; records of 1 + 212
// bytes), much faster than appending one by one.
void WriteLog(const std::string& path, int n) {
  const struct {
    const char* name;
    int len;
  } fields[] = {{"CALL", 10},  {"NAME", 25},  {"CAT", 10}, {"QTH", 25},    {"COUNTRY", 15},
                {"EMAIL", 35}, {"HPAGE", 35}, {"REM", 45}, {"PIXNAME", 12}};
  int rec_len = 1;
  for (auto& f : fields) rec_len += f.len;
  int header_len = 32 + 9 * 32 + 1;
  std::string h(32, '\0');
  h[0] = 0x03;
  h[1] = 126;
  h[2] = 12;
  h[3] = 22;
  std::memcpy(&h[4], &n, 4);
  h[8] = static_cast<char>(header_len & 0xFF);
  h[9] = static_cast<char>(header_len >> 8);
  h[10] = static_cast<char>(rec_len & 0xFF);
  h[11] = static_cast<char>(rec_len >> 8);
  for (auto& f : fields) {
    std::string d(32, '\0');
    std::memcpy(&d[0], f.name, std::strlen(f.name));
    d[11] = 'C';
    d[16] = static_cast<char>(f.len);
    h += d;
  }
  h += '\x0D';
  std::ofstream out(path, std::ios::binary);
  out << h;
  std::string rec(rec_len, ' ');
  for (int i = 0; i < n; ++i) {
    // Call signs in a scrambled order, so that the index order is not the
    // record order.
    unsigned k = static_cast<unsigned>(i) * 2654435761u % 1000003u;
    char call[16];
    std::snprintf(call, sizeof call, "K%07u", k);
    std::memset(&rec[0], ' ', rec.size());
    std::memcpy(&rec[1], call, std::strlen(call));
    std::memcpy(&rec[1 + 10 + 25], "SCENERY", 7);
    out.write(rec.data(), rec.size());
  }
  out << '\x1A';
}

struct Log {
  std::string dir;
};

std::map<int, Log>& Logs() {
  static std::map<int, Log> logs;
  return logs;
}

// The log of n records, made once, its index built by a first start.
const std::string& LogDir(int n) {
  auto it = Logs().find(n);
  if (it != Logs().end()) return it->second.dir;
  char tmpl[] = "/tmp/kelvane-bench-XXXXXX";
  std::string dir = ::mkdtemp(tmpl);
  WriteLog(dir + "/vestra.dbf", n);
  QDir::setCurrent(QString::fromStdString(dir));
  { kelvane::app::TForm1 first(kelvane::app::Form1Options{QString::fromStdString(dir)}); }
  return Logs()[n].dir = dir;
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
  const std::string& dir = LogDir(static_cast<int>(state.range(0)));
  QDir::setCurrent(QString::fromStdString(dir));
  kelvane::app::TForm1 form(kelvane::app::Form1Options{QString::fromStdString(dir)});
  form.show();
  form.grab();
  int moves = 0;
  for (auto _ : state) {
    // Back to the top now and then, so the walk stays among the first
    // records for both sizes.
    if (++moves % 8 == 0) form.TzDbf1()->GoTop();
    form.nextRecClick();
    QPixmap painted = form.grab();
    benchmark::DoNotOptimize(painted);
  }
}

// The grid paging down through the large log (each step reads and paints
// one page of rows), the way a user holds Page Down.
void BM_GridPageDown(benchmark::State& state) {
  const std::string& dir = LogDir(static_cast<int>(state.range(0)));
  QDir::setCurrent(QString::fromStdString(dir));
  kelvane::app::TForm1 form(kelvane::app::Form1Options{QString::fromStdString(dir)});
  form.show();
  form.grab();
  QScrollBar* bar = form.TzGrid1->verticalScrollBar();
  for (auto _ : state) {
    if (bar->value() >= bar->maximum()) bar->setValue(0);
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    QPixmap painted = form.TzGrid1->grab();
    benchmark::DoNotOptimize(painted);
  }
  state.counters["rows_read_per_page"] = benchmark::Counter(
      static_cast<double>(form.TzGrid1->Model()->RowsRead()), benchmark::Counter::kAvgIterations);
}

// The worst jump: the scroll bar dragged at once to the middle of the
// large log with nothing read before (the rows are walked from the nearer
// end of the index).
void BM_GridJumpToMiddle(benchmark::State& state) {
  const std::string& dir = LogDir(static_cast<int>(state.range(0)));
  QDir::setCurrent(QString::fromStdString(dir));
  kelvane::app::TForm1 form(kelvane::app::Form1Options{QString::fromStdString(dir)});
  form.show();
  form.grab();
  QScrollBar* bar = form.TzGrid1->verticalScrollBar();
  for (auto _ : state) {
    state.PauseTiming();
    form.TzGrid1->TableChanged();  // forget every row read
    state.ResumeTiming();
    bar->setValue(bar->maximum() / 2);
    QPixmap painted = form.TzGrid1->grab();
    benchmark::DoNotOptimize(painted);
  }
}

BENCHMARK(BM_StartToFirstPaint)->Arg(10)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NextRecordAndRepaint)->Arg(10)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridPageDown)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridJumpToMiddle)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Collects the per-iteration times to print the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const char* name : {"BM_StartToFirstPaint", "BM_NextRecordAndRepaint"}) {
      double small = times_[std::string(name) + "/10"];
      double large = times_[std::string(name) + "/1000000"];
      if (small > 0)
        std::printf("%s: 1,000,000 records / 10 records = %.2f (goal <= 1.5)\n", name,
                    large / small);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

// Qt's offscreen platform warns about what it cannot do on every show.
void QuietQt(QtMsgType type, const QMessageLogContext&, const QString& msg) {
  if (type == QtWarningMsg && msg.startsWith("This plugin does not support")) return;
  std::fprintf(stderr, "%s\n", qPrintable(msg));
}

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(QuietQt);
  QApplication app(argc, argv);
  kelvane::app::StartKelvane();
  kelvane::app::SetModalAnswerer([](const kelvane::app::ModalQuestion&) {
    return kelvane::app::ModalAnswer{QMessageBox::Ok, {}};
  });
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (auto& [n, log] : Logs()) std::filesystem::remove_all(log.dir);
  return 0;
}
