/*
 * Moves a field's value between three forms: bytes in the data set's slot buffer, bytes in the
 * table's record image, and text. Reading goes from slot to text through SlotText; SetText goes
 * from text to the slot, then to the record image, then announces the change. The type letter,
 * size and decimals fix the slot layout, so the copying, reading and writing code must agree on
 * them. A definition is meant to pass NormaliseFieldDefinition before a field is built from it.
 */
#include "components/field.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "components/component_errors.h"
#include "components/data_set.h"
#include "components/regional.h"
#include "components/session.h"
#include "components/text_util.h"
#include "engine/base/byte_order.h"
#include "engine/base/conversions.h"
#include "engine/base/engine_state.h"
#include "engine/base/real48.h"
#include "engine/table/record_image.h"

namespace kelvane {
namespace {

int32_t LoadInt32(const uint8_t* p) {
  return static_cast<int32_t>(Get32(p));
}

void StoreInt32(uint8_t* p, int32_t value) {
  Put32(p, static_cast<uint32_t>(value));
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The copy methods and SetText use this size as their memcpy length, so it must match the layout
// they read and write. A date of size 8 takes 9 bytes, a number with 2 decimals takes 6.
int DataSizeFor(char type, int size, int decimals) {
  switch (type) {
    case 'C':
    case 'D':
      return size + 1;
    case 'N':
    case 'F':
      return decimals > 0 ? 6 : 4;
    case 'M':
      return 4;
    case 'L':
      return 1;
    default:
      return size + 1;
  }
}

// The value of a number field of the record image (6-byte real or 32-bit
// integer, as the table's field has decimals or not).
double LoadNumber(const uint8_t* p, bool real) {
  return real ? LoadReal48(p) : LoadInt32(p);
}

void StoreNumber(uint8_t* p, bool real, double value) {
  if (real) {
    StoreReal48(p, value);
  } else {
    // Halves round away from zero: 2.5 is stored as 3 and -2.5 as -3.
    double r = std::round(value);
    // Out-of-range values are clamped because casting them to int32_t would be undefined. The
    // negated comparison is also true for NaN, which therefore becomes the minimum.
    if (!(r >= -2147483648.0)) r = -2147483648.0;
    if (r > 2147483647.0) r = 2147483647.0;
    StoreInt32(p, static_cast<int32_t>(r));
  }
}

}  // namespace

void NormaliseFieldDefinition(std::string& name, char& type, int& size, int& decimals) {
  // Trimming comes before blanks turn into underscores, so outer blanks vanish and only inner ones
  // are replaced: " Last Name " becomes "last_name".
  name = AsciiLower(std::string(Trimmed(name, " \t")));
  if (name.empty()) RaiseVaruzError(57348);
  for (char& c : name)
    if (c == ' ') c = '_';
  // The first character must be a letter, so "_x" and "1x" are refused although underscores and
  // digits may follow later.
  bool valid = name[0] >= 'a' && name[0] <= 'z';
  for (size_t i = 1; valid && i < name.size(); ++i) {
    char c = name[i];
    valid = (c >= 'a' && c <= 'z') || IsDigit(c) || c == '_';
  }
  if (!valid) RaiseVaruzError(57350, {name});
  char t = type >= 'a' && type <= 'z' ? static_cast<char>(type - 'a' + 'A') : type;
  switch (t) {
    case 'C':
      if (size <= 0) size = 1;
      decimals = 0;
      break;
    case 'D':
      // The date text of the record image: 8 characters, 10 with four-digit
      // years.
      size = Eng().CenturyOn ? 10 : 8;
      decimals = 0;
      break;
    case 'N':
    case 'F':
      size = std::clamp(size, 1, 19);
      // Two places of the size are kept back from the decimals: size 10 allows at most 8, and
      // sizes 1 and 2 allow none.
      decimals = std::clamp(decimals, 0, std::max(0, size - 2));
      // The letter follows the decimals, not the caller's choice: N with 2 decimals becomes F, and
      // F with none becomes N.
      t = decimals > 0 ? 'F' : 'N';
      break;
    case 'L':
      size = 1;
      decimals = 0;
      break;
    case 'M':
      size = 10;
      decimals = 0;
      break;
    default:
      RaiseVaruzError(57351, {std::string(1, type), name});
  }
  type = t;
}

TTzField::TTzField(TTzDataSet* data_set, const std::string& name, char type, int size, int decimals,
                   int image_offset, bool from_table)
    : data_set_(data_set),
      field_name_(name),
      type_(type),
      size_(size),
      data_size_(DataSizeFor(type, size, decimals)),
      decimals_(decimals),
      image_offset_(image_offset),
      from_table_(from_table) {
  // offset_ is still 0 and image_real_ false here. No method of this class sets them; that is left
  // to the data set, which is a friend.
  SetNameField(name);
}

uint8_t* TTzField::ActiveData() const {
  uint8_t* slot = data_set_->DataSlot();
  return slot != nullptr ? slot + offset_ : nullptr;
}

void TTzField::CopyFromImage(uint8_t* slot, const uint8_t* image) const {
  switch (type_) {
    case 'C':
    case 'D': {
      // The length byte is capped at the field's size, so a 10-character image date in a field of
      // size 8 keeps its first 8 characters. Blanks are laid down first and the text copied over
      // them.
      int n = std::min<int>(image[0], size_);
      slot[0] = static_cast<uint8_t>(n);
      std::memset(slot + 1, ' ', size_);
      std::memcpy(slot + 1, image + 1, n);
      break;
    }
    case 'N':
    case 'F':
      // With the same number format on both sides the bytes are copied untouched. Otherwise the
      // value is converted, and a real going into an integer slot is rounded.
      if (image_real_ == (decimals_ > 0)) {
        std::memcpy(slot, image, data_size_);
      } else {
        StoreNumber(slot, decimals_ > 0, LoadNumber(image, image_real_));
      }
      break;
    default:
      std::memcpy(slot, image, data_size_);
      break;
  }
}

void TTzField::CopyToImage(const uint8_t* slot, uint8_t* image) const {
  switch (type_) {
    case 'C':
    case 'D': {
      // The image's text may be longer than the slot's (a date field of
      // the image holds up to Len + 2 characters); the slot's text wins.
      int n = std::min<int>(slot[0], size_);
      // Bytes of the image beyond n keep their old contents; the length byte tells where the text
      // ends.
      image[0] = static_cast<uint8_t>(n);
      std::memcpy(image + 1, slot + 1, n);
      break;
    }
    case 'N':
    case 'F':
      if (image_real_ == (decimals_ > 0)) {
        std::memcpy(image, slot, data_size_);
      } else {
        StoreNumber(image, image_real_, LoadNumber(slot, decimals_ > 0));
      }
      break;
    default:
      std::memcpy(image, slot, data_size_);
      break;
  }
}

std::string TTzField::SlotText(const uint8_t* data) const {
  switch (type_) {
    case 'C': {
      int n = std::min<int>(data[0], size_);
      return std::string(Trimmed(std::string(reinterpret_cast<const char*>(data + 1), n)));
    }
    case 'D': {
      int n = std::min<int>(data[0], size_);
      return std::string(reinterpret_cast<const char*>(data + 1), n);
    }
    case 'L':
      return std::string(Trimmed(data[0] != 0 ? Logicals().True : Logicals().False));
    case 'N':
    case 'F': {
      if (decimals_ <= 0) return std::to_string(LoadInt32(data));
      // The engine's own conversion: never the C library's locale.
      std::string s = NumberToText(LoadReal48(data), 0, decimals_);
      // Drops the sign of a negative zero: "-0.00" becomes "0.00", while "-0.50" keeps it because
      // of the 5. This has to precede the separator's replacement, since the test looks for a
      // point.
      if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
      size_t dot = s.find('.');
      if (dot != std::string::npos) s[dot] = Eng().DecimalSeparator;
      return std::string(Trimmed(s));
    }
    case 'M':
      return LoadInt32(data) == 0 ? "memo" : "MEMO";
    default:
      return std::string();
  }
}

std::string TTzField::AsText() const {
  const uint8_t* data = ActiveData();
  return data != nullptr ? SlotText(data) : std::string();
}

std::string TTzField::TextAt(int slot) const {
  const uint8_t* s = data_set_->Slot(slot);
  return s != nullptr ? SlotText(s + offset_) : std::string();
}

void TTzField::SetText(const std::string& text) {
  TTzDataSet* ds = data_set_;
  // While calculated fields are being filled, the checks for an open data set, the switch to edit
  // state and the final event are all skipped.
  bool calculating = ds->State() == dsCalcFields;
  if (!calculating) {
    if (!ds->Active()) RaiseVaruzError(57354);
    if (ds->State() == dsBrowse) ds->Edit();
  }
  uint8_t* data = ActiveData();
  if (data == nullptr) return;
  // The new value is built in a copy, so a date that is refused below leaves the slot as it was.
  std::vector<uint8_t> value(data, data + data_size_);
  switch (type_) {
    case 'C': {
      std::string t = text.substr(0, size_);
      value[0] = static_cast<uint8_t>(t.size());
      std::memset(value.data() + 1, ' ', size_);
      std::memcpy(value.data() + 1, t.data(), t.size());
      break;
    }
    case 'D': {
      // The whole text is converted: cutting "12/31/1998" to the field's
      // eight characters would read the year 19.
      const std::string& t = text;
      std::string date;
      // An empty text or a bare "  /  /  " counts as no digits.
      if (std::none_of(t.begin(), t.end(), IsDigit)) {
        // A text without digits clears the date.
        date = BlankDateText();
      } else {
        int y = 0, m = 0, d = 0;
        if (!StrToDate(t, y, m, d)) {
          ComponentMessage(57389, {t, field_name_});
          return;
        }
        date = ImageDateText(y, m, d);
      }
      date = date.substr(0, size_);
      value[0] = static_cast<uint8_t>(date.size());
      std::memset(value.data() + 1, ' ', size_);
      std::memcpy(value.data() + 1, date.data(), date.size());
      break;
    }
    case 'N':
    case 'F':
      if (decimals_ > 0) {
        StoreReal48(value.data(), LocalTextToReal(text));
      } else {
        StoreInt32(value.data(), LocalTextToLong(text));
      }
      break;
    case 'L': {
      std::string l = AsciiLower(text);
      bool on = false;
      for (const std::string* w : {&Logicals().True, &Logicals().Yes}) {
        std::string lw = AsciiLower(*w);
        // The whole word must occur somewhere in the typed text, in any letter case. An empty word
        // is skipped because find would match it in every text.
        if (!lw.empty() && l.find(lw) != std::string::npos) on = true;
      }
      if (l.find(".t.") != std::string::npos) on = true;
      value[0] = on ? 1 : 0;
      break;
    }
    default:
      // Returns before the copy, so neither the slot nor the image changes and no event is sent.
      return;  // memo fields are written as memos (TTzODbf::GetMField)
  }
  std::memcpy(data, value.data(), data_size_);
  // The slot is written first because CopyToImage reads the new value from it.
  if (from_table_ && image_offset_ >= 0) {
    if (uint8_t* image = ds->Source()->RecordImage()) CopyToImage(data, image + image_offset_);
  }
  if (!calculating) ds->DataEvent(deFieldChange, reinterpret_cast<intptr_t>(this));
}

void TTzField::FocusControl() {
  data_set_->DataEvent(deFocusControl, reinterpret_cast<intptr_t>(this));
}

int TTzField::DisplayLength() const {
  if (type_ == 'M') return 5;
  if (type_ == 'L') {
    const LogicalTexts& t = Logicals();
    return static_cast<int>(std::max({t.Yes.size(), t.No.size(), t.True.size(), t.False.size()}));
  }
  return size_;
}

// Judges one character without its position, so "1-2" passes here character by character; the text
// as a whole is converted only in SetText.
bool TTzField::IsValidChar(char c) const {
  switch (type_) {
    case 'N':
    case 'F':
      if (IsDigit(c) || c == '+' || c == '-') return true;
      return decimals_ > 0 && c == Eng().DecimalSeparator;
    case 'D':
      return IsDigit(c) || c == Regional().DateSeparator;
    default:
      return true;
  }
}

}  // namespace kelvane
