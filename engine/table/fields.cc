#include "engine/table/fields.h"

#include <cmath>
#include <string_view>

#include "engine/expr/conversions.h"
#include "engine/table/dbf_layout.h"
#include "engine/table/errors.h"
#include "engine/table/real48.h"
#include "engine/table/record_image.h"
#include "engine/table/work_areas.h"

namespace kelvane {
namespace {

// The value shown for a whole-number field whose image slot holds `v`. The
// slot is 32 bits wide, so a stored whole number beyond that reads into it as
// 0; while the slot still holds that 0 (the record as stored, which
// ImageToRecord writes back unchanged), the stored number is shown instead
// of a 0 the record does not hold.
double WholeNumberShown(const FieldEntry& f, int32_t v) {
  if (v != 0) return v;
  const TableDesc& d = CurrentWorkArea()->Dbf;
  if (d.RecBuf.size() < size_t{f.Offset} + f.Len) return 0;
  std::string_view stored(reinterpret_cast<const char*>(d.RecBuf.data()) + f.Offset, f.Len);
  while (!stored.empty() && stored.front() == ' ') stored.remove_prefix(1);
  while (!stored.empty() && stored.back() == ' ') stored.remove_suffix(1);
  if (TextToInteger(stored) != 0) return 0;
  const double x = TextToNumber(stored);
  return x == std::trunc(x) && std::fabs(x) > 2147483647.0 ? x : 0;
}

// The current area's field n, or nullptr with 215/220 reported.
const FieldEntry* CheckedField(const char* operation, int n) {
  if (NoDatabaseInUse(std::string(operation) + "()")) return nullptr;
  const TableDesc& d = CurrentWorkArea()->Dbf;
  if (n < 1 || n > d.NumFields) {
    SetError(220, "Invalid field number. [" + std::string(operation) + "(" +
                      std::to_string(n) + ")]");
    return nullptr;
  }
  return &d.Fields[size_t(n - 1)];
}

}  // namespace

int FieldCount() {
  if (NoDatabaseInUse("FieldCount()")) return 0;
  return CurrentWorkArea()->Dbf.NumFields;
}

int FieldNo(std::string_view name) {
  if (NoDatabaseInUse("FieldNo()")) return 0;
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
  if (n > a.Dbf.NumFields || n < 0) {
    SetError(220, "Invalid field number. [FieldAddress(" + std::to_string(n) + ")]");
    return nullptr;
  }
  if (!a.Image) return nullptr;
  return n == 0 ? a.Image : a.Image + ImageFieldOffset(a.Dbf, n);
}

bool Deleted() {
  if (NoDatabaseInUse("Deleted()")) return false;
  const WorkArea& a = *CurrentWorkArea();
  return a.Image && a.Image[0] != 0;
}

bool FieldText(int n, std::string& text) {
  text.clear();
  const FieldEntry* f = CheckedField("FieldText", n);
  if (!f) return false;
  const uint8_t* p = FieldAddress(n);
  if (!p) return false;
  switch (f->Type) {
    case 'C':
    case 'D': {
      const size_t cap = f->Type == 'C' ? f->Len : size_t{f->Len} + 2;
      text.assign(reinterpret_cast<const char*>(p + 1), std::min<size_t>(p[0], cap));
      break;
    }
    case 'L':
      text.assign(1, p[0] ? kShownTrue : kShownFalse);
      break;
    case 'N':
    case 'F':
      if (f->Dec > 0) {
        text = NumberToText(LoadReal48(p), f->Len, f->Dec);
        const char sep = Eng().DecimalSeparator;
        if (sep != '.') {
          if (size_t dot = text.find('.'); dot != std::string::npos) text[dot] = sep;
        }
      } else {
        text = NumberToText(WholeNumberShown(*f, int32_t(dbf::Get32(p))), f->Len, 0);
      }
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
