// Built-in functions with a numeric or logical result, and the record
// functions: ABS, INT, ROUND, MOD, MAX, MIN, LEN, ASC, AT, VAL, RECNO,
// RECCOUNT, DELETED, EOF, BOF and FOUND. The record functions answer for the
// current work area (0 or false when it holds no table); FOUND answers the
// last index search, through the index engine's entry (false without it).
#include <cmath>

#include "engine/base/conversions.h"
#include "engine/base/engine_state.h"
#include "engine/expr/eval_run.h"
#include "engine/table/navigation.h"
#include "engine/table/work_area.h"

namespace kelvane::expr {
namespace {

// ROUND cuts, does not round: ROUND(2.567, 2) is 2.56.
void Round(EvalRun& run) {
  int d = Trunc32(run.PopNum());
  double n = run.PopNum();
  double i = Trunc32(n);
  double f = n - i;
  if (d >= 1) {
    if (d > 300) d = 300;  // further places change nothing a double can hold
    for (int k = 0; k < d; ++k) f *= 10;
    f = std::trunc(f);
    for (int k = 0; k < d; ++k) f /= 10;
  } else {
    f = 0;
  }
  run.PushNum(i + f);
}

// MOD: the remainder takes the dividend's sign, MOD(-7, 3) is -1.
void Mod(EvalRun& run) {
  int32_t b = Trunc32(run.PopNum());
  int32_t a = Trunc32(run.PopNum());
  int32_t r = b == 0 ? a : b == -1 ? 0 : a % b;
  run.PushNum(r);
}

void MaxMin(EvalRun& run, bool max) {
  uint16_t type = run.TopType();
  double b = run.PopNum(), a = run.PopNum();
  double r = max ? (a > b ? a : b) : (a < b ? a : b);
  run.PushNum(r, type == kTypeD ? kTypeD : kTypeN);
}

void At(EvalRun& run) {
  std::string_view c = run.PopText();
  std::string_view s = run.PopText();
  size_t at = s.empty() ? std::string_view::npos : c.find(s);
  run.PushNum(at == std::string_view::npos ? 0 : static_cast<double>(at + 1));
}

void Val(EvalRun& run) {
  std::string_view c = run.PopText();
  while (!c.empty() && c.back() == ' ') c.remove_suffix(1);
  run.PushNum(c.empty() ? 0 : TextToNumber(c));
}

void Deleted(EvalRun& run) {
  WorkArea* area = CurrentWorkArea();
  bool deleted = area && !area->Dbf.RecBuf.empty() && area->Dbf.RecBuf[0] == '*';
  run.PushWord(deleted ? 1 : 0);
}

}  // namespace

bool RunNumericFunction(EvalRun& run, int16_t opcode, uint16_t /*args*/) {
  switch (opcode) {
    case op::kAbs:
      run.PushNum(std::fabs(run.PopNum()));
      return true;
    case op::kInt:
      run.PushNum(Trunc32(run.PopNum()));
      return true;
    case op::kRound:
      Round(run);
      return true;
    case op::kMod:
      Mod(run);
      return true;
    case op::kMax:
    case op::kMin:
      MaxMin(run, opcode == op::kMax);
      return true;
    case op::kLen:
      run.PushNum(static_cast<double>(run.PopText().size()));
      return true;
    case op::kAsc: {
      std::string_view c = run.PopText();
      run.PushNum(c.empty() ? 0 : static_cast<unsigned char>(c[0]));
      return true;
    }
    case op::kAt:
      At(run);
      return true;
    case op::kVal:
      Val(run);
      return true;
    case op::kRecno: {
      WorkArea* area = CurrentWorkArea();
      run.PushNum(area ? area->Dbf.RecordNo : 0);
      return true;
    }
    case op::kReccount:
      run.PushNum(CurrentWorkArea() ? RecCount() : 0);
      return true;
    case op::kEof:
      run.PushWord(CurrentWorkArea() && dEOF() ? 1 : 0);
      return true;
    case op::kBof:
      run.PushWord(CurrentWorkArea() && dBOF() ? 1 : 0);
      return true;
    case op::kFound: {
      bool (*found)() = Eng().Hooks.index.FoundFlag;
      run.PushWord(found && found() ? 1 : 0);
      return true;
    }
    case op::kDeleted:
      Deleted(run);
      return true;
    default:
      return false;
  }
}

}  // namespace kelvane::expr
