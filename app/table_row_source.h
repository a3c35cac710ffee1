// The grid's cursor over a table of the engine: walks the work area that
// holds the table (in its index order and filter) and reads each row's
// fields straight from the record buffer. A walk saves and restores the
// area's whole position (record number, end flags, record buffer and the
// record image with any unposted typing), the selected area and the error
// state, and runs with error display off, so the rest of the window never
// sees it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/grid_model.h"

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
  struct Saved {
    int selected = 0;
    int32_t record_no = 0;
    bool eof = false, bof = false;
    std::vector<uint8_t> rec_buf;
    std::vector<uint8_t> image;
    uint16_t err_code = 0;
    std::string err_text;
    bool show_errors = true;
  };
  bool Enter();  // selects the table's area; false when it is not open

  std::function<int()> area_;
  Saved saved_;
  bool open_ = false;
};

}  // namespace kelvane::app
