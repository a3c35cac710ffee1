// The index engine's operations the table component calls (see
// engine_calls.h).
#pragma once

#include <cstdint>
#include <string>

#include "engine/base/paths.h"
#include "engine/index/index_build.h"
#include "engine/index/index_check.h"
#include "engine/index/index_manager.h"

namespace kelvane::engine {

// Opens one index file in a slot of the current area (the extension NDX is
// added when missing; a missing file is error 2).
inline void OpenIndexAt(const std::string& file, int slot) {
  kelvane::Set_Index_ToCB(nullptr, kelvane::QuoteFileName(file), slot);
}
inline int32_t IndexRecordCount(const std::string& file) {
  return kelvane::IndexRecordCount(file);
}
inline void MakeIndex(const std::string& key, const std::string& file) {
  kelvane::MakeIndex(key, kelvane::QuoteFileName(file));
}
inline void CloseAllIndexes() {
  kelvane::CloseAllIndexes();
}
// Whether the index in slot 1 passes the integrity check (tree and table).
inline bool IndexSound() {
  return kelvane::CheckIndex(1).ok;
}
inline void Set_Index_To(const std::string& names) {
  kelvane::Set_Index_To(names);
}
inline void Index_On(const std::string& key, const std::string& file) {
  kelvane::Index_On(key, file);
}

}  // namespace kelvane::engine
