// The guarded release: a block the engine owns is released through FreeMem,
// which empties the caller's reference; releasing an empty reference reports
// 9 "Attempt to free NIL pointer [FreeMem()]" and changes nothing, so a
// double release is an error instead of heap damage.
#pragma once

#include <memory>
#include <vector>

#include "engine/base/errors.h"
#include "engine/os/dos_errors.h"

namespace kelvane {

inline constexpr const char* kFreeNilText = "Attempt to free NIL pointer [FreeMem()]";

template <class T>
bool FreeMem(std::unique_ptr<T>& block) {
  if (!block) {
    SetError(os::kDosInvalidBlock, kFreeNilText);
    return false;
  }
  block.reset();
  return true;
}

// A vector block counts as empty when it holds no storage.
template <class T>
bool FreeMem(std::vector<T>& block) {
  if (block.capacity() == 0) {
    SetError(os::kDosInvalidBlock, kFreeNilText);
    return false;
  }
  std::vector<T>().swap(block);
  return true;
}

}  // namespace kelvane
