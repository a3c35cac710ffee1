// TTzField: one field of a data set. It converts between the data set's
// slot buffer (and, for fields from a table, the table's record image) and
// text. Data sizes in a slot: C and D size + 1 (length byte + text), N and F
// 6 with decimals (48-bit real), 4 without (32-bit integer), M 4 (memo
// reference), L 1.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "components/component.h"

namespace kelvane {

class TTzDataSet;

class TTzField : public TTzComponent {
 public:
  // Fields are created by TTzDataSet::AddField, which checks and
  // normalises the definition.
  TTzField(TTzDataSet* data_set, const std::string& name, char type, int size, int decimals,
           int image_offset, bool from_table);

  TTzDataSet* DataSet() const { return data_set_; }
  const std::string& FieldName() const { return field_name_; }  // lower case
  char Type() const { return type_; }
  int Size() const { return size_; }
  int DataSize() const { return data_size_; }
  int Decimals() const { return decimals_; }
  // Offset of the field in the record image, -1 for fields not from a table.
  int ImageOffset() const { return image_offset_; }
  bool FromTable() const { return from_table_; }
  // Offset in the slot buffer (assigned when the data set opens).
  int Offset() const { return offset_; }

  // The value of the active record (or of window slot `slot`) as text:
  // C the text, D the date text, L the "true"/"false" text, N and F with
  // the pattern "0" (plus the decimal separator and one "0" per decimal),
  // M "memo" (no memo) or "MEMO"; all but D trimmed at both ends. ""
  // when the data set has no such record.
  std::string AsText() const;
  std::string TextAt(int slot) const;
  // Sets the value of the active record from text (into the slot and the
  // record image), then announces a field change. A browsing data set
  // enters edit state first. A date text that does not convert gives
  // component message 57389 and stores nothing.
  void SetText(const std::string& text);

  // Characters an edit control shows for the field: M 5, L the longest
  // logical text, else the size.
  int DisplayLength() const;
  // Whether a typed character is acceptable: N and F digits and signs (and
  // the decimal separator with decimals), D digits and the date separator,
  // any character for the other types.
  bool IsValidChar(char c) const;

  // Asks the links to put the focus on the control of this field (event 10).
  void FocusControl();

  // Raw access for calculated fields and tests: the field's bytes in the
  // active slot (nullptr when there is none).
  uint8_t* ActiveData() const;

  std::function<void(TTzField* sender)> OnChange;

 private:
  friend class TTzDataSet;
  void CopyFromImage(uint8_t* slot, const uint8_t* image) const;
  void CopyToImage(const uint8_t* slot, uint8_t* image) const;
  std::string SlotText(const uint8_t* data) const;

  TTzDataSet* data_set_;
  std::string field_name_;
  char type_;
  int size_;
  int data_size_;
  int decimals_;
  int image_offset_;
  int offset_ = 0;
  bool from_table_;
  bool image_real_ = false;  // the record image holds a 6-byte real
};

// Normalises and checks a field definition the way AddField does; throws
// EVaruzError 57348 (name missing), 57350 (invalid name), 57351 (type).
// The name comes back trimmed, lower case, blanks turned into "_".
void NormaliseFieldDefinition(std::string& name, char& type, int& size, int& decimals);

}  // namespace kelvane
