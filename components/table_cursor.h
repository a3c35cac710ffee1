// A cursor over the table of one work area for the views that list its rows
// (the window's grid, the log read as entries): the fields' names and
// widths, the rows in index order under the filter, and each row's field
// texts and deletion mark as stored. The cursor moves the work area itself;
// a SavedPosition around a walk puts the area and the engine back as they
// were, so that nothing else sees the walk. Texts are the stored bytes (code
// page 437 for Kelvane's tables); the caller converts them for display.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kelvane {

class ErrorsHidden;  // engine/base/scope_guards.h

// Saves, for the length of a scope, what a walk over work area `area` may
// change: the selected area, the error state, the area's record number and
// end flags, its record buffer and its record image with any unposted
// typing. Error display is off inside the scope. On leaving, the area is put
// back on the saved record (its controlling index too) and everything is
// restored exactly. A closed area saves only the selection and error state.
class SavedPosition {
 public:
  explicit SavedPosition(int area);
  ~SavedPosition();
  SavedPosition(const SavedPosition&) = delete;
  SavedPosition& operator=(const SavedPosition&) = delete;

 private:
  int area_;
  int selected_;
  uint16_t err_code_;
  std::string err_text_;
  std::unique_ptr<ErrorsHidden> hidden_;  // error display off until the end
  bool open_ = false;
  int32_t record_no_ = 0;
  bool eof_ = false, bof_ = false;
  std::vector<uint8_t> rec_buf_;
  std::vector<uint8_t> image_;
};

class TableCursor {
 public:
  // `area` gives the work area of the table (0 while it is not open).
  explicit TableCursor(std::function<int()> area);

  int Area() const { return area_(); }
  // Fields by column, from 0; 0 columns, "" and 0 while the table is closed.
  int FieldCount() const;
  std::string FieldName(int column) const;
  int FieldLength(int column) const;

  // The number of rows when every record is one (no filter, deleted records
  // shown), else -1. Leaves the selection and error state as they were.
  int32_t ExactRowCount();
  // The current record while the area is on one, else 0.
  int32_t CurrentRecNo() const;
  // The area's record number as it stands (0 while closed).
  int32_t RecNo() const;

  // Moves to the first, last, next or prior visible row, or to record
  // `recno` when it is visible; false when there is no such row. Each
  // selects the table's area.
  bool First();
  bool Last();
  bool Next();
  bool Prior();
  bool Seek(int32_t recno);

  // Whether WalkIndex can move: a controlling index, no filter, deleted
  // records shown, the area on a record. Selects the table's area.
  bool CanWalkIndex();
  // Moves up to |n| rows (n < 0 back) along the controlling index alone,
  // calling `each` with every record number reached until it answers false,
  // and reads only the record it ends on; the number of rows moved.
  int WalkIndex(int n, const std::function<bool(int32_t recno)>& each);

  // The current record's field texts as stored, trailing blanks and NULs
  // cut; empty while the table is closed.
  std::vector<std::string> FieldTexts() const;
  // Whether the current record carries the deletion mark.
  bool Deleted() const;

 private:
  bool Enter();  // selects the table's area; false when it is not open

  std::function<int()> area_;
};

}  // namespace kelvane
