// Work areas filled by hand for the expression tests: a table descriptor
// with fields and one record buffer, no file behind it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/base/engine_state.h"
#include "engine/table/work_area.h"

namespace kelvane::testing {

struct HandField {
  std::string name;
  char type;
  int len;
  int dec;
  std::string stored;  // the bytes as the file holds them (padded with blanks)
};

// Puts a table with `fields` and one record into slot `slot` under `alias`.
inline WorkArea& MakeHandArea(int slot, const std::string& alias,
                              const std::vector<HandField>& fields, bool deleted = false,
                              int32_t record_no = 1, int32_t record_count = 1) {
  auto area = MakeWorkArea();
  area->Alias = alias;
  TableDesc& d = area->Dbf;
  d.Path = alias + ".dbf";
  uint16_t offset = 1;
  d.RecBuf.push_back(deleted ? '*' : ' ');
  for (const HandField& f : fields) {
    FieldEntry e;
    e.Name = f.name;
    e.Type = f.type;
    e.Len = static_cast<uint8_t>(f.len);
    e.Dec = static_cast<uint8_t>(f.dec);
    e.Offset = offset;
    offset = static_cast<uint16_t>(offset + f.len);
    d.Fields.push_back(e);
    std::string bytes = f.stored;
    bytes.resize(f.len, ' ');
    d.RecBuf.insert(d.RecBuf.end(), bytes.begin(), bytes.end());
  }
  d.NumFields = static_cast<uint8_t>(fields.size());
  d.RecLen = offset;
  d.HeaderLen = static_cast<uint16_t>(32 * fields.size() + 33);
  d.RecordCount = record_count;
  d.RecordNo = record_no;
  d.FileState = kFileUnchanged;
  WorkArea& ref = *area;
  Eng().Areas[slot] = std::move(area);
  return ref;
}

// Overwrites the stored bytes of field `name` in the record buffer.
inline void SetStored(WorkArea& area, const std::string& name, std::string bytes) {
  for (const FieldEntry& f : area.Dbf.Fields) {
    if (f.Name != name) continue;
    bytes.resize(f.Len, ' ');
    std::copy(bytes.begin(), bytes.end(), area.Dbf.RecBuf.begin() + f.Offset);
    return;
  }
}

}  // namespace kelvane::testing
