/*
 * Connects the memo operations to the rest of the engine through a table of function hooks, and
 * gives the engine a fresh memo state to go with them.
 */
#include "engine/memo/memo_engine.h"

#include "engine/base/engine_state.h"
#include "engine/memo/memo_file.h"
#include "engine/memo/memo_pack.h"
#include "engine/memo/memo_reader.h"
#include "engine/memo/memo_state.h"
#include "engine/memo/memo_stream.h"

namespace kelvane {

void RegisterMemoEngine() {
  EngineState& e = Eng();
  MemoHooks& h = e.Hooks.memo;
  h.OpenMemoFile = [](const std::string& name) { OpenMemo(name); };
  h.CloseMemoFile = &CloseMemo;
  h.WritePackedMemo = [](int table, int32_t records, FileSwap* swap) {
    return WritePackedMemo(table, records, swap);
  };
  h.ReopenPackedMemo = &ReopenPackedMemo;
  h.AssignMemo = &AssignMemo;
  h.CopyMemo = &CopyMemo;
  h.CreateMemoFile = [](const std::string& name) { CreateMemoFile(name); };
  h.WriteMemoText = [](const std::string& text) { return WriteMemoText(text); };
  // With capacity 8, at most 7 characters are requested, which leaves room for the terminating
  // NUL; the returned length does not count it.
  h.ReadMemoValue = [](int32_t block, char* out, size_t capacity) -> size_t {
    if (capacity == 0) return 0;
    const std::string v = ReadMemoValue(block, capacity - 1);
    v.copy(out, v.size());
    out[v.size()] = '\0';
    return v.size();
  };
  // Replaces any earlier state, so its cached lines go too.
  e.MemoEngine = std::make_unique<MemoEngineState>();
}

}  // namespace kelvane
