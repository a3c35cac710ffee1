// Opens random bytes as an index of a small table and drives every index
// operation over it: open, walks both ways, seeks, GO, appends and replaces
// that insert and move keys, the integrity check, close. Any input must end
// in an error code or success, never in a crash, a read outside a node or
// an endless loop.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/expr/expr.h"
#include "engine/index/index_check.h"
#include "engine/index/index_manager.h"
#include "engine/index/index_search.h"
#include "engine/table/navigation.h"
#include "engine/table/record_image.h"
#include "engine/table/record_update.h"
#include "engine/table/work_areas.h"

using namespace kelvane;

namespace {

std::string g_dir;
std::string g_table;

void Put(std::string& s, size_t at, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

// A table of 40 records: CALL C 10, N N 5.
std::string TableBytes() {
  const int rec_len = 1 + 10 + 5;
  std::string s(32 * 3 + 1, '\0');
  s[0] = 3;
  Put(s, 4, 40, 4);
  Put(s, 8, 32 * 3 + 1, 2);
  Put(s, 10, rec_len, 2);
  const char* names[] = {"CALL", "N"};
  const char types[] = {'C', 'N'};
  const int lens[] = {10, 5};
  for (int f = 0; f < 2; ++f) {
    size_t at = 32 * (f + 1);
    for (size_t k = 0; names[f][k]; ++k) s[at + k] = names[f][k];
    s[at + 11] = types[f];
    s[at + 16] = static_cast<char>(lens[f]);
  }
  s[96] = 0x0D;
  for (int i = 0; i < 40; ++i) {
    char rec[32];
    std::snprintf(rec, sizeof rec, " K%-9d%5d", (i * 7) % 23, i % 9);
    s += std::string(rec, rec_len);
  }
  s += '\x1A';
  return s;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t n) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) abort();
  if (n) std::fwrite(data, 1, n, f);
  std::fclose(f);
}

void SetRecord(const char* fields) {
  WorkArea& a = *CurrentWorkArea();
  a.Dbf.RecBuf.assign(1, ' ');
  a.Dbf.RecBuf.insert(a.Dbf.RecBuf.end(), fields, fields + 15);
  RecordToImage(a);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  if (g_dir.empty()) {
    char tmpl[] = "/tmp/ndx_fuzz_XXXXXX";
    if (!mkdtemp(tmpl)) abort();
    g_dir = tmpl;
    g_table = TableBytes();
  }
  ResetEngine();
  ShowErrorsOff();
  Eng().SharedMode = false;
  RegisterExprEngine();
  RegisterIndexEngine();
  WriteFile(g_dir + "/t.dbf", reinterpret_cast<const uint8_t*>(g_table.data()), g_table.size());
  WriteFile(g_dir + "/f.ndx", data, size);
  if (!USE(g_dir + "/t.dbf")) abort();
  Set_Index_To(g_dir + "/f.ndx");
  if (HasOpenIndexes()) {
    GoTop();
    for (int i = 0; i < 60 && !dEOF(); ++i) {
      if (!SKIP(1)) break;
    }
    GoBottom();
    for (int i = 0; i < 60 && !dBOF(); ++i) {
      if (!SKIP(-1)) break;
    }
    Find("K1");
    Find("");
    GO(13);
    SetRecord("K5            3");
    Append();
    GO(7);
    SetRecord("Z9            1");
    Replace();
    GoTop();
    SKIP(3);
    CheckIndex();
    Set_Order_To(0);
    Set_Order_To(1);
    Reindex();
  }
  CloseAll();
  ResetEngine();
  return 0;
}
