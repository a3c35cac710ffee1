// Small pieces of file arithmetic and writing shared by the table engine's
// operations.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/os/file_system.h"
#include "engine/table/table_desc.h"

namespace kelvane {

// Where record n (1-based) starts in the table file.
inline uint64_t RecordOffset(const TableDesc& d, int32_t n) {
  return d.HeaderLen + uint64_t(n - 1) * d.RecLen;
}

}  // namespace kelvane
