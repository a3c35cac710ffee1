// Data-aware read-only grid: every field of the table as a column, in the
// table's current order and filter, with titles, a record indicator,
// resizable columns and grid lines. It follows the current record; picking
// a row asks the window (OnPickRecord) to make that record current. The
// columns shown depend on the grid's width (SetColumnsByRoom): a wider grid
// shows more of them, whole.
//
// The view holds only the rows that fit (a window over the table's rows,
// GridWindowModel); its scroll bar runs over all rows of the table and
// moves the window. So a table of a million records costs the view no
// more than one of ten, and the rows are read only when they are shown
// (GridModel).
#pragma once

#include <QStringList>
#include <QTableView>
#include <functional>
#include <memory>
#include <vector>

#include "app/grid_model.h"
#include "app/table_row_source.h"
#include "components/data_link.h"

namespace kelvane::app {

// The rows top .. top + size - 1 of a GridModel, as rows 0 .. size - 1.
class GridWindowModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit GridWindowModel(GridModel* rows, QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  void SetWindow(int top, int size);
  int Top() const { return top_; }
  int Size() const { return size_; }

 private:
  GridModel* rows_;
  int top_ = 0;
  int size_ = 1;
};

class TTzGrid : public QTableView, public TTzDataLink {
  Q_OBJECT
 public:
  // `area` gives the work area of the table shown.
  TTzGrid(const QString& object_name, std::function<int()> area, QWidget* parent = nullptr);
  ~TTzGrid() override;

  // Lets go of the view's rows and of the data source (before the window
  // closes its table).
  void Detach();
  // The table's rows changed (a write or a new filter): read them again.
  void TableChanged();
  // All rows of the table (read as they are shown).
  GridModel* Model() const { return model_.get(); }
  // The first row shown, the number of rows that fit, and the view's index
  // of a row (invalid when it is not shown).
  int TopRow() const { return window_->Top(); }
  int VisibleRows() const;
  QModelIndex IndexOfRow(int row, int column = 0) const;
  // Shows the rows from `row` on (kept within the table).
  void ScrollToRow(int row);
  // The columns by their titles from the most wanted on: the first `always`
  // show at any width, each further one when it fits whole beside them
  // (see ColumnsThatFit). Without a call every column shows.
  void SetColumnsByRoom(const QStringList& titles, int always);
  // A column's width when it shows (a hidden one keeps it).
  int ShownWidth(int column) const {
    return column >= 0 && column < static_cast<int>(column_widths_.size()) ? column_widths_[column]
                                                                           : 0;
  }

  std::function<void(int32_t recno)> OnPickRecord;
  std::function<void()> OnDoubleClick;

  void ActiveChanged() override;
  void DataSetChanged() override;
  void DataSetScrolled(int distance) override;
  void LayoutChanged() override { TableChanged(); }

  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

 protected:
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  void updateGeometries() override;
  void scrollContentsBy(int dx, int dy) override;
  void resizeEvent(QResizeEvent* event) override;
  void verticalScrollbarValueChanged(int value) override;

 private:
  void FollowCurrent();
  void SizeColumns();
  void ShowColumnsThatFit();
  void SetTop(int top);
  void SelectCurrentInWindow();
  void SyncScrollBar();
  void KeepRowsAtTheTop();

  std::unique_ptr<TableRowSource> source_;
  std::unique_ptr<GridModel> model_;
  std::unique_ptr<GridWindowModel> window_;
  int32_t shown_count_ = -2;
  bool following_ = false;
  bool syncing_bar_ = false;
  QStringList wanted_columns_;      // empty: every column
  std::vector<int> column_widths_;  // as sized or set by the user, hidden or not
  int always_columns_ = 0;
  bool fitting_columns_ = false;
};

}  // namespace kelvane::app
