// TTzDataSet: a window of slot buffers over the table behind a data
// source, the field list, the editing state and the notification scheme.
//
// Slot buffer: byte 0 the deleted mark ("*" or blank); then the fields in
// list order, each its data size (field.h); one bookmark-flag byte (0 a
// record, 1 before the first, 2 after the last); the bookmark (4 bytes,
// the record number).
//
// Every data event goes to the data source (and from there to the links),
// except while notifications are held: HoldNotifications ...
// ReleaseNotifications brackets nest, and the outermost release reads the
// window again around the table's current record and sends one event (2,
// or 4 after a layout change), preceded by a state change (6) when the
// state differs from the one at the first hold.
//
// Misuse raises EVaruzError: 57347 field not found, 57348..57351 field
// definitions, 57349 duplicate field, 57353 post outside edit/insert, 57354
// closed data set, 57355 read-only, 57357 empty data set.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/component.h"
#include "components/data_source.h"
#include "components/field.h"

namespace kelvane {

enum TzDataSetState : uint8_t {
  dsInactive = 0,
  dsBrowse = 1,
  dsEdit = 2,
  dsInsert = 3,
  dsCalcFields = 4,
};

// Data event codes.
enum TzDataEvent : int {
  deFieldChange = 0,  // info: the TTzField*
  deRecordChange = 1,
  deDataSetChange = 2,
  deDataSetScroll = 3,  // info: slots the window moved (+ forward, - back)
  deLayoutChange = 4,
  deUpdateRecord = 5,
  deUpdateState = 6,
  deCheckBrowseMode = 7,
  deFocusControl = 10,  // info: the TTzField*
};

// Bookmark flags of a slot.
enum TzBookmarkFlag : uint8_t { bfCurrent = 0, bfBOF = 1, bfEOF = 2 };

class TTzDataSet : public TTzComponent {
 public:
  explicit TTzDataSet(TTzDataSource* source);
  ~TTzDataSet() override;

  TTzDataSource* Source() const { return source_; }

  bool AutoCalcFields = true;
  DataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose, BeforeInsert, AfterInsert,
      BeforeEdit, AfterEdit, BeforePost, AfterPost, BeforeCancel, AfterCancel, BeforeDelete,
      AfterDelete, BeforeRestore, AfterRestore, OnNewRecord, OnCalcFields;

  // --- Open and close ---
  bool Active() const { return state_ != dsInactive; }
  // While the owner's settings are read only the wish is kept (see Loaded).
  void SetActive(bool active);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  void Loaded() override;

  // --- Moves ---
  void First();
  void Last();
  // True unless the move ended at the end (Next) / beginning (Prior).
  bool Next();
  bool Prior();
  // Moves n records; returns how many were moved (negative backwards).
  int MoveBy(int n);
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }

  // --- Editing ---
  void Edit();
  // The links' variant: the current record is read again first (event 1).
  void EditFromLink();
  void Insert();
  void Append();
  // False (the state kept, nothing lost) when the table refused the write.
  bool Post();
  void Cancel();
  void Delete();
  void Restore();
  // Posts an editing state (after event 7); 57354 when closed.
  void CheckBrowseMode();

  // --- Notification ---
  void HoldNotifications();
  void ReleaseNotifications();
  int HoldCount() const { return hold_count_; }
  // Reads the window again around the table's current record (cancelling
  // an edit) and sends event 2. Nothing while held, while designing or
  // while ErrCode is set.
  void Resync();
  // The table's record image changed behind the data set (ClearRecord,
  // SetCField, a memo written): the active slot takes the image's values
  // and event 1 follows. Nothing while the data set runs its own update.
  void ImageChanged();
  // Sends a data event (and, for 0, marks the record modified).
  void DataEvent(int code, intptr_t info);

  // --- Fields ---
  // Creates a field (normalised and checked, see NormaliseFieldDefinition;
  // 57349 for a name already present). image_offset -1: not from a table.
  TTzField* AddField(const std::string& name, char type, int size, int decimals, int image_offset,
                     bool from_table);
  void ClearFields();
  const std::vector<std::unique_ptr<TTzField>>& Fields() const { return fields_; }
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  // nullptr when absent / 57347 when absent. Names compare without case.
  TTzField* FindField(const std::string& name) const;
  TTzField* FieldByName(const std::string& name) const;

  // --- State and window ---
  TzDataSetState State() const { return state_; }
  bool Modified() const { return modified_; }
  bool CanModify() const { return can_modify_; }
  void SetCanModify(bool on) { can_modify_ = on; }
  int BufferCount() const { return buffer_count_; }
  int RecordCount() const { return record_count_; }  // filled slots
  int ActiveRecord() const { return active_record_; }
  int CursorRecord() const { return cursor_record_; }
  int RecordSize() const { return record_size_; }
  // Slot `i` of the window (nullptr outside the filled slots).
  uint8_t* Slot(int i) const;
  uint8_t* ActiveSlot() const { return Slot(active_record_); }
  // The slot the fields read and write: the one being calculated while
  // OnCalcFields runs, else the active one.
  uint8_t* DataSlot() const;
  bool SlotDeleted(int i) const;
  uint8_t SlotBookmarkFlag(int i) const;
  int32_t SlotRecNo(int i) const;
  // Re-sizes the window after a link's buffer count changed.
  void UpdateBufferCount();
  // True while the data set itself calls the source (ImageChanged ignores).
  bool InOwnUpdate() const { return own_update_ > 0; }

 private:
  friend class TTzField;
  enum class Fill { kCurrent, kNext, kPrior };

  // Counts the data set's own calls of its source, so that ImageChanged can
  // tell them from outside changes of the record image.
  struct OwnUpdate {
    explicit OwnUpdate(int& n) : n_(n) { ++n_; }
    ~OwnUpdate() { --n_; }
    int& n_;
  };

  void OpenCursor();
  void CloseCursor();
  void SetState(TzDataSetState state);
  void CheckActive() const;
  void AllocateSlots(int count);
  bool FillSlot(uint8_t* slot, Fill how);
  void CopyImageToSlot(uint8_t* slot);
  void CopySlotToImage(const uint8_t* slot);
  void CalculateFields(uint8_t* slot);
  bool HasCalcFields() const;
  // Positions the source on the record of the active slot / of slot i,
  // which becomes the cursor.
  void UpdateCursorPos();
  void PutCursorOn(int i);
  int GetNextRecord();
  bool GetPriorRecord();
  void ClearWindow();
  void ReadWindowAroundCursor(int keep_active, bool keep_position = false);
  void CancelAfterReread();
  void ReadWindowForward();
  void SetBookmarkOfSlot(uint8_t* slot, uint8_t flag, int32_t recno);
  void DoEvent(const DataSetNotifyEvent& event);
  std::vector<uint8_t> BeginNewRecord();
  void EnterInsertState(bool appended);
  void SetDeletionMark(bool (TTzDataSource::*mark_on_file)(), uint8_t mark,
                       const DataSetNotifyEvent& before, const DataSetNotifyEvent& after);

  TTzDataSource* source_;
  std::vector<std::unique_ptr<TTzField>> fields_;
  std::vector<std::vector<uint8_t>> slots_;
  int active_record_ = 0;
  int cursor_record_ = -1;
  bool bof_ = true;
  bool eof_ = true;
  TzDataSetState state_ = dsInactive;
  bool can_modify_ = true;
  bool modified_ = false;
  bool active_wish_ = false;
  int buffer_count_ = 0;
  int record_count_ = 0;
  int hold_count_ = 0;
  int pending_event_ = deDataSetChange;
  TzDataSetState remembered_state_ = dsInactive;
  int record_size_ = 0;
  int bookmark_size_ = 4;
  int bookmark_flag_offset_ = 0;
  int own_update_ = 0;
  uint8_t* calc_slot_ = nullptr;
  std::vector<uint8_t> scratch_;
};

}  // namespace kelvane
