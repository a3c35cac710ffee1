// The evaluator allocates nothing on a steady run. This file replaces the
// global allocation functions of the test program with counting ones (they
// count only while a test asks for it).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "engine/engine_state.h"
#include "engine/expr/expr.h"
#include "engine/table/errors.h"
#include "tests/engine/expr/expr_fixture.h"

namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};

void* CountedAlloc(std::size_t n) {
  if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n) { return CountedAlloc(n); }
void* operator new[](std::size_t n) { return CountedAlloc(n); }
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
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace kelvane {
namespace {

using testing::MakeHandArea;
using testing::SetStored;

TEST(ExprAllocation, SteadyRunsAllocateNothing) {
  ResetEngine();
  ShowErrorsOff();
  RegisterExprEngine();
  WorkArea& area = MakeHandArea(1, "LOG",
                                {{"CALL", 'C', 10, 0, "DL1ABC"},
                                 {"CAT", 'C', 10, 0, "CQ"},
                                 {"QTH", 'C', 30, 0, "Berlin"},
                                 {"AMT", 'N', 10, 2, "     12.50"},
                                 {"OK", 'L', 1, 0, "T"},
                                 {"SEEN", 'D', 8, 0, "19980102"}});
  MakeHandArea(2, "OTHER", {{"CALL", 'C', 8, 0, "G4XYZ"}});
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
  std::vector<CompiledExpr*> exprs;
  for (const char* t : texts) {
    CompiledExpr* e = AssignExpr(t);
    ASSERT_NE(e, nullptr) << t << ": " << Eng().ErrText;
    Evaluate(e);  // the first run makes the W stack
    exprs.push_back(e);
  }
  const char* cats[] = {"CQ", "MUGSHOT", "DX", "TEST"};
  long total = 0;
  for (size_t k = 0; k < exprs.size(); ++k) {
    g_allocations = 0;
    g_counting = true;
    for (int i = 0; i < 10000; ++i) {
      // Change the record between runs, as a walk over a table does.
      const char* cat = cats[i % 4];
      std::memset(area.Dbf.RecBuf.data() + area.Dbf.Fields[1].Offset, ' ', 10);
      std::memcpy(area.Dbf.RecBuf.data() + area.Dbf.Fields[1].Offset, cat, std::strlen(cat));
      area.Dbf.RecordNo = i + 1;
      Evaluate(exprs[k]);
    }
    g_counting = false;
    EXPECT_EQ(g_allocations.load(), 0) << texts[k];
    total += g_allocations.load();
  }
  EXPECT_EQ(total, 0);
  EXPECT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
  // The runs computed something: the last record had CAT "TEST".
  EXPECT_FALSE(EvaluateLogical(exprs[0]));
  SetStored(area, "CAT", "CQ");
  EXPECT_TRUE(EvaluateLogical(exprs[0]));
  for (CompiledExpr*& e : exprs) FreeExpr(e);
}

TEST(ExprAllocation, CounterSeesAllocations) {
  // The counting works: a compile allocates.
  ResetEngine();
  ShowErrorsOff();
  RegisterExprEngine();
  g_allocations = 0;
  g_counting = true;
  CompiledExpr* e = AssignExpr("1 + 2");
  Evaluate(e);
  g_counting = false;
  EXPECT_GT(g_allocations.load(), 0);
  FreeExpr(e);
}

}  // namespace
}  // namespace kelvane
