// The gallery on a log of 10,000 records, each with a picture of its own
// (a 320 x 256 JPEG test card, the size SSTV sends), opened the way the
// user opens it (Log > Gallery). The first opening makes every thumbnail
// into an empty cache in the background; the second finds them there. The
// time runs until the cache holds every thumbnail (shown_ms).
//
// Beside it, each run reports how long the Gallery command itself held the
// window (command_ms), how long until the thumbnails in view were shown
// (in_view_ms), how long until every record was listed (listed_ms), the
// longest the window's event loop went without turning meanwhile
// (longest_stall_ms, from a timer of 5 ms that notes the gaps between its
// ticks) and the memory the program has taken at most (max_rss_mb).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/gallery_view.h"
#include "app/log_commands.h"
#include "app/main_window.h"
#include "app/modal_seam.h"
#include "app/pictures.h"
#include "app/startup.h"
#include "bench/bench_support.h"
#include "bench/window_bench.h"

namespace {

constexpr int kPictures = 10000;

std::string PictureName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "P%05d.JPG", i);
  return name;
}

// The log and its pictures in a directory of their own, made once. A few
// test cards are drawn and their bytes written under every name: the
// thumbnails are made from the files all the same.
const std::string& LogDir() {
  static std::string dir;
  if (!dir.empty()) return dir;
  dir = kelvane::bench::ScratchFile("gallery_log");
  std::filesystem::create_directory(dir);
  std::vector<QByteArray> cards;
  for (int seed = 0; seed < 16; ++seed) {
    QImage card = kelvane::app::TestCard(QString("K%1AB").arg(seed), "GALLERY", 320, 256, seed);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    card.save(&buffer, "JPG", 85);
    cards.push_back(bytes);
  }
  for (int i = 0; i < kPictures; ++i) {
    QFile f(QString::fromStdString(dir + "/" + PictureName(i)));
    kelvane::bench::Check(f.open(QIODevice::WriteOnly) && f.write(cards[i % cards.size()]) > 0,
                          "writing a picture");
  }
  kelvane::bench::WriteTable(
      dir + "/vestra.dbf", kelvane::bench::LogbookFields(), kPictures,
      [](int i, std::string& rec, const kelvane::TableDesc& d) {
        std::string call = kelvane::bench::CallOf(uint32_t(i) * 7919u);
        rec.replace(kelvane::bench::FieldOffset(d, "CALL"), call.size(), call);
        std::string pix = PictureName(i);
        rec.replace(kelvane::bench::FieldOffset(d, "PIXNAME"), pix.size(), pix);
      });
  // The write leaves the engine reset; start it again as the program does.
  kelvane::app::StartKelvane();
  return dir;
}

// The window on the log, made once (and closed before the application
// ends); its gallery caches into a folder of the benchmark's own.
std::unique_ptr<kelvane::app::TForm1> form;

kelvane::app::TForm1& Form() {
  if (form) return *form;
  const std::string& dir = LogDir();
  QDir::setCurrent(QString::fromStdString(dir));
  kelvane::app::Form1Options options;
  options.program_dir = QString::fromStdString(dir);
  options.settings_file = QString::fromStdString(kelvane::bench::ScratchFile("gallery.ini"));
  form = std::make_unique<kelvane::app::TForm1>(options);
  form->Commands->ThumbnailCache =
      QString::fromStdString(kelvane::bench::ScratchFile("gallery_cache"));
  form->show();
  QApplication::processEvents();
  return *form;
}

struct Opening {
  double command_ms = 0, in_view_ms = 0, listed_ms = 0, shown_ms = 0, longest_stall_ms = 0;
};

// True when every row the gallery shows has its thumbnail.
bool ViewShown(kelvane::app::GalleryView* g) {
  QRect view = g->List()->viewport()->rect();
  int rows = 0;
  for (int row = 0; row < g->Model()->rowCount(); ++row) {
    QRect at = g->List()->visualRect(g->Model()->index(row));
    if (at.top() >= view.bottom()) break;
    if (!at.intersects(view)) continue;
    if (!g->Model()->HasThumbnail(row)) return false;
    ++rows;
  }
  return rows > 0;
}

// Log > Gallery, then the event loop until every thumbnail is shown.
Opening OpenGallery(kelvane::app::TForm1& form) {
  Opening o;
  QElapsedTimer clock, since_tick;
  QTimer probe;
  probe.setInterval(5);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    o.longest_stall_ms = std::max(o.longest_stall_ms, double(since_tick.elapsed()));
    since_tick.restart();
  });
  clock.start();
  since_tick.start();
  probe.start();
  form.Commands->GalleryAction->trigger();
  o.command_ms = double(clock.nsecsElapsed()) / 1e6;
  o.longest_stall_ms = std::max(o.longest_stall_ms, o.command_ms);
  kelvane::app::GalleryView* g = form.Commands->Gallery;
  while (g->Filling() || g->Pending() > 0) {
    QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    double now = double(clock.nsecsElapsed()) / 1e6;
    if (o.in_view_ms == 0 && ViewShown(g)) o.in_view_ms = now;
    if (o.listed_ms == 0 && !g->Filling()) o.listed_ms = now;
  }
  o.shown_ms = double(clock.nsecsElapsed()) / 1e6;
  return o;
}

void Report(benchmark::State& state, const Opening& o) {
  state.counters["command_ms"] = o.command_ms;
  state.counters["in_view_ms"] = o.in_view_ms;
  state.counters["listed_ms"] = o.listed_ms;
  state.counters["shown_ms"] = o.shown_ms;
  state.counters["longest_stall_ms"] = o.longest_stall_ms;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["max_rss_mb"] = double(usage.ru_maxrss) / 1024.0;
}

void BM_GalleryFirstOpening(benchmark::State& state) {
  kelvane::app::TForm1& form = Form();
  Opening o;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(form.Commands->ThumbnailCache.toStdString());
    state.ResumeTiming();
    o = OpenGallery(form);
  }
  Report(state, o);
}

void BM_GallerySecondOpening(benchmark::State& state) {
  kelvane::app::TForm1& form = Form();
  // The cache is full once the gallery has been shown.
  OpenGallery(form);
  Opening o;
  for (auto _ : state) o = OpenGallery(form);
  Report(state, o);
}

BENCHMARK(BM_GalleryFirstOpening)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_GallerySecondOpening)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return kelvane::bench::RunWindowBenchmarks(argc, argv, nullptr, [] { form.reset(); });
}
