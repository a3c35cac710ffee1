#include "engine/table/work_area.h"

namespace kelvane {
namespace {

// An area dropped while its table file is still open (ResetEngine) closes
// the file without writing anything; CloseArea has closed it before.
void DropWorkArea(WorkArea* area) {
  if (area->Dbf.FileHandle != os::kNoFile) Eng().Fs->Close(area->Dbf.FileHandle);
  delete area;
}

}  // namespace

WorkAreaPtr MakeWorkArea() {
  return WorkAreaPtr(new WorkArea(), WorkAreaDeleter{&DropWorkArea});
}

}  // namespace kelvane
