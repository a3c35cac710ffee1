/*
 * Takes a table component from stored settings to an open table. While settings are read,
 * SetActive only records wishes; Loaded then creates a missing table and carries the wishes out.
 * From then on SetActive works at once: SetOpen opens or closes the table and renews the data
 * set's fields, and MatchDataSet gives the data set the same state. A new file name or exclusive
 * setting closes and reopens an active table.
 */
#include "components/tz_dbf.h"

#include <algorithm>

#include "components/component_errors.h"
#include "components/data_set.h"
#include "components/engine_calls.h"
#include "components/session.h"
#include "components/text_util.h"
#include "engine/base/conversions.h"
#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/base/paths.h"
#include "engine/base/scope_guards.h"
#include "engine/table/table_desc.h"

namespace kelvane {

TTzDbf::TTzDbf() {
  Session().Add(this);
}

TTzDbf::~TTzDbf() {
  MarkDestroying();
  CloseThisArea();
  is_open_ = false;
  Session().Remove(this);
  DbfFields.clear();
  index_list_.clear();
  if (TTzDataSet* ds = DataSet()) ds->ClearFields();
}

void TTzDbf::LoadSettings(const TzDbfSettings& s) {
  SetReading(true);
  DataSet()->SetReading(true);
  try {
    SetName(s.Name);
    AutoFixRecCount = s.AutoFixRecCount;
    HideDeletedRecs = s.HideDeletedRecs;
    CreateIndex = s.CreateIndex;
    CreateIfNotFound = s.CreateIfNotFound;
    SetExclusive(s.Exclusive);
    SetDbfName(s.DbfFileName);
    DbfFields = s.DbfFields;
    SetIndexList(s.IndexList);
    SetActive(s.Active);
  } catch (...) {
    // A setter may raise, as SetDbfName does on a bad file name. The reading state is cleared on
    // that path too, and Loaded does not run.
    SetReading(false);
    DataSet()->SetReading(false);
    throw;
  }
  SetReading(false);
  DataSet()->SetReading(false);
  Loaded();
}

void TTzDbf::SetName(const std::string& name) {
  std::string old = Name().substr(0, 63);
  std::string trimmed = std::string(Trimmed(name, " \t"));
  if (trimmed.empty()) {
    ComponentMessage(57372);
    return;
  }
  TTzDbf* other = Session().FindByAlias(trimmed, this);
  SetNameField(trimmed);
  // A change of letter case alone passes without a clash. Otherwise the new name is already set
  // here and is put back after the message.
  if (AsciiLower(trimmed) != AsciiLower(old) && other != nullptr) {
    ComponentMessage(57373);
    SetNameField(old);
  }
}

void TTzDbf::SetDbfName(const std::string& name) {
  std::string base = AsciiLower(std::string(Trimmed(BaseName(name), " \t")));
  // Checked before dbf_file_name_ changes, so a refused name leaves the old one in force. Capitals
  // pass because base is in small letters; "my-table" fails at the hyphen.
  for (char c : base) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '_';
    if (!ok) RaiseVaruzError(57358, {name});
  }
  dbf_file_name_ = std::string(Trimmed(name, " \t"));
  if (dbf_file_name_.empty()) {
    SetActive(false);
    return;
  }
  dbf_file_name_ = DefaultExtension(dbf_file_name_, "DBF");
  Reopen();
}

void TTzDbf::SetExclusive(bool exclusive) {
  if (exclusive == exclusive_) return;
  exclusive_ = exclusive;
  if (!dbf_file_name_.empty()) Reopen();
}

// Opening again makes USE take the new name or exclusive setting; before loading, this only renews
// the wish.
void TTzDbf::Reopen() {
  if (Active()) {
    SetActive(false);
    SetActive(true);
  }
}

bool TTzDbf::Active() const {
  return loaded_ ? is_open_ : active_wanted_;
}

void TTzDbf::SetActive(bool active) {
  if (Reading()) {
    if (active) active_stored_ = true;
    active_wanted_ = active;
    return;
  }
  if (!loaded_) {
    active_wanted_ = active;
    return;
  }
  SetOpen(active);
  MatchDataSet();
}

// Follows is_open_ and not the request, so the data set stays inactive when opening fails.
void TTzDbf::MatchDataSet() {
  if (TTzDataSet* ds = DataSet()) ds->SetActive(is_open_);
}

void TTzDbf::SetOpen(bool open) {
  if (!loaded_) return;
  if (open && dbf_file_name_.empty()) return;
  if (open == is_open_) return;
  if (open) {
    // The old fields are dropped even when opening fails. After success they are filled again from
    // the engine's fields, numbered from 1; an offset of -1 marks a missing record image.
    is_open_ = OpenTable();
    DataSet()->ClearFields();
    if (is_open_) {
      uint8_t* image = RecordImage();
      int count = FieldCount();
      for (int i = 1; i <= count; ++i) {
        // The offset only: taking a field's address counts as writing it.
        int offset = image != nullptr ? static_cast<int>(engine::ImageFieldOffset(i)) : -1;
        DataSet()->AddField(AsciiLower(Field(i)), FieldType(i), FieldLen(i), FieldDec(i), offset,
                            true);
      }
    }
  } else {
    CloseThisArea();
    is_open_ = false;
  }
}

void TTzDbf::Loaded() {
  TTzODbf::Loaded();
  // Must be set before the calls below: while it is false, SetActive only notes the wish and
  // SetOpen returns at once.
  loaded_ = true;
  if (!dbf_file_name_.empty() && CreateIfNotFound && !Eng().Fs->Exists(dbf_file_name_)) {
    // A failed creation is reported but does not stop the attempt to open.
    if (!CreateFromFieldList()) ComponentMessage(57371, {dbf_file_name_});
  }
  if (active_stored_) SetActive(true);
  // Serves a wish made outside the reading state; SetOpen does nothing when the table is already
  // in the wanted state.
  SetOpen(active_wanted_);
  MatchDataSet();
}

bool TTzDbf::CreateFromFieldList() {
  if (DbfFields.empty()) {
    ComponentMessage(57375);
    return false;
  }
  std::vector<FieldEntry> defs;
  for (const std::string& line : DbfFields) {
    if (std::count(line.begin(), line.end(), ',') != 3) return false;
    std::vector<std::string> items;
    size_t start = 0;
    for (int k = 0; k < 4; ++k) {
      // The last item has no comma after it, so its length runs past the end and substr stops at
      // the line's end: "AMOUNT, N, 10, 2" gives "AMOUNT", "N", "10" and "2".
      size_t comma = k < 3 ? line.find(',', start) : std::string::npos;
      items.push_back(std::string(Trimmed(line.substr(start, comma - start), " \t")));
      start = comma + 1;
    }
    FieldEntry def;
    def.Name = items[0].substr(0, 10);
    char type = items[1].empty() ? ' ' : items[1][0];
    if (type >= 'a' && type <= 'z') type = static_cast<char>(type - 'a' + 'A');
    int32_t len = engine::TextToInteger(items[2]);
    int32_t dec = engine::TextToInteger(items[3]);
    // Lines of this type are passed over before the size checks and add no field.
    if (type == 'X') continue;
    bool bad = std::string("CDFLMN").find(type) == std::string::npos || type == 0;
    // Decimals need room for the point and a leading digit: length 10 with 2 decimals passes (10 -
    // 2 = 8), length 3 with 2 fails (3 - 2 = 1).
    if (!bad && (type == 'N' || type == 'F'))
      bad = len > 19 || dec > 15 || (dec != 0 && len - dec <= 1);
    if (!bad && type == 'C') bad = len > 254;
    // Holds for the remaining types as well, so the casts to one byte below lose nothing.
    if (!bad) bad = len < 0 || len > 255 || dec < 0 || dec > 255;
    if (bad || defs.size() >= 255) {
      // A faulty stored setting: the platform's range-check error.
      SetError(kErrRangeCheck, "Invalid field definition '" + line + "' [CreateFromFieldList]");
      return false;
    }
    def.Type = type;
    def.Len = static_cast<uint8_t>(len);
    def.Dec = static_cast<uint8_t>(dec);
    defs.push_back(def);
  }
  // The engine's own report is kept off the screen; the outcome is read from ErrCode, and Loaded
  // shows its message on false.
  ErrorsHidden hidden;
  engine::CreateDbf(dbf_file_name_, defs);
  return Eng().ErrCode == 0;
}

bool TTzDbf::OpenTable() {
  std::string text = QuoteFileName(dbf_file_name_);
  if (exclusive_) text += " EXCLUSIVE";
  text += " ALIAS " + Alias();
  bool ok;
  if (ErrorMode() == 1) {
    ErrorsHidden hidden;
    ok = USE(text);
  } else {
    ok = USE(text);
  }
  if (!ok) return false;
  // The table counts as open only when its indexes are ready too.
  return OpenIndexes();
}

void TTzDbf::SetIndexTo(const std::string& names) {
  TTzODbf::SetIndexTo(names);
}

void TTzDbf::IndexOn(const std::string& key, const std::string& file) {
  TTzODbf::IndexOn(key, file);
}

}  // namespace kelvane
