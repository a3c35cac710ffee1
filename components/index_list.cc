// The index list of a table component: parsing its lines and opening (or
// building) the listed indexes when the table opens.
#include <cerrno>
#include <cstdlib>

#include "components/component_errors.h"
#include "components/engine_calls.h"
#include "components/tz_dbf.h"
#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/base/scope_guards.h"
#include "engine/os/dos_errors.h"

namespace kelvane {
namespace {

// The platform's strict integer conversion.
int StrictInteger(const std::string& text) {
  const char* s = text.c_str();
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(s, &end, 10);
  bool ok = !text.empty() && end != s && *end == 0 && errno == 0 && text[0] != ' ' &&
            v >= INT32_MIN && v <= INT32_MAX;
  if (!ok) throw EVaruzError("'" + text + "' is not a valid integer value");
  return static_cast<int>(v);
}

bool IsRebuildable(uint16_t code) {
  return code == os::kDosFileNotFound || code == kErrCorruptIndex || code == kErrIndexVersion;
}

}  // namespace

IndexListEntry ParseIndexLine(const std::string& line) {
  IndexListEntry e;
  size_t first = line.find(',');
  if (first == std::string::npos) return e;
  std::string pos = line.substr(0, first);
  if (!pos.empty()) e.Position = static_cast<uint8_t>(StrictInteger(pos));
  size_t second = line.find(',', first + 1);
  if (second == std::string::npos) {
    e.File = line.substr(first + 1);
    return e;
  }
  e.File = line.substr(first + 1, second - first - 1);
  e.Key = line.substr(second + 1, 100);
  return e;
}

namespace {

// Opens the index of `e` alone in slot 1 as the policy says: with
// ciAlways it counts as missing, with ciVerifyHeader as missing when its
// record count differs from the table's. An index a killed program left
// behind a key change, or damaged in any other way, counts as corrupted.
// Leaves the outcome in ErrCode.
void OpenByPolicy(TCreateIndexType policy, const IndexListEntry& e) {
  Eng().ErrCode = 0;
  if (policy == ciAlways) {
    Eng().ErrCode = os::kDosFileNotFound;
    return;
  }
  if (policy == ciVerifyHeader) {
    const int32_t stored = engine::IndexRecordCount(e.File);
    Eng().ErrCode = 0;
    if (stored != engine::RecCount()) {
      Eng().ErrCode = os::kDosFileNotFound;
      return;
    }
  }
  engine::OpenIndexAt(e.File, 1);
  if (Eng().ErrCode == 0 && !engine::IndexSound()) {
    engine::CloseAllIndexes();
    Eng().ErrCode = kErrCorruptIndex;
  }
}

}  // namespace

bool TTzDbf::OpenIndexes() {
  SelectThisArea("OpenIndexes");
  ErrorsHidden hidden;
  bool result = true;
  std::vector<IndexListEntry> entries;
  for (const std::string& line : IndexList()) entries.push_back(ParseIndexLine(line));

  auto reraise = [&] {
    uint16_t code = Eng().ErrCode;
    hidden.Restore();
    SetError(code, TakeErrText());
  };

  // First pass: each index alone in slot 1, rebuilt when missing, out of
  // date or unusable.
  Eng().ErrCode = 0;
  for (const IndexListEntry& e : entries) {
    OpenByPolicy(CreateIndex, e);
    if (IsRebuildable(Eng().ErrCode)) {
      Eng().ErrCode = 0;
      TakeErrText();
      bool can_make = true;
      if (OnBeforeMakeIndex) OnBeforeMakeIndex(e.File, can_make);
      if (can_make) {
        engine::MakeIndex(e.Key, e.File);
        if (OnAfterMakeIndex) OnAfterMakeIndex(e.File);
        if (Eng().ErrCode == 0) engine::OpenIndexAt(e.File, 1);
      }
    }
    if (Eng().ErrCode != 0) {
      result = false;
      reraise();
      break;
    }
    engine::CloseAllIndexes();
  }

  // Second pass: every index at its own position.
  if (result && Eng().ErrCode == 0) {
    for (const IndexListEntry& e : entries) {
      engine::OpenIndexAt(e.File, e.Position);
      if (Eng().ErrCode != 0) {
        result = false;
        uint16_t code = Eng().ErrCode;
        std::string text = TakeErrText();
        engine::CloseAllIndexes();
        hidden.Restore();
        SetError(code, text);
        break;
      }
    }
  }
  return result;
}

}  // namespace kelvane
