// The grid's rows from a table: an adapter over the component layer's
// TableCursor, which walks the work area that holds the table (in its index
// order and filter). A walk runs inside a SavedPosition, so the rest of the
// window never sees it. Texts are converted from code page 437 here.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "app/grid_model.h"
#include "components/table_cursor.h"

namespace kelvane::app {

class TableRowSource : public GridRowSource {
 public:
  // `area` gives the work area of the table (0 while it is not open).
  explicit TableRowSource(std::function<int()> area);

  int ColumnCount() const override;
  QString ColumnTitle(int column) const override;
  // Display width of a column in characters (the field's length).
  int ColumnChars(int column) const;
  int32_t ExactRowCount() override;
  int32_t CurrentRecNo() override;
  void BeginWalk() override;
  void EndWalk() override;
  bool First() override;
  bool Last() override;
  bool Next() override;
  bool Prior() override;
  bool Seek(int32_t recno) override;
  // Without a filter and with deleted records shown, every key of the
  // controlling index is a row: the walk follows the index alone and reads
  // only the record it ends on.
  int Walk(int n, const std::function<bool(int32_t recno)>& each) override;
  int32_t RecNo() override;
  QStringList Cells() override;
  bool Deleted() override;

 private:
  TableCursor cursor_;
  std::optional<SavedPosition> saved_;  // during a walk
};

}  // namespace kelvane::app
