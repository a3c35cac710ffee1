/*
 * Serves table rows from a source that can step to the next or prior record, jump to the first or
 * last, or seek a record number. Rows are read in pages kept in a least-recently-used cache, and
 * record numbers remembered at page starts serve as anchors that shorten later walks. When the
 * source gives no exact row count, rows are discovered in batches through fetchMore. Walks move
 * the source, so they run inside a WalkScope. Reload drops all that is remembered and starts over.
 */
#include "app/grid_model.h"

#include <QBrush>
#include <QColor>
#include <algorithm>
#include <cstdlib>

namespace kelvane::app {
namespace {

// Keeps the source's position for the length of one walk.
class WalkScope {
 public:
  explicit WalkScope(GridRowSource* source) : source_(source) { source_->BeginWalk(); }
  ~WalkScope() { source_->EndWalk(); }

 private:
  GridRowSource* source_;
};

}  // namespace

// Positive n steps forward, negative n back. The result counts the steps made, including the one
// at which the callback returned false, so less than |n| means an end was met or the callback
// stopped.
int GridRowSource::Walk(int n, const std::function<bool(int32_t recno)>& each) {
  int moved = 0;
  while (moved < std::abs(n)) {
    if (!(n > 0 ? Next() : Prior())) break;
    ++moved;
    if (!each(RecNo())) break;
  }
  return moved;
}

GridModel::GridModel(GridRowSource* source, QObject* parent)
    : QAbstractTableModel(parent), source_(source) {
  exact_count_ = source_->ExactRowCount();
}

int GridModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return CountKnown();
}

int GridModel::CountKnown() const {
  return exact_count_ >= 0 ? exact_count_ : discovered_;
}

int GridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : source_->ColumnCount();
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::ForegroundRole) return {};
  const Row* row = RowAt(index.row());
  if (!row) return {};
  if (role == Qt::ForegroundRole) {
    if (row->deleted) return QBrush(QColor(128, 128, 128));
    return {};
  }
  if (index.column() < 0 || index.column() >= row->cells.size()) return {};
  return row->cells[index.column()];
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Horizontal) return source_->ColumnTitle(section);
  // The record indicator: a pointer at the current record.
  return section == current_row_ ? QString(QChar(0x25B6)) : QString();
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;  // read-only
}

bool GridModel::canFetchMore(const QModelIndex& parent) const {
  return !parent.isValid() && exact_count_ < 0 && !reached_end_;
}

void GridModel::fetchMore(const QModelIndex& parent) {
  if (!canFetchMore(parent)) return;
  int found = 0;
  {
    WalkScope walk(source_);
    bool ok = discovered_ == 0 ? source_->First() : PositionAt(discovered_ - 1) && source_->Next();
    int row = discovered_;
    while (ok && found < kFetchRows) {
      ++rows_read_;
      Remember(row, source_->RecNo());
      ++found;
      ++row;
      // After a full batch the source is not stepped again. If the table ends exactly there, the
      // next call finds no row and only then sets reached_end_.
      if (found < kFetchRows) ok = source_->Next();
    }
    if (!ok) reached_end_ = true;
  }
  if (found == 0) return;
  // Announced after the walk, since the number of rows is known only now and the walk's scope is
  // closed before views react.
  beginInsertRows({}, discovered_, discovered_ + found - 1);
  discovered_ += found;
  endInsertRows();
}

void GridModel::Reload() {
  beginResetModel();
  DropCache();
  exact_count_ = source_->ExactRowCount();
  discovered_ = 0;
  reached_end_ = false;
  current_row_ = -1;
  rows_read_ = 0;
  endResetModel();
  // Comes after endResetModel, because rows must not be inserted inside a reset.
  if (exact_count_ < 0) fetchMore({});
}

void GridModel::DropCache() {
  pages_.clear();
  lru_.clear();
  anchors_.clear();
  known_rows_.clear();
}

int GridModel::SyncCurrent() {
  int old_row = current_row_;
  int32_t recno = source_->CurrentRecNo();
  int row = recno > 0 ? RowOfRecord(recno) : -1;
  // The current record may lie below the rows discovered so far; with 100 discovered and the
  // record in row 250, rows 100 to 250 are inserted at once.
  if (row >= 0 && exact_count_ < 0 && row >= discovered_) {
    beginInsertRows({}, discovered_, row);
    discovered_ = row + 1;
    endInsertRows();
  }
  current_row_ = row;
  if (old_row != row) {
    if (old_row >= 0 && old_row < CountKnown())
      emit headerDataChanged(Qt::Vertical, old_row, old_row);
    if (row >= 0) emit headerDataChanged(Qt::Vertical, row, row);
  }
  return row;
}

void GridModel::Remember(int row, int32_t recno, bool keep) const {
  if (row % kPageRows == 0) anchors_[row] = recno;
  // Anchors, cached rows and rows looked for are kept in the reverse map;
  // the rows merely walked past are not, so it stays small.
  if (keep || row % kPageRows == 0 || pages_.count(row / kPageRows)) known_rows_[recno] = row;
}

// Leaves the source on the given row, taking the start that needs the fewest steps. With 1000
// rows, row 900 is 900 steps from the top and 99 from the bottom, so the bottom wins unless an
// anchor is nearer. Callers hold the WalkScope.
bool GridModel::PositionAt(int row) const {
  if (row < 0) return false;
  // The nearest known place: the top, the bottom, an anchor on either side.
  enum class From { kTop, kBottom, kAnchor } from = From::kTop;
  int from_row = 0;
  int32_t from_recno = 0;
  long best = row;
  if (exact_count_ > 0 && row < exact_count_) {
    long d = exact_count_ - 1 - row;
    if (d < best) best = d, from = From::kBottom, from_row = exact_count_ - 1;
  }
  auto above = anchors_.upper_bound(row);
  if (above != anchors_.begin()) {
    auto below = std::prev(above);
    long d = row - below->first;
    if (d < best)
      best = d, from = From::kAnchor, from_row = below->first, from_recno = below->second;
  }
  if (above != anchors_.end()) {
    long d = above->first - row;
    if (d < best)
      best = d, from = From::kAnchor, from_row = above->first, from_recno = above->second;
  }
  bool ok = from == From::kTop      ? source_->First()
            : from == From::kBottom ? source_->Last()
                                    : source_->Seek(from_recno);
  int at = from_row;
  if (ok && at != row) {
    int step = row > at ? 1 : -1;
    source_->Walk(row - at, [&](int32_t recno) {
      at += step;
      Remember(at, recno);
      return true;
    });
  }
  return ok && at == row;
}

void GridModel::ReadRowHere(Row& out) const {
  out.recno = source_->RecNo();
  out.deleted = source_->Deleted();
  out.cells = source_->Cells();
  ++rows_read_;
}

GridModel::Page* GridModel::LoadPage(int page) const {
  auto it = pages_.find(page);
  if (it != pages_.end()) {
    lru_.splice(lru_.begin(), lru_, it->second.lru);
    return &it->second;
  }
  // Makes room before the new page goes in. Reverse entries of the evicted rows go too, except
  // those at page starts, which anchors_ still holds.
  while (static_cast<int>(pages_.size()) >= kMaxPages) {
    int victim = lru_.back();
    lru_.pop_back();
    auto v = pages_.find(victim);
    for (const Row& r : v->second.rows) {
      auto k = known_rows_.find(r.recno);
      if (k != known_rows_.end() && k->second % kPageRows != 0) known_rows_.erase(k);
    }
    pages_.erase(v);
  }
  lru_.push_front(page);
  Page& p = pages_[page];
  p.lru = lru_.begin();
  WalkScope walk(source_);
  int first = page * kPageRows;
  int limit = CountKnown();
  // With an unknown count the page is read in full, beyond the discovered rows; cut short it would
  // stay so in the cache, and rows discovered later would come up empty.
  int end = exact_count_ >= 0 ? std::min(first + kPageRows, limit) : first + kPageRows;
  if (first < end && PositionAt(first)) {
    for (int row = first; row < end; ++row) {
      Row r;
      ReadRowHere(r);
      known_rows_[r.recno] = row;
      if (row % kPageRows == 0) anchors_[row] = r.recno;
      p.rows.push_back(std::move(r));
      if (row + 1 < end && !source_->Next()) break;
    }
  }
  return &p;
}

// The pointer leads into a cached page and holds until that page is evicted or the cache dropped,
// so use it before asking for another row.
const GridModel::Row* GridModel::RowAt(int row) const {
  if (row < 0 || row >= CountKnown()) return nullptr;
  Page* page = LoadPage(row / kPageRows);
  size_t at = static_cast<size_t>(row % kPageRows);
  return at < page->rows.size() ? &page->rows[at] : nullptr;
}

int32_t GridModel::RecordOfRow(int row) {
  const Row* r = RowAt(row);
  return r ? r->recno : 0;
}

int GridModel::RowOfRecord(int32_t recno) {
  auto known = known_rows_.find(recno);
  if (known != known_rows_.end()) return known->second;
  WalkScope walk(source_);
  if (!source_->Seek(recno)) return -1;
  // Walk away from the record in both directions, in growing steps, until
  // a row of known position is met (or the top, or the bottom when the row
  // count is known).
  int32_t back_at = recno, fwd_at = recno;
  int back_steps = 0, fwd_steps = 0;
  bool back_open = true, fwd_open = exact_count_ >= 0;
  // The steps are 256, 512, 1024 and so on, in turn back and forward, so a known row close on one
  // side is met before a long walk on the other.
  for (int chunk = 256; back_open || fwd_open; chunk *= 2) {
    int found = -1;
    if (back_open) {
      source_->Seek(back_at);
      int moved = source_->Walk(-chunk, [&](int32_t r) {
        ++back_steps;
        back_at = r;
        auto k = known_rows_.find(r);
        if (k == known_rows_.end()) return true;
        // Known row 40 met after 3 steps back puts the record in row 43.
        found = k->second + back_steps;
        return false;
      });
      // A walk cut short without a known row hit the top, so the steps made are the row number: 5
      // steps back means row 5.
      if (found < 0 && moved < chunk) found = back_steps;  // reached the top
      if (found >= 0) {
        Remember(found, recno, true);
        return found;
      }
    }
    if (fwd_open) {
      source_->Seek(fwd_at);
      int moved = source_->Walk(chunk, [&](int32_t r) {
        ++fwd_steps;
        fwd_at = r;
        auto k = known_rows_.find(r);
        if (k == known_rows_.end()) return true;
        found = k->second - fwd_steps;
        return false;
      });
      // Counts from the last row: with 1000 rows and 10 steps to the bottom, 999 - 10 = 989.
      if (found < 0 && moved < chunk) found = exact_count_ - 1 - fwd_steps;  // the bottom
      if (found >= 0) {
        Remember(found, recno, true);
        return found;
      }
      if (moved < chunk) return -1;
    }
  }
  return -1;
}

}  // namespace kelvane::app
