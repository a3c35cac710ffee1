// The table model behind the record grid. It shows the records of a table
// in the table's current order and filter, one row per record, and reads
// only the rows the view asks for: rows are read a page at a time by
// walking the table from the nearest position already known (the top, the
// bottom, or the first row of a page read before), never the whole table.
//
// The walking itself is done by a GridRowSource, so that the model works
// over the LogTable in the window and over a plain list in tests.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <unordered_map>
#include <vector>

namespace kelvane::app {

// A cursor over the rows of a table, in the order and filter in force.
// Between BeginWalk and EndWalk the model moves the cursor freely; EndWalk
// puts the table back where it was, so a walk is invisible to the rest of
// the window.
class GridRowSource {
 public:
  virtual ~GridRowSource() = default;
  virtual int ColumnCount() const = 0;
  virtual QString ColumnTitle(int column) const = 0;
  // The number of rows when it is known without reading them (no filter),
  // else -1.
  virtual int32_t ExactRowCount() = 0;
  // The record number of the table's current record, 0 when there is none
  // (empty table or end of file). Called outside walks.
  virtual int32_t CurrentRecNo() = 0;

  virtual void BeginWalk() = 0;
  virtual void EndWalk() = 0;
  // Cursor moves; false when there is no such row (empty, past the end,
  // before the beginning, record not visible).
  virtual bool First() = 0;
  virtual bool Last() = 0;
  virtual bool Next() = 0;
  virtual bool Prior() = 0;
  virtual bool Seek(int32_t recno) = 0;
  // Moves |n| rows forward (n > 0) or back, calling `each` with the record
  // number of every row reached; stops early when `each` answers false or
  // the table ends. Returns the rows moved; the cursor is on the last row
  // reached. Sources that can pass over rows without reading them (an
  // index walk) override this; the default steps with Next and Prior.
  virtual int Walk(int n, const std::function<bool(int32_t recno)>& each);
  // The row under the cursor.
  virtual int32_t RecNo() = 0;
  virtual QStringList Cells() = 0;
  virtual bool Deleted() = 0;
};

class GridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  static constexpr int kPageRows = 64;
  static constexpr int kMaxPages = 64;    // cached pages (about 4000 rows)
  static constexpr int kFetchRows = 256;  // rows discovered per fetchMore (filtered)

  explicit GridModel(GridRowSource* source, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

  // The table's rows changed (a write, a filter, a pack): everything known
  // is dropped and the model resets.
  void Reload();
  // The current record moved; returns its row (-1 when none) and marks it.
  int SyncCurrent();
  // The row of a record, found by walking when it is not known yet; -1 when
  // the record is not a row.
  int RowOfRecord(int32_t recno);
  // The record number shown in a row (reads the row's page); 0 when none.
  int32_t RecordOfRow(int row);
  int CurrentRow() const { return current_row_; }

  // Rows read from the source since the last Reload (tests and benchmarks
  // check that a view reads only what it shows).
  int64_t RowsRead() const { return rows_read_; }

 private:
  struct Row {
    int32_t recno = 0;
    bool deleted = false;
    QStringList cells;
  };
  struct Page {
    std::vector<Row> rows;
    std::list<int>::iterator lru;
  };

  const Row* RowAt(int row) const;
  Page* LoadPage(int page) const;
  bool PositionAt(int row) const;  // cursor on row `row` (inside a walk)
  void ReadRowHere(Row& out) const;
  void Remember(int row, int32_t recno, bool keep = false) const;
  void DropCache();
  int CountKnown() const;

  GridRowSource* source_;
  mutable std::map<int, Page> pages_;
  mutable std::list<int> lru_;
  mutable std::map<int, int32_t> anchors_;               // row -> record number
  mutable std::unordered_map<int32_t, int> known_rows_;  // record number -> row
  mutable int64_t rows_read_ = 0;
  int32_t exact_count_ = -1;    // -1: filtered, counted as discovered
  mutable int discovered_ = 0;  // filtered: rows known to exist
  mutable bool reached_end_ = false;
  int current_row_ = -1;
};

}  // namespace kelvane::app
