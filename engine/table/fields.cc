/*
 * Answers questions about the fields of the current work area and hands out their values, either
 * as text or as an address to write through. Each row exists in two forms here: the raw record
 * bytes, addressed by a field's Offset, and the record image, whose slots are found with
 * ImageFieldOffset. Values come from the image, except that an untouched number is taken from the
 * raw bytes. Field numbers are 1-based, while the Fields vector is 0-based.
 */
#include "engine/table/fields.h"

#include <cmath>
#include <string_view>

#include "engine/base/conversions.h"
#include "engine/base/errors.h"
#include "engine/base/real48.h"
#include "engine/table/dbf_layout.h"
#include "engine/table/record_image.h"
#include "engine/table/work_areas.h"

namespace kelvane {
namespace {

// The text of a number field: while the field is unchanged and stores a
// number, the text the record stores (the slot's 32-bit integer or 48-bit
// real may not hold it: a number beyond 32 bits, 19 significant digits);
// otherwise the slot's value written with the field's decimals.
std::string NumberFieldText(const FieldEntry& f, int n, const uint8_t* slot) {
  const WorkArea& a = *CurrentWorkArea();
  std::string text;
  double stored_value = 0;
  // The parsed value is discarded; parsing only tests that the raw bytes are a number. If they are
  // not, the slot is formatted instead.
  if (FieldUnchanged(a, n) &&
      ParseNumber(Trimmed(std::string_view(
                      reinterpret_cast<const char*>(a.Base.record.data()) + f.Offset, f.Len)),
                  &stored_value)) {
    text.assign(reinterpret_cast<const char*>(a.Base.record.data()) + f.Offset, f.Len);
  } else if (f.Dec > 0) {
    text = NumberToText(LoadReal48(slot), f.Len, f.Dec);
  } else {
    text = NumberToText(int32_t(dbf::Get32(slot)), f.Len, 0);
  }
  const char sep = Eng().DecimalSeparator;
  // Done last so that both sources get it: with ',' as separator, "12.50" becomes "12,50".
  if (size_t dot = text.find('.'); sep != '.' && dot != std::string::npos) text[dot] = sep;
  return text;
}

// The current area's field n, or nullptr with 215/220 reported.
const FieldEntry* CheckedField(const char* operation, int n) {
  if (NoDatabaseInUse(std::string(operation) + "()")) return nullptr;
  const TableDesc& d = CurrentWorkArea()->Dbf;
  if (n < 1 || n > d.NumFields) {
    SetError(kErrInvalidParameter,
             "Invalid field number. [" + std::string(operation) + "(" + std::to_string(n) + ")]");
    return nullptr;
  }
  // The range check above keeps n - 1 from wrapping when n is 0.
  return &d.Fields[size_t(n - 1)];
}

}  // namespace

int FieldCount() {
  if (NoDatabaseInUse("FieldCount()")) return 0;
  return CurrentWorkArea()->Dbf.NumFields;
}

int FieldNo(std::string_view name) {
  if (NoDatabaseInUse("FieldNo()")) return 0;
  // Cut before trimming: "CUSTOMER  X" is cut to "CUSTOMER  " and then trimmed to "CUSTOMER". The
  // other order would leave the blanks in and miss the field.
  name = name.substr(0, dbf::kMaxFieldName);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  const std::string wanted = UpperName(name);
  const TableDesc& d = CurrentWorkArea()->Dbf;
  for (size_t i = 0; i < d.Fields.size(); ++i) {
    if (d.Fields[i].Name == wanted) return int(i + 1);
  }
  return 0;
}

std::string Field(int n) {
  const FieldEntry* f = CheckedField("Field", n);
  return f ? f->Name.substr(0, dbf::kMaxFieldName) : std::string();
}

char FieldType(int n) {
  const FieldEntry* f = CheckedField("FieldType", n);
  return f ? f->Type : ' ';
}

int FieldLen(int n) {
  const FieldEntry* f = CheckedField("FieldLen", n);
  if (!f) return 0;
  if (f->Type == 'D') return Eng().CenturyOn ? 10 : 8;
  return f->Len;
}

int FieldDec(int n) {
  const FieldEntry* f = CheckedField("FieldDec", n);
  return f ? f->Dec : 0;
}

uint8_t* FieldAddress(int n) {
  if (NoDatabaseInUse("FieldAddress()")) return nullptr;
  WorkArea& a = *CurrentWorkArea();
  // Unlike in CheckedField, 0 is accepted, since it stands for the deletion flag.
  if (n > a.Dbf.NumFields || n < 0) {
    SetError(kErrInvalidParameter,
             "Invalid field number. [FieldAddress(" + std::to_string(n) + ")]");
    return nullptr;
  }
  if (!a.Image) return nullptr;
  if (n == 0) return a.Image;
  // The caller may write through the pointer unseen, so the field counts as touched from here on.
  TouchField(a, n);
  return a.Image + ImageFieldOffset(a.Dbf, n);
}

bool Deleted() {
  if (NoDatabaseInUse("Deleted()")) return false;
  const WorkArea& a = *CurrentWorkArea();
  // The image holds this flag as zero or non-zero, not as the file's ' ' and '*' marks.
  return a.Image && a.Image[0] != 0;
}

bool FieldText(int n, std::string& text) {
  text.clear();
  const FieldEntry* f = CheckedField("FieldText", n);
  if (!f) return false;
  const WorkArea& a = *CurrentWorkArea();
  if (!a.Image) return false;
  const uint8_t* p = a.Image + ImageFieldOffset(a.Dbf, n);  // read only: not a touch
  switch (f->Type) {
    case 'C':
    case 'D': {
      // A date gets two extra characters: 8 + 2 = 10, its length with the century shown.
      const size_t cap = f->Type == 'C' ? f->Len : size_t{f->Len} + 2;
      // The slot starts with a length byte; capping it keeps the read inside the field.
      text.assign(reinterpret_cast<const char*>(p + 1), std::min<size_t>(p[0], cap));
      break;
    }
    case 'L':
      text.assign(1, p[0] ? kShownTrue : kShownFalse);
      break;
    case 'N':
    case 'F':
      text = NumberFieldText(*f, n, p);
      break;
    case 'M':
      text = dbf::Get32(p) == 0 ? "memo" : "MEMO";
      break;
    default:
      break;
  }
  return true;
}

}  // namespace kelvane
