// Data-aware read-only grid: every field of the table as a column, in the
// table's current order and filter, with titles, a record indicator,
// resizable columns and grid lines. It follows the current record; picking
// a row asks the window (OnPickRecord) to make that record current.
#pragma once

#include <QTableView>
#include <functional>
#include <memory>

#include "app/grid_model.h"
#include "app/table_row_source.h"
#include "components/data_link.h"

namespace kelvane::app {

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
  GridModel* Model() const { return model_.get(); }

  std::function<void(int32_t recno)> OnPickRecord;
  std::function<void()> OnDoubleClick;

  void ActiveChanged() override;
  void DataSetChanged() override;
  void DataSetScrolled(int distance) override;
  void LayoutChanged() override { TableChanged(); }

 protected:
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void FollowCurrent();
  void SizeColumns();

  std::unique_ptr<TableRowSource> source_;
  std::unique_ptr<GridModel> model_;
  int32_t shown_count_ = -2;
  bool following_ = false;
};

}  // namespace kelvane::app
