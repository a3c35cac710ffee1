// TTzODbf: a table of the engine as an object that owns one work area.
// Every method first makes the object's work area current (SelectThisArea,
// which also copies HideDeletedRecs into the engine's HideDeleted), then
// runs the engine operation of the same meaning. Methods that move the
// record pointer or change the table then tell the data source: unless
// ErrCode is set or notifications are held (HoldNotifications), the data
// set reads its window again around the table's current record and its
// links hear a data-set change. Methods that change the record image
// (ClearRecord, SetCField, GetMField) let the data set take the image's
// values (a record change).
//
// A method called while the object has no work area sets engine error
// 1103 "Database is not open [<method>]" and ends the program through the
// fatal display (exit status 1103 & 0xFF is not used: ExitStatusFor).
// Wrong field names or types set 220 (messages 57364, 57365); with error
// display on the engine shows it and ends the program.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "components/data_source.h"

namespace kelvane {

// Thrown after a method was called on a closed table and the engine's halt
// returned (only a test's halt hook returns; the program itself ends).
class EProgramHalted : public std::exception {
 public:
  const char* what() const noexcept override { return "program halted"; }
};

class TTzODbf : public TTzDataSource {
 public:
  TTzODbf();
  // Closes the work area (CloseThisArea).
  ~TTzODbf() override;

  // Passed to the engine's RecountOnOpen for the duration of the USE.
  bool AutoFixRecCount = false;
  // Copied to the engine's HideDeleted before every method.
  bool HideDeletedRecs = false;

  uint8_t OwnArea() const { return own_area_; }
  bool Opened() const { return opened_; }
  uint16_t RecordLength() const { return record_length_; }

  // --- Methods (told = the data source is told afterwards) ---
  void Append();           // told
  void ClearRecord();      // image changed
  void DeleteRec();        // told
  void Go(int32_t recno);  // told
  void GoTop();            // told
  void GoBottom();         // told
  void Replace();          // told
  // Searches the table for `text` (any field); found tells whether a record
  // holding it became current. first: from the top, else after the current
  // record.
  void Search(const std::string& text, bool& found, bool first);  // told
  void SetFilterTo(const std::string& expression);
  void Skip(int32_t n = 1);  // told
  bool Pack();               // told
  std::string Field(int n);
  uint8_t* FieldAddress(int n);
  int FieldCount();
  int FieldDec(int n);
  int FieldLen(int n);
  char FieldType(int n);
  int32_t RecCount();
  int32_t RecNo();
  bool dEOF();
  bool dBOF();
  bool ALock();
  bool RLock();
  void UnLock();
  // The value of a field as text ("" when the field is unknown).
  std::string GetField(const std::string& name);
  // Stores text (cut to the field's length) in a character field of the
  // record image; the table changes only with Replace or Append.
  void SetCField(const std::string& name, const std::string& text);
  // Writes the lines as a new memo of a memo field and stores its
  // reference in the record image.
  void GetMField(const std::string& name, const std::vector<std::string>& lines);
  // Closes the table of the work area.
  void CloseThisArea();
  // Engine Set_Index_To / Index_On, then the data source is told.
  virtual void SetIndexTo(const std::string& names);
  virtual void IndexOn(const std::string& key, const std::string& file);

  // Opens a table by USE text: the object's work area, or the first free
  // one when it has none. False (previous area selected again when no area
  // was free) on failure.
  bool USE(const std::string& text);

  // --- The data set's view of the table ---
  int BookmarkSize() override;
  void WriteMemo(const std::string& field_name, const std::vector<std::string>& lines) override;
  uint16_t SetToBookmark(int32_t recno) override;
  void ClearFields() override;
  int GetBookmark(int32_t& recno) override;
  void GetMemo(int field_no, std::vector<std::string>& lines) override;
  int32_t GetRecordCount() override;
  bool Deleted() override;
  bool _Delete() override;
  bool _First() override;
  bool _Insert() override;
  bool _Last() override;
  bool _MoveBy(int32_t n) override;
  bool _Next() override;
  bool _Post() override;
  bool _Prior() override;
  bool _Refresh() override;
  bool _Restore() override;
  uint8_t* RecordImage() override;

 protected:
  // Makes the work area current; 1103 and the end of the program when the
  // object has none.
  void SelectThisArea(const char* method);
  // The field's number, or 0 with 220 set (unknown field, or a type other
  // than `expected` for "C" and "M"; "X" accepts any type).
  int CheckField(const char* method, const std::string& name, char expected);
  void TellDataSource();
  void ImageChangedNotify();

 private:
  uint8_t own_area_ = 0;
  bool opened_ = false;
  uint8_t* record_image_ = nullptr;
  uint16_t record_length_ = 0;
};

}  // namespace kelvane
