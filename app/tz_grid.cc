#include "app/tz_grid.h"

#include <QHeaderView>
#include <QMouseEvent>

#include "components/data_set.h"

namespace kelvane::app {

TTzGrid::TTzGrid(const QString& object_name, std::function<int()> area, QWidget* parent)
    : QTableView(parent),
      source_(std::make_unique<TableRowSource>(std::move(area))),
      model_(std::make_unique<GridModel>(source_.get())) {
  setObjectName(object_name);
  setModel(model_.get());
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setShowGrid(true);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  horizontalHeader()->setHighlightSections(false);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  verticalHeader()->setFixedWidth(fontMetrics().horizontalAdvance(QChar(0x25B6)) + 12);
  verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
}

TTzGrid::~TTzGrid() { Detach(); }

void TTzGrid::Detach() {
  setModel(nullptr);
  SetDataSource(nullptr);
}

void TTzGrid::SizeColumns() {
  int w = fontMetrics().averageCharWidth();
  for (int c = 0; c < model_->columnCount(); ++c) {
    int chars = std::max(source_->ColumnChars(c), static_cast<int>(model_->headerData(c, Qt::Horizontal).toString().size()));
    setColumnWidth(c, std::min(chars, 30) * w + 12);
  }
}

void TTzGrid::TableChanged() {
  if (!model()) return;  // detached
  following_ = true;
  model_->Reload();
  shown_count_ = model_->rowCount();
  SizeColumns();
  following_ = false;
  FollowCurrent();
}

void TTzGrid::ActiveChanged() { TableChanged(); }

void TTzGrid::DataSetChanged() {
  // A move only moves the indicator; a change in the number of records
  // (another copy appended, a pack) reads the rows again.
  int32_t count = source_->ExactRowCount();
  if (count != shown_count_ && count >= 0) {
    TableChanged();
    return;
  }
  FollowCurrent();
}

void TTzGrid::DataSetScrolled(int) { FollowCurrent(); }

void TTzGrid::FollowCurrent() {
  following_ = true;
  int row = model_->SyncCurrent();
  if (row >= 0) {
    QModelIndex index = model_->index(row, std::max(0, currentIndex().column()));
    setCurrentIndex(index);
    scrollTo(index);
  } else {
    clearSelection();
    setCurrentIndex(QModelIndex());
  }
  viewport()->update();
  verticalHeader()->viewport()->update();
  following_ = false;
}

void TTzGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  if (following_ || !current.isValid()) return;
  if (previous.isValid() && previous.row() == current.row()) return;
  int32_t recno = model_->RecordOfRow(current.row());
  if (recno > 0 && OnPickRecord) OnPickRecord(recno);
}

void TTzGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  QTableView::mouseDoubleClickEvent(event);
  if (OnDoubleClick) OnDoubleClick();
}

}  // namespace kelvane::app
