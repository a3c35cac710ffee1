// Counts heap allocations of the expression evaluator on steady runs. A
// program of its own, so that its counting allocation functions replace
// the global ones only here. Prints one line per expression: the number of
// allocations over 10,000 runs after the first, a tab, the expression; then
// "compile<TAB>n" with the allocations of one compile (which must be > 0,
// proving that the counting works). Exit status 1 when an expression does
// not compile.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/expr/expr.h"
#include "tests/engine/expr/expr_fixture.h"

namespace {
bool g_counting = false;
long g_allocations = 0;

void* CountedAlloc(std::size_t n) {
  if (g_counting) ++g_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n) {
  return CountedAlloc(n);
}
void* operator new[](std::size_t n) {
  return CountedAlloc(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return CountedAlloc(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return CountedAlloc(n);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

int main() {
  using namespace kelvane;
  ResetEngine();
  ShowErrorsOff();
  RegisterExprEngine();
  WorkArea& area = testing::MakeHandArea(1, "LOG",
                                         {{"CALL", 'C', 10, 0, "DL1ABC"},
                                          {"CAT", 'C', 10, 0, "CQ"},
                                          {"QTH", 'C', 30, 0, "Berlin"},
                                          {"AMT", 'N', 10, 2, "     12.50"},
                                          {"OK", 'L', 1, 0, "T"},
                                          {"SEEN", 'D', 8, 0, "19980102"}});
  testing::MakeHandArea(2, "OTHER", {{"CALL", 'C', 8, 0, "G4XYZ"}});
  Eng().CurrentArea = 1;

  // Filters, keys and a mix of every kind of operation and function.
  const char* texts[] = {
      "CAT = \"CQ\"",
      "UPPER(CALL) + DTOS(SEEN)",
      "SUBSTR(CALL, 2, 4) + ' ' + LTRIM(CALL) + RTRIM(QTH)",
      "STR(AMT * 3, 12, 2) + ' ' + LTRIM(STR(RECNO())) + STR(AMT / 7, 30, 18) + STR(-AMT)",
      "IIF(OK .AND. AMT > 10, SUBSTR(QTH, 2, 3), SPACE(3)) + RIGHT(TRIM(CALL), 2)",
      "DTOC(SEEN + 30) + CDOW(SEEN) + CMONTH(SEEN)",
      "YEAR(SEEN) + MONTH(SEEN) + DAY(SEEN) + DOW(SEEN) + AMT * 3",
      "STR(YEAR(SEEN) + MONTH(SEEN) + DAY(SEEN))",
      "SOUNDEX(QTH) + REPLICATE('-', 5) + STUFF(CALL, 2, 1, 'X') + CHR(65) + LOWER(CAT)",
      "'BER' $ UPPER(QTH) .OR. VAL('12') = MOD(AT('1', CALL), 3) .OR. CTOD('01/02/98') = SEEN",
      "ROUND(ABS(-AMT), 1) + INT(AMT) + MAX(AMT, 2) ^ 2 - MIN(LEN(QTH), ASC(CAT)) / 2",
      "OTHER->CALL - CALL",
      "DELETED() .OR. .NOT. OK .OR. CALL <> OTHER->CALL .OR. SEEN - 1 < SEEN",
  };
  const char* cats[] = {"CQ", "MUGSHOT", "DX", "TEST"};
  for (const char* t : texts) {
    CompiledExpr* e = AssignExpr(t);
    if (!e) {
      std::printf("error\t%s\t%s\n", t, Eng().ErrText.c_str());
      return 1;
    }
    Evaluate(e);  // the first run makes the W stack
    g_allocations = 0;
    g_counting = true;
    for (int i = 0; i < 10000; ++i) {
      // Change the record between runs, as a walk over a table does.
      const char* cat = cats[i % 4];
      std::memset(area.Dbf.RecBuf.data() + area.Dbf.Fields[1].Offset, ' ', 10);
      std::memcpy(area.Dbf.RecBuf.data() + area.Dbf.Fields[1].Offset, cat, std::strlen(cat));
      area.Dbf.RecordNo = i + 1;
      Evaluate(e);
    }
    g_counting = false;
    std::printf("%ld\t%s\n", g_allocations, t);
    FreeExpr(e);
  }
  g_allocations = 0;
  g_counting = true;
  CompiledExpr* e = AssignExpr("1 + 2");
  g_counting = false;
  std::printf("compile\t%ld\n", g_allocations);
  FreeExpr(e);
  std::printf("errcode\t%d\n", Eng().ErrCode);
  return 0;
}
