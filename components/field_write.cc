#include "components/field_write.h"

#include <algorithm>
#include <cmath>

#include "engine/base/conversions.h"
#include "engine/base/engine_state.h"
#include "engine/base/error_codes.h"
#include "engine/base/errors.h"
#include "engine/expr/dates.h"
#include "engine/table/record_image.h"
#include "engine/table/record_update.h"
#include "engine/table/work_area.h"

namespace kelvane {
namespace {

const FieldEntry& FieldOf(int k) {
  return CurrentWorkArea()->Dbf.Fields[static_cast<size_t>(k - 1)];
}

// Writes the record through the record image made from the record's own
// bytes: every field whose image slot stays as it was made is written back
// as the bytes it was made from, so no field is reformatted on the way.
// Afterwards the image follows the record buffer as it then stands.
template <class Write>
bool ThroughImage(WorkArea& area, Write write) {
  RecordToImage(area);
  const bool ok = write() && Eng().ErrCode == 0;
  RecordToImage(area);
  return ok;
}

}  // namespace

std::string StoredText(int k, std::string_view text) {
  std::string out(text.substr(0, FieldOf(k).Len));
  out.resize(FieldOf(k).Len, ' ');
  return out;
}

bool StoredNumber(int k, double value, std::string* out) {
  out->clear();
  if (!std::isfinite(value)) return false;
  const FieldEntry& f = FieldOf(k);
  *out = NumberToText(value, f.Len, f.Dec);
  return out->size() <= f.Len;
}

std::string StoredDate(int32_t day) {
  return DateToDbf(day);
}

std::string StoredLogical(bool value) {
  return value ? "T" : "F";
}

bool StoredMemo(int k, std::string_view text, const std::string& op, std::string* out) {
  const FieldEntry& f = FieldOf(k);
  auto write = Eng().Hooks.memo.WriteMemoText;
  if (!write) {
    SetError(kErrInvalidParameter, "No memo engine for " + f.Name + " [" + op + "]");
    return false;
  }
  const int32_t block = write(std::string(text));
  if (Eng().ErrCode != 0) return false;
  *out = MemoFieldText(block, f.Len);
  return true;
}

bool WriteFields(const std::vector<FieldBytes>& changes) {
  WorkArea& area = *CurrentWorkArea();
  for (const FieldBytes& c : changes) {
    const FieldEntry& f = area.Dbf.Fields[static_cast<size_t>(c.field - 1)];
    std::copy(c.stored.begin(), c.stored.end(), area.Dbf.RecBuf.begin() + f.Offset);
  }
  return ThroughImage(area, [] { return Replace(); });
}

bool AppendRecordBytes(const std::string& record) {
  WorkArea& area = *CurrentWorkArea();
  area.Dbf.RecBuf.assign(record.begin(), record.end());
  area.Dbf.RecBuf.resize(area.Dbf.RecLen, ' ');
  return ThroughImage(area, [] { return Append(); });
}

}  // namespace kelvane
