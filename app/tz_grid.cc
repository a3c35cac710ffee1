#include "app/tz_grid.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "app/grid_columns.h"
#include "components/data_set.h"

namespace kelvane::app {

GridWindowModel::GridWindowModel(GridModel* rows, QObject* parent)
    : QAbstractTableModel(parent), rows_(rows) {
  connect(rows_, &QAbstractItemModel::modelReset, this, [this] {
    beginResetModel();
    endResetModel();
  });
  connect(rows_, &QAbstractItemModel::rowsInserted, this, [this] {
    beginResetModel();
    endResetModel();
  });
  connect(rows_, &QAbstractItemModel::headerDataChanged, this, [this](Qt::Orientation o, int, int) {
    if (o == Qt::Vertical && rowCount() > 0) emit headerDataChanged(o, 0, rowCount() - 1);
  });
}

int GridWindowModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return std::clamp(rows_->rowCount() - top_, 0, size_);
}

int GridWindowModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_->columnCount();
}

QVariant GridWindowModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  return rows_->data(rows_->index(top_ + index.row(), index.column()), role);
}

QVariant GridWindowModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Vertical) return rows_->headerData(top_ + section, orientation, role);
  return rows_->headerData(section, orientation, role);
}

Qt::ItemFlags GridWindowModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void GridWindowModel::SetWindow(int top, int size) {
  if (top == top_ && size == size_) return;
  beginResetModel();
  top_ = top;
  size_ = size;
  endResetModel();
}

TTzGrid::TTzGrid(const QString& object_name, std::function<int()> area, QWidget* parent)
    : QTableView(parent),
      source_(std::make_unique<TableRowSource>(std::move(area))),
      model_(std::make_unique<GridModel>(source_.get())),
      window_(std::make_unique<GridWindowModel>(model_.get())) {
  setObjectName(object_name);
  setModel(window_.get());
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setShowGrid(true);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  horizontalHeader()->setHighlightSections(false);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  verticalHeader()->setFixedWidth(fontMetrics().horizontalAdvance(QChar(0x25B6)) + 12);
  verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
  // A column the user widens or narrows changes what else fits.
  connect(horizontalHeader(), &QHeaderView::sectionResized, this,
          [this](int column, int, int size) {
            if (fitting_columns_ || size <= 0) return;
            if (column < static_cast<int>(column_widths_.size())) column_widths_[column] = size;
            ShowColumnsThatFit();
          });
  // The window's rows follow the model's resets; the selection follows them.
  connect(window_.get(), &QAbstractItemModel::modelReset, this, [this] {
    SyncScrollBar();
    SelectCurrentInWindow();
  });
}

TTzGrid::~TTzGrid() {
  Detach();
}

void TTzGrid::Detach() {
  setModel(nullptr);
  SetDataSource(nullptr);
}

int TTzGrid::VisibleRows() const {
  int h = std::max(1, verticalHeader()->defaultSectionSize());
  return std::max(1, viewport()->height() / h);
}

QModelIndex TTzGrid::IndexOfRow(int row, int column) const {
  int r = row - window_->Top();
  if (r < 0 || r >= window_->rowCount()) return {};
  return window_->index(r, column);
}

namespace {

// The mean advance of the capitals: the log's texts are typed in capitals,
// which run wider than the font's average character.
double CapitalAdvance(const QFontMetrics& fm) {
  static const QString capitals = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  return fm.horizontalAdvance(capitals) / static_cast<double>(capitals.size());
}

}  // namespace

void TTzGrid::SizeColumns() {
  // Short fields (call signs, categories, file names) get room for their
  // widest letters, so a full call sign is never cut; long ones room for
  // 20 capitals, so a name of twenty letters shows whole.
  constexpr int kShortField = 12;
  constexpr int kLongestShown = 20;
  constexpr int kCellMargins = 16;
  QFontMetrics fm = fontMetrics();
  const double capital = CapitalAdvance(fm);
  column_widths_.assign(model_->columnCount(), 0);
  for (int c = 0; c < model_->columnCount(); ++c) {
    int chars = std::max(source_->ColumnChars(c),
                         static_cast<int>(model_->headerData(c, Qt::Horizontal).toString().size()));
    int text = chars <= kShortField
                   ? fm.horizontalAdvance(QString(chars, 'W'))
                   : static_cast<int>(std::ceil(std::min(chars, kLongestShown) * capital));
    column_widths_[c] = text + kCellMargins;
    fitting_columns_ = true;
    setColumnWidth(c, column_widths_[c]);
    fitting_columns_ = false;
  }
  ShowColumnsThatFit();
}

void TTzGrid::SetColumnsByRoom(const QStringList& titles, int always) {
  wanted_columns_ = titles;
  always_columns_ = always;
  ShowColumnsThatFit();
}

void TTzGrid::ShowColumnsThatFit() {
  if (wanted_columns_.isEmpty() || !model()) return;
  const int count = model_->columnCount();
  // A hidden column's section has no size; its own width counts.
  column_widths_.resize(count, 0);
  std::vector<int> order;
  for (const QString& title : wanted_columns_)
    for (int c = 0; c < count; ++c)
      if (model_->headerData(c, Qt::Horizontal).toString().compare(title, Qt::CaseInsensitive) == 0)
        order.push_back(c);
  std::vector<bool> shown =
      ColumnsThatFit(column_widths_, order, always_columns_, viewport()->width());
  fitting_columns_ = true;
  for (int c = 0; c < count; ++c)
    if (isColumnHidden(c) == shown[c]) setColumnHidden(c, !shown[c]);
  fitting_columns_ = false;
}

void TTzGrid::SetTop(int top) {
  int visible = VisibleRows();
  // Filtered rows are counted as they are reached.
  while (top + visible + 1 > model_->rowCount() && model_->canFetchMore({})) model_->fetchMore({});
  top = std::clamp(top, 0, std::max(0, model_->rowCount() - visible));
  window_->SetWindow(top, visible + 1);  // one more for a row shown in part
  SyncScrollBar();
}

void TTzGrid::ScrollToRow(int row) {
  SetTop(row);
}

void TTzGrid::SyncScrollBar() {
  QScrollBar* bar = verticalScrollBar();
  int visible = VisibleRows();
  syncing_bar_ = true;
  bar->setRange(0, std::max(0, model_->rowCount() - visible));
  bar->setPageStep(visible);
  bar->setSingleStep(1);
  bar->setValue(window_->Top());
  syncing_bar_ = false;
}

void TTzGrid::updateGeometries() {
  // The view sets the bar for the window's rows on the way; that is not
  // the user scrolling.
  syncing_bar_ = true;
  QTableView::updateGeometries();
  syncing_bar_ = false;
  SyncScrollBar();  // the bar runs over all rows, not the window's
  KeepRowsAtTheTop();
  // The horizontal bar came or went: the rows that fit changed with it.
  if (model() && window_->Size() != VisibleRows() + 1 && !following_) {
    SetTop(window_->Top());
    FollowCurrent();
  }
}

void TTzGrid::scrollContentsBy(int dx, int dy) {
  // The rows of the window never scroll vertically: the window moves. The
  // view would otherwise push its rows out of sight (at the bar's maximum
  // it aligns the last row with the bottom, above a blank first line).
  (void)dy;
  QTableView::scrollContentsBy(dx, 0);
  KeepRowsAtTheTop();
}

void TTzGrid::KeepRowsAtTheTop() {
  if (verticalHeader()->offset() == 0) return;
  verticalHeader()->setOffset(0);
  viewport()->update();
}

void TTzGrid::resizeEvent(QResizeEvent* event) {
  syncing_bar_ = true;
  QTableView::resizeEvent(event);
  syncing_bar_ = false;
  SetTop(window_->Top());
  ShowColumnsThatFit();
  // A smaller grid keeps the current row in view.
  if (model()) FollowCurrent();
}

void TTzGrid::verticalScrollbarValueChanged(int value) {
  // The window moves; the view itself never scrolls vertically.
  if (syncing_bar_) return;
  SetTop(value);
  SelectCurrentInWindow();
}

void TTzGrid::scrollTo(const QModelIndex& index, ScrollHint hint) {
  if (!index.isValid()) return;
  // Horizontal scrolling is the view's; the vertical is the window's.
  QScrollBar* bar = verticalScrollBar();
  int value = bar->value();
  syncing_bar_ = true;
  QTableView::scrollTo(index, hint);
  bar->setValue(value);
  syncing_bar_ = false;
  KeepRowsAtTheTop();
  int row = window_->Top() + index.row();
  if (index.row() >= VisibleRows()) SetTop(row - VisibleRows() + 1);
}

QModelIndex TTzGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  QModelIndex cur = currentIndex();
  int column = cur.isValid() ? cur.column() : 0;
  int total = model_->rowCount();
  if (total == 0) return {};
  int row = cur.isValid() ? window_->Top() + cur.row() : window_->Top();
  int visible = VisibleRows();
  switch (action) {
    case MoveUp:
      row -= 1;
      break;
    case MoveDown:
      row += 1;
      break;
    case MovePageUp:
      row -= visible;
      break;
    case MovePageDown:
      row += visible;
      break;
    case MoveHome:
      if (!(modifiers & Qt::ControlModifier)) return QTableView::moveCursor(action, modifiers);
      row = 0;
      break;
    case MoveEnd:
      if (!(modifiers & Qt::ControlModifier)) return QTableView::moveCursor(action, modifiers);
      while (model_->canFetchMore({})) model_->fetchMore({});
      row = model_->rowCount() - 1;
      break;
    default:
      return QTableView::moveCursor(action, modifiers);
  }
  if (row >= model_->rowCount() && model_->canFetchMore({})) model_->fetchMore({});
  row = std::clamp(row, 0, model_->rowCount() - 1);
  if (row < window_->Top())
    SetTop(row);
  else if (row >= window_->Top() + visible)
    SetTop(row - visible + 1);
  return IndexOfRow(row, column);
}

void TTzGrid::TableChanged() {
  if (!model()) return;  // detached
  following_ = true;
  model_->Reload();
  shown_count_ = model_->rowCount();
  SizeColumns();
  SetTop(window_->Top());
  following_ = false;
  FollowCurrent();
}

void TTzGrid::ActiveChanged() {
  TableChanged();
}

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

void TTzGrid::DataSetScrolled(int) {
  FollowCurrent();
}

void TTzGrid::SelectCurrentInWindow() {
  bool was = following_;
  following_ = true;
  QModelIndex index = IndexOfRow(model_->CurrentRow(), std::max(0, currentIndex().column()));
  if (index.isValid()) {
    setCurrentIndex(index);
  } else {
    clearSelection();
    setCurrentIndex(QModelIndex());
  }
  following_ = was;
}

void TTzGrid::FollowCurrent() {
  if (!model()) return;
  following_ = true;
  int row = model_->SyncCurrent();
  if (row >= 0) {
    // Keep the current record in view, moving the window as little as
    // possible.
    int visible = VisibleRows();
    if (row < window_->Top())
      SetTop(row);
    else if (row >= window_->Top() + visible)
      SetTop(row - visible + 1);
  }
  SelectCurrentInWindow();
  viewport()->update();
  verticalHeader()->viewport()->update();
  following_ = false;
}

void TTzGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  if (following_ || !current.isValid()) return;
  if (previous.isValid() && previous.row() == current.row()) return;
  int32_t recno = model_->RecordOfRow(window_->Top() + current.row());
  if (recno > 0 && OnPickRecord) OnPickRecord(recno);
}

void TTzGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  QTableView::mouseDoubleClickEvent(event);
  if (OnDoubleClick) OnDoubleClick();
}

}  // namespace kelvane::app
