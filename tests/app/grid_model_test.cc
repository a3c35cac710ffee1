#include "app/grid_model.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "tests/app/qt_app.h"

namespace kelvane::app {
namespace {

// A table in memory: records numbered 1..n, shown in the order of their
// key and limited by a filter, with a cursor that counts every record it
// reads, so tests can see how much of the table a view touched.
class FakeSource : public GridRowSource {
 public:
  explicit FakeSource(int n, std::function<std::string(int)> key = nullptr)
      : n_(n), key_(Pad), sorted_(static_cast<bool>(key)) {
    if (key) key_ = std::move(key);
    Rebuild();
  }
  static std::string Pad(int r) {
    std::string s = std::to_string(r);
    return std::string(8 - s.size(), '0') + s;
  }
  void SetFilter(std::function<bool(int)> f) {
    filter_ = std::move(f);
    Rebuild();
  }
  void SetKey(int recno, std::string key) {
    overrides_[recno] = std::move(key);
    sorted_ = true;
    Rebuild();
  }
  std::string KeyOf(int r) const {
    auto o = overrides_.find(r);
    return o != overrides_.end() ? o->second : key_(r);
  }
  void Rebuild() {
    order_.clear();
    for (int r = 1; r <= n_; ++r)
      if (!filter_ || filter_(r)) order_.push_back(r);
    if (sorted_)
      std::stable_sort(order_.begin(), order_.end(),
                       [&](int a, int b) { return KeyOf(a) < KeyOf(b); });
    position_.assign(n_ + 1, -1);
    for (size_t i = 0; i < order_.size(); ++i) position_[order_[i]] = static_cast<long>(i);
  }
  int ColumnCount() const override { return 2; }
  QString ColumnTitle(int c) const override { return c == 0 ? "KEY" : "RECNO"; }
  int32_t ExactRowCount() override { return filter_ ? -1 : static_cast<int32_t>(order_.size()); }
  int32_t CurrentRecNo() override { return current_ < order_.size() ? order_[current_] : 0; }
  void BeginWalk() override {
    EXPECT_FALSE(walking_);
    walking_ = true;
    saved_ = current_;
  }
  void EndWalk() override {
    walking_ = false;
    current_ = saved_;
  }
  bool First() override { return Move(0); }
  bool Last() override { return order_.empty() ? Fail() : Move(order_.size() - 1); }
  bool Next() override { return Move(cursor_ + 1); }
  bool Prior() override { return cursor_ == 0 ? Fail() : Move(cursor_ - 1); }
  bool Seek(int32_t recno) override {
    if (recno < 1 || recno > n_ || position_[recno] < 0) return Fail();
    return Move(static_cast<size_t>(position_[recno]));
  }
  int32_t RecNo() override { return order_.at(cursor_); }
  QStringList Cells() override {
    int r = RecNo();
    return {QString::fromStdString(KeyOf(r)), QString::number(r)};
  }
  bool Deleted() override { return false; }

  // The table's own current record (what the window's commands move).
  void SetCurrentIndex(size_t i) { current_ = i; }
  size_t reads = 0;

 private:
  int n_;
  std::function<std::string(int)> key_;
  bool sorted_;
  std::map<int, std::string> overrides_;
  std::vector<int> order_;
  std::vector<long> position_;

  bool Move(size_t i) {
    EXPECT_TRUE(walking_) << "the model moved the table outside a walk";
    if (i >= order_.size()) return Fail();
    cursor_ = i;
    ++reads;
    return true;
  }
  bool Fail() { return false; }
  std::function<bool(int)> filter_;
  size_t cursor_ = 0, current_ = 0, saved_ = 0;
  bool walking_ = false;
};

class GridModelTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::EnsureApp(); }
};

TEST_F(GridModelTest, RowsFollowTheOrderAndTheCurrentRecordIsMarked) {
  // Keys in reverse of the record numbers: row 0 is record 5.
  FakeSource src(5, [](int r) { return std::string(1, static_cast<char>('z' - r)); });
  GridModel model(&src);
  model.Reload();
  ASSERT_EQ(model.rowCount(), 5);
  ASSERT_EQ(model.columnCount(), 2);
  EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "KEY");
  for (int row = 0; row < 5; ++row)
    EXPECT_EQ(model.data(model.index(row, 1)).toString(), QString::number(5 - row)) << row;
  src.SetCurrentIndex(3);  // record 2
  EXPECT_EQ(model.SyncCurrent(), 3);
  EXPECT_EQ(model.headerData(3, Qt::Vertical).toString(), QString(QChar(0x25B6)));
  EXPECT_EQ(model.headerData(2, Qt::Vertical).toString(), "");
  EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
  EXPECT_EQ(model.RecordOfRow(4), 1);
}

TEST_F(GridModelTest, ShowingAMillionRecordsReadsOnlyTheRowsShown) {
  FakeSource src(1000000);
  GridModel model(&src);
  QTableView view;
  view.resize(600, 300);
  view.setModel(&model);
  view.verticalHeader()->setDefaultSectionSize(20);
  model.Reload();
  view.show();
  QApplication::processEvents();
  EXPECT_EQ(model.rowCount(), 1000000);
  EXPECT_EQ(model.data(model.index(0, 0)).toString(), "00000001");
  EXPECT_LT(src.reads, 1000u) << "a view of a few rows read " << src.reads;

  // Jumping to the end walks back from the bottom, not from the top.
  src.reads = 0;
  view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
  QApplication::processEvents();
  EXPECT_EQ(model.data(model.index(999999, 0)).toString(), "01000000");
  EXPECT_LT(src.reads, 1000u);

  // Scrolling on a page at a time reads a page at a time.
  src.reads = 0;
  view.verticalScrollBar()->setValue(0);
  QApplication::processEvents();
  for (int i = 0; i < 20; ++i) {
    view.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    QApplication::processEvents();
  }
  int top = view.rowAt(0);
  EXPECT_GT(top, 100);
  EXPECT_EQ(model.data(model.index(top, 1)).toString(), QString::number(top + 1));
  EXPECT_LT(src.reads, 3000u);
}

TEST_F(GridModelTest, RowOfARecordIsFoundFromTheNearestKnownRow) {
  FakeSource src(100000);
  GridModel model(&src);
  model.Reload();
  struct Case {
    int32_t recno;
    int row;
  } cases[] = {{1, 0}, {100000, 99999}, {70001, 70000}, {30000, 29999}, {70100, 70099}};
  for (const Case& c : cases) {
    src.reads = 0;
    EXPECT_EQ(model.RowOfRecord(c.recno), c.row) << c.recno;
    // Found by walking toward the nearer end or a row met before, never
    // across the whole table.
    EXPECT_LT(src.reads, 2u * 50000u + 1024u) << c.recno;
  }
  // Once met, a row is known at once.
  src.reads = 0;
  EXPECT_EQ(model.RowOfRecord(70001), 70000);
  EXPECT_EQ(src.reads, 0u);
  EXPECT_EQ(model.RowOfRecord(424242424), -1);
}

TEST_F(GridModelTest, FilteredRowsAreCountedAsTheViewReachesThem) {
  FakeSource src(10000);
  src.SetFilter([](int r) { return r % 3 == 0; });  // 3333 rows
  GridModel model(&src);
  model.Reload();
  EXPECT_EQ(model.rowCount(), GridModel::kFetchRows);
  EXPECT_TRUE(model.canFetchMore({}));
  while (model.canFetchMore({})) model.fetchMore({});
  EXPECT_EQ(model.rowCount(), 3333);
  EXPECT_EQ(model.data(model.index(3332, 1)).toString(), "9999");
  EXPECT_EQ(model.data(model.index(0, 1)).toString(), "3");

  // The current record beyond the rows counted so far extends the count.
  src.SetFilter([](int r) { return r % 2 == 0; });
  model.Reload();
  ASSERT_EQ(model.rowCount(), GridModel::kFetchRows);
  src.SetCurrentIndex(999);  // record 2000
  EXPECT_EQ(model.SyncCurrent(), 999);
  EXPECT_EQ(model.rowCount(), 1000);
  EXPECT_EQ(model.data(model.index(999, 1)).toString(), "2000");
}

TEST_F(GridModelTest, PagesLeaveTheCacheOldestFirstAndComeBackRight) {
  FakeSource src(20000);
  GridModel model(&src);
  model.Reload();
  // Far more pages than the cache holds.
  for (int page = 0; page < 3 * GridModel::kMaxPages; ++page) {
    int row = page * GridModel::kPageRows + 5;
    ASSERT_EQ(model.data(model.index(row, 1)).toString(), QString::number(row + 1));
  }
  // The first pages were dropped and are read again, from the nearest row
  // still known (an anchor), not from far away.
  src.reads = 0;
  EXPECT_EQ(model.data(model.index(7, 1)).toString(), "8");
  EXPECT_LE(src.reads, static_cast<size_t>(GridModel::kPageRows) + 1);
  EXPECT_EQ(model.RowOfRecord(8), 7);
  // A record of a dropped page is still found (through its page's anchor).
  EXPECT_EQ(model.RowOfRecord(GridModel::kPageRows * 3 + 1), GridModel::kPageRows * 3);
}

TEST_F(GridModelTest, ReloadShowsChangedRowsAndAnEmptyTable) {
  FakeSource src(3);
  GridModel model(&src);
  model.Reload();
  EXPECT_EQ(model.data(model.index(0, 0)).toString(), "00000001");
  src.SetKey(1, "zzz");  // record 1 now sorts last
  model.Reload();
  EXPECT_EQ(model.data(model.index(2, 0)).toString(), "zzz");
  EXPECT_EQ(model.data(model.index(0, 1)).toString(), "2");

  FakeSource empty(0);
  GridModel none(&empty);
  none.Reload();
  EXPECT_EQ(none.rowCount(), 0);
  EXPECT_EQ(none.SyncCurrent(), -1);
  EXPECT_FALSE(none.data(none.index(0, 0)).isValid());
}

}  // namespace
}  // namespace kelvane::app
