// Opens arbitrary bytes as a table and walks it: a damaged file must be
// refused or read without touching memory outside the record buffers.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/table/navigation.h"
#include "engine/table/record_image.h"
#include "engine/table/work_areas.h"

namespace {

const std::string& TablePath() {
  static const std::string path = [] {
    char dir[] = "/tmp/kelvane-dbf-fuzz-XXXXXX";
    if (!mkdtemp(dir)) abort();
    return std::string(dir) + "/f.dbf";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kelvane;
  if (size > (1 << 16)) return 0;
  {
    std::ofstream out(TablePath(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  ResetEngine();
  ShowErrorsOff();
  Eng().HideDeleted = size % 2 == 1;
  Eng().DateFormat = static_cast<uint8_t>(size % 9);
  if (USE(TablePath())) {
    for (int i = 0; i < 200 && !dEOF(); ++i) SKIP(1);
    GoBottom();
    SKIP(-3);
    GO(2);
    ImageToRecord();
    RecordToImage();
    ClearRecord();
  }
  CloseArea();
  return 0;
}
