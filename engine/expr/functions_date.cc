// Built-in date functions: DTOC, DTOS, CDOW, CMONTH, CTOD, DATE, and DAY,
// MONTH, YEAR and DOW, which read the date's display text (so YEAR has two
// digits while the century setting is off).
#include <cstring>
#include <string>

#include "engine/base/conversions.h"
#include "engine/expr/dates.h"
#include "engine/expr/eval_run.h"

namespace kelvane::expr {
namespace {

// The number that characters [from, from + n) of the normalised text hold.
int NormalizedPart(const std::string& text, size_t from, size_t n) {
  if (from >= text.size()) return 0;
  return TextToInteger(std::string_view(text).substr(from, n));
}

}  // namespace

bool RunDateFunction(EvalRun& run, int16_t opcode, uint16_t /*args*/) {
  switch (opcode) {
    case op::kDtoc:
      run.PushText(DisplayText(Trunc32(run.PopNum())));
      return true;
    case op::kDtos:
      run.PushText(DateToDbf(Trunc32(run.PopNum())));
      return true;
    case op::kCdow:
      run.PushText(DayName(Trunc32(run.PopNum())));
      return true;
    case op::kCmonth:
      run.PushText(MonthName(Trunc32(run.PopNum())));
      return true;
    case op::kCtod: {
      std::string_view c = run.PopText();
      run.PushNum(TextToDate(c.substr(0, 10)), kTypeD);
      return true;
    }
    case op::kDate:
      run.PushNum(TodayDate(), kTypeD);
      return true;
    case op::kDow:
      run.PushNum(Weekday(Trunc32(run.PopNum())));
      return true;
    case op::kDay:
    case op::kMonth:
    case op::kYear: {
      std::string text = NormalizedText(DisplayText(Trunc32(run.PopNum())));
      int r;
      switch (opcode) {
        case op::kMonth:
          r = NormalizedPart(text, 0, 2);
          break;
        case op::kDay:
          r = NormalizedPart(text, 3, 2);
          break;
        default:
          r = NormalizedPart(text, 6, std::string::npos);
          break;
      }
      run.PushNum(r);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace kelvane::expr
