// Reads arbitrary bytes as the memo file of a small table and does
// everything the memo engine offers with it: every memo a record refers to
// is read as lines, as a stream and as an expression value, memos are
// appended and copied, and the file is packed. A damaged file must give
// errors, never a read outside the file's bytes or the engine's buffers.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/memo/memo_engine.h"
#include "engine/memo/memo_file.h"
#include "engine/memo/memo_pack.h"
#include "engine/memo/memo_reader.h"
#include "engine/memo/memo_stream.h"
#include "engine/table/work_areas.h"

namespace {

const std::string& Dir() {
  static const std::string dir = [] {
    char d[] = "/tmp/kelvane-memo-fuzz-XXXXXX";
    if (!mkdtemp(d)) abort();
    return std::string(d);
  }();
  return dir;
}

void Write(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// A table NOTE M(10) with one record per block number.
std::string TableBytes(const std::vector<int64_t>& blocks) {
  std::string s(65, '\0');
  s[0] = static_cast<char>(0x83);
  s[1] = 124;
  s[2] = s[3] = 1;
  const uint32_t n = static_cast<uint32_t>(blocks.size());
  std::memcpy(&s[4], &n, 4);
  s[8] = 65;
  s[10] = 11;
  std::memcpy(&s[32], "NOTE", 4);
  s[43] = 'M';
  s[48] = 10;
  s[64] = 0x0D;
  for (int64_t b : blocks) {
    std::string f = std::to_string(b);
    s += " " + std::string(10 - f.size(), ' ') + f;
  }
  return s + '\x1A';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kelvane;
  if (size > (1 << 16)) return 0;
  // Block numbers from the first bytes, the memo file from all of them.
  std::vector<int64_t> blocks;
  for (size_t i = 0; i < 4 && i < size; ++i) blocks.push_back(data[i] % 140);
  if (blocks.empty()) blocks.push_back(1);
  const std::string table = Dir() + "/f.dbf";
  const std::string t = TableBytes(blocks);
  Write(table, t.data(), t.size());
  Write(Dir() + "/f.dbt", data, size);
  ResetEngine();
  ShowErrorsOff();
  RegisterMemoEngine();
  Eng().SharedMode = size % 2 == 0;
  if (USE(table)) {
    std::vector<std::string> lines;
    // A copy within the file itself, before any append has put an ended
    // memo at its end.
    CopyMemo(1, static_cast<int32_t>(blocks.back()));
    for (int64_t b : blocks) {
      ReadMemoLines(static_cast<int32_t>(b), &lines);
      ReadMemoValue(static_cast<int32_t>(b), 255);
      int32_t block = static_cast<int32_t>(b);
      MemoStream s;
      AssignMemo(s, block);
      if (s.Reset()) {
        std::string line;
        while (!s.Eof() && s.ReadLine(&line)) {
        }
        s.Close();
      }
      if (s.Append()) {
        s.WriteLine("more");
        s.Close();
      }
    }
    WriteMemoText("added text");
    CopyMemo(1, static_cast<int32_t>(blocks.front()));
    PackMemoFile();
    for (int64_t b : blocks) ReadMemoLines(static_cast<int32_t>(b), &lines);
  }
  CloseAll();
  return 0;
}
