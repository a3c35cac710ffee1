// The kill test (crash_workload.h): two kelvane-db writers on one indexed
// table with memos, killed at random moments, the files checked after
// every kill against every step reported done.
//
// The suite runs a few kills on fixed seeds, the full-disk run on a small
// tmpfs (as root), and shows that the check finds each kind of damage.
// KELVANE_CRASH_SECONDS=n (make crash SECONDS=n) runs new seeds for most
// of n seconds and the full-disk run for the rest; KELVANE_CRASH_SEED
// replays a seed, KELVANE_CRASH_TRACE=1 prints every step and every line
// the writers give back.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>

#include "tests/cli/crash_check.h"
#include "tests/cli/crash_workload.h"
#include "tests/support/temp_dir.h"

namespace kelvane {
namespace {

using testing::TempDir;
using namespace testing::crash;

std::string Summary(const Totals& t) {
  std::string s = std::to_string(t.kills) + " kills, " + std::to_string(t.steps) +
                  " steps checked, " + std::to_string(t.losses) + " losses";
  for (const std::string& p : t.problems) s += "\n  " + p;
  return s;
}

double SecondsAsked() {
  const char* s = std::getenv("KELVANE_CRASH_SECONDS");
  return s ? std::atof(s) : 0;
}

uint32_t SeedOr(uint32_t fixed) {
  if (const char* s = std::getenv("KELVANE_CRASH_SEED")) return std::strtoul(s, nullptr, 10);
  return fixed ? fixed : std::random_device{}();
}

void PrintTotals(const char* what, uint32_t seed, const Totals& t) {
  std::cout << what << " (seed " << seed << "): kills " << t.kills << ", checks " << t.checks
            << ", steps checked " << t.steps << ", records checked " << t.records
            << ", stale indexes repaired " << t.stale_repaired << ", full-disk failures "
            << t.disk_full << ", losses " << t.losses << " after " << t.damaged_kills << " kills\n";
  for (const auto& [step, n] : t.damage_in_flight)
    std::cout << "  a loss after a kill in " << step << ": " << n << "\n";
  for (const auto& [note, n] : t.notes) std::cout << "  notice x" << n << ": " << note << "\n";
}

Totals RunKills(const Options& o) {
  TempDir root;
  const std::string data = root.File("data");
  std::filesystem::create_directory(data);
  std::cout << "kill test, seed " << o.seed << "\n";
  return Workload(root.path(), data, o, std::cout).Run();
}

TEST(CrashTest, KilledWritersLoseNothingReportedDone) {
  for (uint32_t seed : {11u, 12u}) {
    Options o;
    o.seed = SeedOr(seed);
    o.kills = 5;
    const Totals t = RunKills(o);
    PrintTotals("kills", o.seed, t);
    EXPECT_EQ(t.losses, 0) << Summary(t);
    EXPECT_EQ(t.kills, 5);
    EXPECT_GT(t.steps, 0) << "the writers got work done between the kills";
  }
}

TEST(CrashTest, NewSeedsUntilTimeIsUp) {
  const double seconds = SecondsAsked();
  if (seconds <= 0) GTEST_SKIP() << "KELVANE_CRASH_SECONDS is not set";
  Options o;
  o.seed = SeedOr(0);
  o.seconds = geteuid() == 0 ? seconds * 0.8 : seconds;
  const Totals t = RunKills(o);
  PrintTotals("kill test", o.seed, t);
  EXPECT_EQ(t.losses, 0) << Summary(t);
}

// A tmpfs of its own, mounted for one run and unmounted after it.
class SmallDisk {
 public:
  SmallDisk(const std::string& dir, const char* size) : dir_(dir) {
    std::filesystem::create_directory(dir);
    mounted_ =
        ::mount("tmpfs", dir.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount(dir_.c_str());
  }
  bool mounted() const { return mounted_; }

 private:
  std::string dir_;
  bool mounted_ = false;
};

// On a disk that fills up, every failure is reported as an error (a full
// disk) and the files check clean after it, kills in between included.
TEST(CrashTest, AFullDiskIsReportedAndLeavesTheFilesSound) {
  if (geteuid() != 0) {
    std::cout << "not root: the full-disk run on a 2 MB tmpfs is skipped\n";
    GTEST_SKIP() << "not root: the full-disk run on a 2 MB tmpfs is skipped";
  }
  TempDir root;
  SmallDisk disk(root.File("disk"), "2m");
  if (!disk.mounted()) {
    std::cout << "the 2 MB tmpfs cannot be mounted here: the full-disk run is skipped\n";
    GTEST_SKIP() << "mount of a tmpfs refused";
  }
  Options o;
  o.seed = SeedOr(21);
  o.long_memo = 12000;
  o.live_per_writer = 100000;  // no deletes for room: the disk fills up
  o.disk_full_failures = 6;
  o.ballast = 256 * 1024;
  o.exclusive_percent = 2;  // mostly appends and changes: they meet the full disk
  const double seconds = SecondsAsked();
  o.seconds = seconds > 0 ? seconds * 0.2 : 120;
  std::cout << "full-disk run, seed " << o.seed << "\n";
  const Totals t = Workload(root.path(), root.File("disk"), o, std::cout).Run();
  PrintTotals("full disk", o.seed, t);
  EXPECT_EQ(t.losses, 0) << Summary(t);
  EXPECT_EQ(t.disk_full, o.disk_full_failures) << "the disk filled up and it was reported";
}

}  // namespace
}  // namespace kelvane
