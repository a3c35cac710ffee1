#include "cli/record_write.h"

#include <algorithm>

#include "cli/lock_wait.h"
#include "engine/base/engine_state.h"
#include "engine/table/record_image.h"
#include "engine/table/record_update.h"
#include "engine/table/work_area.h"
#include "engine/table/work_areas.h"

namespace kelvane::cli {
namespace {

// Runs `write` with the century setting on: the record image's date texts
// then keep their four-digit years on the way back to the record.
template <class Write>
bool WithCentury(WorkArea& area, Write write) {
  const bool century = Eng().CenturyOn;
  Eng().CenturyOn = true;
  RecordToImage(area);
  const bool ok = write();
  const uint16_t code = Eng().ErrCode;
  const std::string text = Eng().ErrText;
  Eng().CenturyOn = century;
  RecordToImage(area);
  Eng().ErrCode = code;
  Eng().ErrText = text;
  return ok && code == 0;
}

}  // namespace

bool RewriteFields(const std::vector<FieldBytes>& changes, const std::string& op) {
  bool locked = false;
  if (!LockRecord(op, &locked)) return false;
  WorkArea& area = *CurrentWorkArea();
  for (const FieldBytes& c : changes) {
    const FieldEntry& f = area.Dbf.Fields[static_cast<size_t>(c.field - 1)];
    std::copy(c.stored.begin(), c.stored.end(), area.Dbf.RecBuf.begin() + f.Offset);
  }
  return ThenRelease([&] { return WithCentury(area, [] { return Replace(); }); },
                     [locked] { ReleaseRecord(locked); });
}

bool AppendRecordBytes(const std::string& record) {
  WorkArea& area = *CurrentWorkArea();
  area.Dbf.RecBuf.assign(record.begin(), record.end());
  area.Dbf.RecBuf.resize(area.Dbf.RecLen, ' ');
  return WithCentury(area, [] { return Append(); });
}

}  // namespace kelvane::cli
