// Bodies of the semaphore protocol. Until the shared protocol is filled in,
// every area behaves as if its table were open exclusively: no file, no
// lock, no change count.
#include "engine/index/semaphore.h"

namespace kelvane {

void HandleSemafore(int) {}
void SetReadSemaphoreProc(bool) {}
void SetLockSemaphoreProc(bool) {}
bool HasSemaphoreRec(int) { return false; }
bool TakeSemaphoreChange(int) { return false; }

}  // namespace kelvane
