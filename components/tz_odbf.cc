/*
 * Binds one object to one engine work area and runs the engine's table operations there. The
 * engine acts on whichever area is current, so USE records the area's number in own_area_ and
 * later calls go through SelectThisArea before they touch the table. Navigation and table changes
 * then end in TellDataSource, and changes to the record image in ImageChangedNotify. The
 * underscore methods serve the data set itself and send no notification; the writing ones take a
 * lock first and give it back afterwards.
 */
#include "components/tz_odbf.h"

#include <algorithm>
#include <cstring>

#include "components/component_errors.h"
#include "components/data_set.h"
#include "components/engine_calls.h"
#include "engine/base/byte_order.h"
#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/base/scope_guards.h"
#include "engine/table/work_area.h"

namespace kelvane {
namespace {

// Width and decimals appear only in the default case, which takes every letter other than C, D, L
// and M: 'N' with 8 and 2 gives "Numeric, width: 8 decimals: 2".
std::string TypeWord(char type, int len, int dec) {
  switch (type) {
    case 'C':
      return "Character";
    case 'D':
      return "Date";
    case 'L':
      return "Logical";
    case 'M':
      return "Memo";
    default:
      return "Numeric, width: " + std::to_string(len) + " decimals: " + std::to_string(dec);
  }
}

}  // namespace

TTzODbf::TTzODbf() = default;

// CloseThisArea tests own_area_ itself, so destroying an object that never opened a table does not
// run into the halt of SelectThisArea.
TTzODbf::~TTzODbf() {
  MarkDestroying();
  CloseThisArea();
}

// The area stays current after the calling method returns; code that works with several tables
// must select its own area again.
void TTzODbf::SelectThisArea(const char* method) {
  if (own_area_ == 0) {
    SetError(kErrInvalidOperation, LoadMessage(57363) + " [" + method + "]");
    // The program ends whether or not error display showed the error.
    if (!Eng().ShowErrors) HaltOnError();
    throw EProgramHalted();
  }
  if (Eng().CurrentArea != own_area_) engine::Select(own_area_);
  // Copied on each call because HideDeleted is one setting for the whole engine: two objects with
  // different HideDeletedRecs would otherwise see each other's choice.
  Eng().HideDeleted = HideDeletedRecs;
}

void TTzODbf::TellDataSource() {
  if (Eng().ErrCode != 0) return;
  TTzDataSet* ds = DataSet();
  if (ds == nullptr || ds->HoldCount() > 0) return;
  ds->Resync();
}

void TTzODbf::ImageChangedNotify() {
  // Unlike TellDataSource this looks neither at ErrCode nor at the hold count; a missing data set
  // is the only reason to stay silent.
  if (TTzDataSet* ds = DataSet()) ds->ImageChanged();
}

// Also selects the work area, so GetField, SetCField and GetMField need no SelectThisArea of their
// own. They pass a name already cut to 10 characters.
int TTzODbf::CheckField(const char* method, const std::string& name, char expected) {
  SelectThisArea(method);
  int n = engine::FieldNo(name);
  if (n == 0) {
    SetError(kErrInvalidParameter,
             FormatMessage(57364, {name, engine::DbfName()}) + " [" + method + "]");
    return 0;
  }
  if (expected == 'C' || expected == 'M') {
    char actual = engine::FieldType(n);
    if (actual != expected) {
      std::string word = expected == 'C' ? "character" : "memo";
      SetError(kErrInvalidParameter,
               FormatMessage(57365, {method, name, word, name,
                                     TypeWord(actual, engine::FieldLen(n), engine::FieldDec(n))}) +
                   " [" + method + "]");
      return 0;
    }
  }
  return n;
}

// --- Methods ---

void TTzODbf::Append() {
  SelectThisArea("Append");
  engine::Append();
  TellDataSource();
}

void TTzODbf::ClearRecord() {
  SelectThisArea("ClearRecord");
  engine::ClearRecord();
  ImageChangedNotify();
}

void TTzODbf::DeleteRec() {
  SelectThisArea("DeleteRec");
  engine::DeleteRec();
  TellDataSource();
}

void TTzODbf::Go(int32_t recno) {
  SelectThisArea("Go");
  engine::GO(recno);
  TellDataSource();
}

void TTzODbf::GoTop() {
  SelectThisArea("GoTop");
  engine::GoTop();
  TellDataSource();
}

void TTzODbf::GoBottom() {
  SelectThisArea("GoBottom");
  engine::GoBottom();
  TellDataSource();
}

void TTzODbf::Replace() {
  SelectThisArea("Replace");
  engine::Replace();
  TellDataSource();
}

void TTzODbf::Search(const std::string& text, bool& found, bool first) {
  SelectThisArea("Search");
  // Starts at 0 so that a search that leaves it alone reads as not found; any other value counts
  // as a hit.
  uint8_t field = 0;
  engine::Search(text, field, first);
  found = field != 0;
  TellDataSource();
}

// The data source is not told here. A caller that wants the rows reread under the new filter
// follows with a told method such as GoTop.
void TTzODbf::SetFilterTo(const std::string& expression) {
  SelectThisArea("SetFilterTo");
  engine::Set_Filter_To(expression);
}

void TTzODbf::Skip(int32_t n) {
  SelectThisArea("Skip");
  engine::SKIP(n);
  TellDataSource();
}

bool TTzODbf::Pack() {
  SelectThisArea("Pack");
  bool ok = engine::Pack();
  TellDataSource();
  return ok;
}

std::string TTzODbf::Field(int n) {
  SelectThisArea("Field");
  // The same 10-character limit is applied to the names that GetField, SetCField and GetMField
  // look up.
  return engine::Field(n).substr(0, 10);
}

// Writing through this pointer notifies nobody; SetCField does the same kind of write and then
// calls ImageChangedNotify.
uint8_t* TTzODbf::FieldAddress(int n) {
  SelectThisArea("FieldAddress");
  return engine::FieldAddress(n);
}

int TTzODbf::FieldCount() {
  SelectThisArea("FieldCount");
  return engine::FieldCount();
}

int TTzODbf::FieldDec(int n) {
  SelectThisArea("FieldDec");
  return engine::FieldDec(n);
}

int TTzODbf::FieldLen(int n) {
  SelectThisArea("FieldLen");
  return engine::FieldLen(n);
}

char TTzODbf::FieldType(int n) {
  SelectThisArea("FieldType");
  return engine::FieldType(n);
}

int32_t TTzODbf::RecCount() {
  SelectThisArea("RecCount");
  return engine::RecCount();
}

int32_t TTzODbf::RecNo() {
  SelectThisArea("RecNo");
  return engine::RecNo();
}

bool TTzODbf::dEOF() {
  SelectThisArea("dEOF");
  return engine::dEOF();
}

bool TTzODbf::dBOF() {
  SelectThisArea("dBOF");
  return engine::dBOF();
}

bool TTzODbf::ALock() {
  SelectThisArea("ALock");
  return engine::ALock();
}

bool TTzODbf::RLock() {
  SelectThisArea("RLock");
  return engine::RLock();
}

void TTzODbf::UnLock() {
  SelectThisArea("UnLock");
  engine::Unlock();
}

std::string TTzODbf::GetField(const std::string& name) {
  // A longer name is looked up by its first 10 characters: "CUSTOMERNUMBER" becomes "CUSTOMERNU".
  std::string key = name.substr(0, 10);
  int n = CheckField("GetField", key, 'X');
  if (n == 0) return std::string();
  return engine::FieldText(n).substr(0, 255);
}

void TTzODbf::SetCField(const std::string& name, const std::string& text) {
  std::string key = name.substr(0, 10);
  int n = CheckField("SetCField", key, 'C');
  if (n == 0) return;
  int len = engine::FieldLen(n);
  uint8_t* p = engine::FieldAddress(n);
  if (p == nullptr) return;
  // Cutting first keeps both the length byte and the copy below within the field.
  std::string t = text.substr(0, static_cast<size_t>(len));
  // A character field is a length byte followed by len bytes padded with blanks: "abc" in a field
  // of length 5 is stored as 3, 'a', 'b', 'c', ' ', ' '.
  p[0] = static_cast<uint8_t>(t.size());
  std::memset(p + 1, ' ', static_cast<size_t>(len));
  std::memcpy(p + 1, t.data(), t.size());
  ImageChangedNotify();
}

void TTzODbf::GetMField(const std::string& name, const std::vector<std::string>& lines) {
  std::string key = name.substr(0, 10);
  int n = CheckField("GetMField", key, 'M');
  if (n != 0) {
    int32_t block = engine::WriteMemoLines(lines);
    if (uint8_t* p = engine::FieldAddress(n)) {
      uint32_t v = static_cast<uint32_t>(block);
      // The block number is stored lowest byte first, so 258 becomes 02 01 00 00. GetMemo reads
      // these four bytes back to find the memo.
      for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
  }
  ImageChangedNotify();
}

void TTzODbf::CloseThisArea() {
  if (own_area_ != 0) {
    SelectThisArea("CloseThisArea");
    engine::USE("");
    // Cleared only after USE(""), because SelectThisArea needs the number to reach the table being
    // closed. A second call then merely resets the fields.
    own_area_ = 0;
  }
  opened_ = false;
  record_image_ = nullptr;
  record_length_ = 0;
}

void TTzODbf::SetIndexTo(const std::string& names) {
  SelectThisArea("SetIndexTo");
  engine::Set_Index_To(names);
  TellDataSource();
}

void TTzODbf::IndexOn(const std::string& key, const std::string& file) {
  SelectThisArea("IndexOn");
  // Only the first 100 characters of the key expression reach the engine.
  engine::Index_On(key.substr(0, 100), file);
  TellDataSource();
}

// Selects directly instead of through SelectThisArea, which would halt the program for an object
// that has no area yet.
bool TTzODbf::USE(const std::string& text) {
  uint8_t previous = Eng().CurrentArea;
  if (!engine::Select(own_area_)) {
    engine::Select(previous);
    return false;
  }
  // RecountOnOpen belongs to the whole engine, so it is put back right after the open, before any
  // return, and other tables open under their own setting.
  bool saved = Eng().RecountOnOpen;
  Eng().RecountOnOpen = AutoFixRecCount;
  bool ok = engine::USE(text);
  Eng().RecountOnOpen = saved;
  if (!ok || Eng().ErrCode != 0) return false;
  // Set only after success: an object without an area whose open fails still has none.
  own_area_ = Eng().CurrentArea;
  opened_ = true;
  WorkArea* area = CurrentWorkArea();
  record_image_ = area != nullptr ? area->Image : nullptr;
  record_length_ = area != nullptr ? area->ImageSize : 0;
  return true;
}

// --- The data set's view ---

int TTzODbf::BookmarkSize() {
  // A bookmark is the int32_t record number.
  return 4;
}

void TTzODbf::WriteMemo(const std::string& field_name, const std::vector<std::string>& lines) {
  GetMField(field_name, lines);
}

uint16_t TTzODbf::SetToBookmark(int32_t recno) {
  SelectThisArea("SetToBookmark");
  // The failure goes back to the caller as a code, 0 for success, instead of being displayed. The
  // return value is read before this guard ends.
  ErrorsHidden hidden;
  engine::GO(recno);
  return Eng().ErrCode;
}

void TTzODbf::ClearFields() {
  SelectThisArea("ClearFields");
  engine::ClearRecord();
}

int TTzODbf::GetBookmark(int32_t& recno) {
  SelectThisArea("GetBookmark");
  recno = engine::RecNo();
  // The end is tested first, so 2 wins when both ends are reported at once.
  if (engine::dEOF()) return 2;
  if (engine::dBOF()) return 1;
  return 0;
}

void TTzODbf::GetMemo(int field_no, std::vector<std::string>& lines) {
  SelectThisArea("GetMemo");
  // Emptied before the address check, so a field without an address yields no lines rather than
  // the caller's old ones.
  lines.clear();
  uint8_t* p = engine::FieldAddress(field_no);
  if (p == nullptr) return;
  const int32_t block = static_cast<int32_t>(Get32(p));
  engine::ReadMemoLines(block, lines);
}

int32_t TTzODbf::GetRecordCount() {
  SelectThisArea("GetRecordCount");
  return engine::RecCount();
}

bool TTzODbf::Deleted() {
  SelectThisArea("Deleted");
  return engine::Deleted();
}

bool TTzODbf::_Delete() {
  SelectThisArea("_Delete");
  // A refused lock returns false before anything is changed. _Post and _Restore follow the same
  // order of lock, change and unlock.
  if (!engine::RLock()) return false;
  engine::DeleteRec();
  engine::Unlock();
  return true;
}

bool TTzODbf::_First() {
  SelectThisArea("_First");
  engine::GoTop();
  return true;
}

bool TTzODbf::_Insert() {
  SelectThisArea("_Insert");
  // Appending takes ALock, where the methods that change an existing record take RLock.
  if (!engine::ALock()) return false;
  engine::Append();
  engine::Unlock();
  return true;
}

bool TTzODbf::_Last() {
  SelectThisArea("_Last");
  engine::GoBottom();
  return true;
}

bool TTzODbf::_MoveBy(int32_t n) {
  SelectThisArea("_MoveBy");
  engine::SKIP(n);
  return true;
}

bool TTzODbf::_Next() {
  SelectThisArea("_Next");
  if (engine::dEOF()) return false;
  engine::SKIP(1);
  // Stepping off the last record also returns false, leaving the pointer at the end; _Prior
  // mirrors this at the beginning.
  return !engine::dEOF();
}

bool TTzODbf::_Post() {
  SelectThisArea("_Post");
  if (!engine::RLock()) return false;
  engine::Replace();
  engine::Unlock();
  return true;
}

bool TTzODbf::_Prior() {
  SelectThisArea("_Prior");
  if (engine::dBOF()) return false;
  engine::SKIP(-1);
  return !engine::dBOF();
}

bool TTzODbf::_Refresh() {
  SelectThisArea("_Refresh");
  // An empty table is refused before the skip by zero records; otherwise the result tells whether
  // the pointer stands at the end afterwards.
  if (engine::RecCount() == 0) return false;
  engine::SKIP(0);
  return !engine::dEOF();
}

bool TTzODbf::_Restore() {
  SelectThisArea("_Restore");
  if (!engine::RLock()) return false;
  engine::RecallRec();
  engine::Unlock();
  return true;
}

// Looks the area up by number, so the current area does not change, and a closed table gives null
// instead of halting the program.
uint8_t* TTzODbf::RecordImage() {
  if (own_area_ == 0) return nullptr;
  WorkArea* area = AreaAt(own_area_);
  return area != nullptr ? area->Image : nullptr;
}

}  // namespace kelvane
