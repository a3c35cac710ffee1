/*
 * Passes the grid's calls to one cursor, so the moves and the reads of RecNo, Cells and Deleted
 * share its position, and a move must come before the reads meant for its row. The saved position
 * lasts from BeginWalk to EndWalk.
 */
#include "app/table_row_source.h"

#include "app/cp437.h"

namespace kelvane::app {

TableRowSource::TableRowSource(std::function<int()> area) : cursor_(std::move(area)) {}

int TableRowSource::ColumnCount() const {
  return cursor_.FieldCount();
}

QString TableRowSource::ColumnTitle(int column) const {
  return FromCp437(cursor_.FieldName(column));
}

int TableRowSource::ColumnChars(int column) const {
  return cursor_.FieldLength(column);
}

int32_t TableRowSource::ExactRowCount() {
  return cursor_.ExactRowCount();
}

int32_t TableRowSource::CurrentRecNo() {
  return cursor_.CurrentRecNo();
}

void TableRowSource::BeginWalk() {
  // A walk still open is ended first: the old SavedPosition is destroyed before the new one is
  // constructed.
  saved_.reset();
  saved_.emplace(cursor_.Area());
}

void TableRowSource::EndWalk() {
  saved_.reset();
}

bool TableRowSource::First() {
  return cursor_.First();
}

bool TableRowSource::Last() {
  return cursor_.Last();
}

bool TableRowSource::Next() {
  return cursor_.Next();
}

bool TableRowSource::Prior() {
  return cursor_.Prior();
}

bool TableRowSource::Seek(int32_t recno) {
  return cursor_.Seek(recno);
}

int TableRowSource::Walk(int n, const std::function<bool(int32_t recno)>& each) {
  // The base class's walk serves whenever the cursor cannot go by the index alone, as with a
  // filter set.
  if (!cursor_.CanWalkIndex()) return GridRowSource::Walk(n, each);
  return cursor_.WalkIndex(n, each);
}

int32_t TableRowSource::RecNo() {
  return cursor_.RecNo();
}

QStringList TableRowSource::Cells() {
  QStringList cells;
  for (const std::string& text : cursor_.FieldTexts()) cells << FromCp437(text);
  return cells;
}

bool TableRowSource::Deleted() {
  return cursor_.Deleted();
}

}  // namespace kelvane::app
