// The evaluator: runs the postfix code of a CompiledExpr on its W stack.
#include <cmath>
#include <cstring>
#include <new>

#include "engine/base/conversions.h"
#include "engine/base/errors.h"
#include "engine/expr/dates.h"
#include "engine/expr/eval_run.h"
#include "engine/expr/expr.h"
#include "engine/table/work_area.h"

namespace kelvane {
namespace expr {

// Runs postfix code: Evaluate resets the working pool and RunEngine walks the items up to kEnd,
// pushing data and letting operators and functions replace their operands by a result. Texts live
// in the pool in the same order as their items on the W stack, so popping a text also gives back
// its space. That makes last in, first out a rule for pool and stack alike. Stack faults and
// unknown opcodes set failed and stop the run, while a full pool or a division by zero only
// records an error and lets it go on.
int32_t Trunc32(double v) {
  if (std::isnan(v)) return 0;
  // Both limits are tested before the cast, because converting a double outside the int range is
  // undefined.
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Values beyond 16 bits wrap instead of saturating: 40000 gives -25536 and 65537 gives 1. Huge
// values saturate to INT32_MAX first, whose low 16 bits read as -1.
int Count16(double v) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(Trunc32(v)) & 0xFFFF));
}

char* EvalRun::Allocate(size_t n) {
  char* end = e->poolBase.get() + e->poolSize;
  // A null cursor counts as a full pool. The cursor must lie inside the pool, as a negative
  // remainder would turn into a huge size here.
  if (!e->poolNext || static_cast<size_t>(end - e->poolNext) < n) {
    SetError(kErrWorkingPoolOverflow, "Working pool overflow [PARSER/Allocate]");
    return nullptr;
  }
  char* place = e->poolNext;
  e->poolNext += n;
  return place;
}

// The value is left as the slot last held it, so a caller must set it, even when its own
// allocation fails.
SItem* EvalRun::PushItem(uint16_t type) {
  if (top + 1 >= e->wDepth) {  // deeper than the code can reach: a fault
    SetError(kErrNoMemory, " [PARSER/WStackCheck]");
    failed = true;
    return nullptr;
  }
  SItem* item = &w[++top];
  item->opcode = op::kDatum;
  item->argCount = 0;
  item->type = type;
  return item;
}

void EvalRun::PushText(const char* text, size_t n, uint16_t type) {
  SItem* item = PushItem(type);
  if (!item) return;
  if (n > 255) n = 255;
  char* place = Allocate(n + 1);
  if (place) {
    // The source may be a text just popped, whose bytes overlap the place Allocate hands out,
    // hence memmove.
    if (n > 0) std::memmove(place, text, n);
    place[n] = 0;
  }
  // Null after a pool fault; PopText then reads it as an empty text and PopItem leaves the cursor
  // alone.
  item->value.text = place;
}

void EvalRun::PushNum(double v, uint16_t type) {
  if (SItem* item = PushItem(type)) item->value.num = v;
}

void EvalRun::PushWord(uint16_t v) {
  if (SItem* item = PushItem(kTypeL)) item->value.word = v;
}

SItem* EvalRun::PopItem() {
  if (top < 0) {
    failed = true;
    return nullptr;
  }
  SItem* item = &w[top--];
  if ((item->type == kTypeC || item->type == kTypeM) && item->value.text) {
    // The cursor returns to the start of the popped text, whose bytes last until the next
    // allocation. With "AB" at 0 and "C" at 3, popping "C" sets it to 3 and popping "AB" to 0.
    e->poolNext = const_cast<char*>(item->value.text);
  }
  return item;
}

std::string_view EvalRun::PopText() {
  SItem* item = PopItem();
  // An item of another type is still consumed, so the stack depth stays right even when the text
  // comes back empty.
  if (!item || (item->type != kTypeC && item->type != kTypeM) || !item->value.text) return {};
  return std::string_view(item->value.text, std::strlen(item->value.text));
}

// For operands that must outlive a push. Each operand needs its own k, and texts longer than the
// buffer are cut to leave room for the terminator.
std::string_view EvalRun::PopTextCopy(int k) {
  std::string_view s = PopText();
  char* buf = st->scratch[k];
  size_t n = s.size() < kScratchSize - 1 ? s.size() : kScratchSize - 1;
  if (n > 0) std::memmove(buf, s.data(), n);
  buf[n] = 0;
  return std::string_view(buf, n);
}

double EvalRun::PopNum() {
  SItem* item = PopItem();
  // Dates are held as doubles too, so day numbers and plain numbers can be mixed in arithmetic.
  if (!item || (item->type != kTypeN && item->type != kTypeD)) return 0;
  return item->value.num;
}

uint16_t EvalRun::PopWord() {
  SItem* item = PopItem();
  if (!item || item->type != kTypeL) return 0;
  return item->value.word;
}

// The caller must keep n within the space that follows the text, as nothing is checked here. Only
// the top text may change length, because the cursor is put right behind it.
void EvalRun::SetTopLength(size_t n) {
  char* text = TopText();
  if (!text) return;
  text[n] = 0;
  e->poolNext = text + n + 1;
}

namespace {

// Bytes compared as unsigned over the shorter length; then the shorter is
// the smaller.
int CompareTexts(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
  if (c != 0) return c < 0 ? -1 : 1;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// Pushes the value of field `field_no` of `area` (nullptr: the area is
// closed, the field yields an empty value of its type).
void FetchField(EvalRun& run, WorkArea* area, uint16_t field_no, uint16_t type) {
  const FieldEntry* f = nullptr;
  if (area && field_no >= 1 && field_no <= area->Dbf.Fields.size()) {
    f = &area->Dbf.Fields[field_no - 1];
    // A field reaching past the record buffer is treated like a missing one, which keeps the reads
    // below inside the buffer.
    if (static_cast<size_t>(f->Offset) + f->Len > area->Dbf.RecBuf.size()) f = nullptr;
  }
  // An open table without records still has a field length, so a C field of 10 gives 10 blanks; a
  // closed area has length 0 and gives "".
  const bool blank = !f || area->Dbf.RecordCount == 0;
  const char* bytes = f ? reinterpret_cast<const char*>(area->Dbf.RecBuf.data()) + f->Offset : "";
  const size_t len = f ? f->Len : 0;
  switch (type) {
    case kTypeC: {
      SItem* item = run.PushItem(kTypeC);
      if (!item) return;
      char* place = run.Allocate(len + 1);
      if (place) {
        if (blank) {
          std::memset(place, ' ', len);
        } else {
          std::memcpy(place, bytes, len);
        }
        place[len] = 0;
      }
      item->value.text = place;
      return;
    }
    case kTypeN:
      run.PushNum(blank ? 0.0 : TextToNumber(std::string_view(bytes, len)));
      return;
    case kTypeL: {
      char c = blank || len == 0 ? ' ' : bytes[0];
      run.PushWord(c == 'Y' || c == 'y' || c == 'T' || c == 't' ? 1 : 0);
      return;
    }
    case kTypeD:
      run.PushNum(
          blank || len < 8 ? 0.0 : static_cast<double>(DbfToDate(std::string_view(bytes, 8))),
          kTypeD);
      return;
    default: {  // M: the memo's lines without their breaks, at most the pool
      SItem* item = run.PushItem(kTypeM);
      if (!item) return;
      // Set before the early returns, so that a missing reader, blank field or full pool leaves an
      // empty memo.
      item->value.text = nullptr;
      auto reader = Eng().Hooks.memo.ReadMemoValue;
      if (!reader || blank) return;
      int32_t block = TextToInteger(std::string_view(bytes, len));
      // The memo is read straight into the free rest of the pool, and the cursor moves only
      // afterwards, once the length is known.
      char* place = run.e->poolNext;
      size_t room = static_cast<size_t>(run.e->poolBase.get() + run.e->poolSize - place);
      if (!place || room == 0) return;
      size_t n = reader(block, place, room);
      // Gives up the last character when the memo fills the room, to keep a byte for the
      // terminator.
      if (n >= room) n = room - 1;
      place[n] = 0;
      run.e->poolNext = place + n + 1;
      item->value.text = place;
      return;
    }
  }
}

// a + b of two texts, cut at 255.
void ConcatTexts(EvalRun& run) {
  // Both are copied out first, since the result is written over the pool space they have just
  // released.
  std::string_view b = run.PopTextCopy(1), a = run.PopTextCopy(0);
  SItem* item = run.PushItem(kTypeC);
  if (!item) return;
  size_t na = a.size(), nb = b.size();
  // Only b is shortened: 200 and 100 characters keep 55 of b.
  if (na + nb > 255) nb = 255 - na;
  char* place = run.Allocate(na + nb + 1);
  if (place) {
    std::memcpy(place, a.data(), na);
    std::memcpy(place + na, b.data(), nb);
    place[na + nb] = 0;
  }
  item->value.text = place;
}

// a - b of two texts: a's trailing blanks move behind b; cut at 255.
void ConcatTrimmed(EvalRun& run) {
  // "AB  " minus "CD" gives "ABCD  ": kept is 2, blanks 2 and total 6.
  std::string_view b = run.PopTextCopy(1), a = run.PopTextCopy(0);
  size_t kept = a.size();
  while (kept > 0 && a[kept - 1] == ' ') --kept;
  size_t blanks = a.size() - kept;
  size_t nb = b.size();
  size_t total = kept + nb + blanks;
  if (total > 255) total = 255;
  SItem* item = run.PushItem(kTypeC);
  if (!item) return;
  char* place = run.Allocate(total + 1);
  if (place) {
    char* buf = run.st->scratch[2];
    std::memcpy(buf, a.data(), kept);
    // When the total is cut, the moved blanks go first and then the end of b: kept 200 and nb 100
    // leave 55 of b and no blanks.
    size_t nb_kept = kept + nb > total ? total - kept : nb;
    std::memcpy(buf + kept, b.data(), nb_kept);
    std::memset(buf + kept + nb_kept, ' ', total - kept - nb_kept);
    std::memcpy(place, buf, total);
    place[total] = 0;
  }
  item->value.text = place;
}

// The comparison `opcode` of two numbers or dates.
bool NumbersCompare(int16_t opcode, double a, double b) {
  switch (opcode) {
    case op::kEqN:
    case op::kEqD:
      return a == b;
    case op::kNeN:
    case op::kNeD:
      return a != b;
    case op::kGtN:
    case op::kGtD:
      return a > b;
    case op::kLtN:
    case op::kLtD:
      return a < b;
    case op::kLeN:
    case op::kLeD:
      return a <= b;
    default:
      return a >= b;
  }
}

// The comparison `opcode` of two texts: = compares a's start with b, ==
// the whole texts, $ looks for a in b.
bool TextsCompare(int16_t opcode, std::string_view a, std::string_view b) {
  switch (opcode) {
    case op::kEqC:
      // "ABC" = "AB" holds but "AB" = "ABC" does not, and an empty b matches nothing, not even an
      // empty a.
      return !b.empty() && a.substr(0, b.size()) == b;
    case op::kExactC:
      return a == b;
    case op::kContains:
      // find would report an empty a at position 0, so that case is ruled out first.
      return !a.empty() && b.find(a) != std::string_view::npos;
    case op::kNeC:
      // Compares whole texts, unlike =, so for "ABC" and "AB" both = and this comparison are true.
      return a != b;
    case op::kGtC:
      return CompareTexts(a, b) > 0;
    case op::kLtC:
      return CompareTexts(a, b) < 0;
    case op::kLeC:
      return CompareTexts(a, b) <= 0;
    default:
      return CompareTexts(a, b) >= 0;
  }
}

void RunOperator(EvalRun& run, int16_t opcode) {
  switch (opcode) {
    case op::kAddNN:
    case op::kAddND:
    case op::kAddDN: {
      // The right operand is on top and must be popped first; declarators in one declaration are
      // evaluated from left to right.
      double b = run.PopNum(), a = run.PopNum();
      run.PushNum(a + b, opcode == op::kAddNN ? kTypeN : kTypeD);
      return;
    }
    case op::kAddCC:
      ConcatTexts(run);
      return;
    case op::kSubCC:
      ConcatTrimmed(run);
      return;
    case op::kSubNN:
    case op::kSubDN:
    case op::kSubDD: {
      double b = run.PopNum(), a = run.PopNum();
      // A date less a number is a date, while a date less a date is a number of days: 2451545 -
      // 2451540 gives 5.
      run.PushNum(a - b, opcode == op::kSubDN ? kTypeD : kTypeN);
      return;
    }
    case op::kMul: {
      double b = run.PopNum(), a = run.PopNum();
      run.PushNum(a * b);
      return;
    }
    case op::kDiv: {
      double b = run.PopNum(), a = run.PopNum();
      if (b == 0) {
        SetError(kErrDivideByZero, "Error during evaluation: Divide by 0 [Evaluate/Engine]");
        // A value is pushed even here, so the operators that follow find the operand they expect.
        run.PushNum(1.0E+250);
      } else {
        run.PushNum(a / b);
      }
      return;
    }
    case op::kPow: {
      double b = run.PopNum(), a = run.PopNum();
      // pow agrees with e^(b ln a) for a positive base and also gives the
      // expected value for a negative base with a whole exponent.
      run.PushNum(std::pow(a, b));
      return;
    }
    case op::kEqN:
    case op::kEqD:
    case op::kNeN:
    case op::kNeD:
    case op::kGtN:
    case op::kGtD:
    case op::kLtN:
    case op::kLtD:
    case op::kLeN:
    case op::kLeD:
    case op::kGeN:
    case op::kGeD: {
      const double b = run.PopNum(), a = run.PopNum();
      run.PushWord(NumbersCompare(opcode, a, b) ? 1 : 0);
      return;
    }
    case op::kEqC:
    case op::kExactC:
    case op::kContains:
    case op::kNeC:
    case op::kGtC:
    case op::kLtC:
    case op::kLeC:
    case op::kGeC: {
      // Nothing is pushed before both are read, so the popped texts stay put.
      std::string_view b = run.PopText(), a = run.PopText();
      run.PushWord(TextsCompare(opcode, a, b) ? 1 : 0);
      return;
    }
    case op::kEqL:
    case op::kNeL: {
      uint16_t b = run.PopWord(), a = run.PopWord();
      // One test serves both opcodes: for 1 and 0 the words differ, which gives 0 under kEqL and 1
      // under kNeL.
      run.PushWord((a == b) == (opcode == op::kEqL) ? 1 : 0);
      return;
    }
    case op::kOr: {
      // Both sides have already been evaluated in postfix code, so there is no short circuit and
      // an error on either side is recorded.
      uint16_t b = run.PopWord(), a = run.PopWord();
      run.PushWord(a != 0 || b != 0 ? 1 : 0);
      return;
    }
    case op::kAnd: {
      uint16_t b = run.PopWord(), a = run.PopWord();
      run.PushWord(a != 0 && b != 0 ? 1 : 0);
      return;
    }
    case op::kNot:
      run.PushWord(run.PopWord() == 0 ? 1 : 0);
      return;
    case op::kNeg:
      run.PushNum(-run.PopNum());
      return;
    default:
      run.failed = true;  // not made by the compiler
      return;
  }
}

void RunEngine(EvalRun& run) {
  const SItem* s = run.e->sStack.data();
  for (; s->opcode != op::kEnd && !run.failed; ++s) {
    const int16_t opcode = s->opcode;
    if (opcode == op::kDatum) {
      if (s->type == kTypeC) {
        // Literals are copied into the pool rather than pointed to, because PopItem sets the
        // cursor to the address of the popped text.
        run.PushText(s->value.text, std::strlen(s->value.text));
      } else if (SItem* item = run.PushItem(s->type)) {
        item->value = s->value;
      }
      continue;
    }
    if (opcode >= op::kFieldC && opcode <= op::kAliasM) {
      static constexpr uint16_t kTypes[] = {kTypeC, kTypeN, kTypeL, kTypeD, kTypeM};
      WorkArea* area;
      if (opcode >= op::kAliasC) {
        // The area number lies above the field number and has to be popped first.
        uint16_t area_no = run.PopWord();
        area = AreaAt(area_no);
      } else {
        area = CurrentWorkArea();
      }
      uint16_t field_no = run.PopWord();
      // Relies on the field opcodes and then the alias opcodes following each other in the type
      // order of kTypes, five to a group.
      FetchField(run, area, field_no, kTypes[(opcode - op::kFieldC) % 5]);
      continue;
    }
    if (opcode >= op::kAddNN) {
      RunOperator(run, opcode);
      continue;
    }
    // Each group declines opcodes it does not know, so the next is tried; one that none accepts
    // ends the run.
    if (!RunStringFunction(run, opcode, s->argCount) &&
        !RunNumericFunction(run, opcode, s->argCount) &&
        !RunDateFunction(run, opcode, s->argCount)) {
      run.failed = true;
    }
  }
}

}  // namespace
}  // namespace expr

const void* Evaluate(CompiledExpr* e) {
  if (!e) return nullptr;
  // The W stack is made on first use and kept, so the result pointer into its first item stays
  // valid for later runs.
  if (!e->wStack) {
    if (!GuardAllocation(" [PARSER/WStackCheck]", [&] {
          e->wStack = std::make_unique<SItem[]>(e->wDepth ? e->wDepth : 1);
        })) {
      return e->result;
    }
    if (e->resultType != 'C' && e->resultType != 'M') e->result = &e->wStack[0].value;
  }
  expr::EvalRun run;
  run.e = e;
  run.st = &ExprState();
  run.w = e->wStack.get();
  // Every run starts with an empty pool and overwrites the last result, so a caller must copy a
  // text it wants to keep before evaluating this expression again.
  e->poolNext = e->poolBase.get();
  expr::RunEngine(run);
  // A C result that is not at the start of the pool (a pool fault): put it
  // there, so the result place always holds the value.
  if ((e->resultType == 'C' || e->resultType == 'M') && e->poolBase && run.top == 0) {
    const char* text = run.w[0].value.text;
    if (!text) {
      e->poolBase[0] = 0;
    } else if (text != e->poolBase.get()) {
      // The text may overlap its new place at the start of the pool.
      std::memmove(e->poolBase.get(), text, std::strlen(text) + 1);
    }
  }
  return e->result;
}

// Returns a reference, so callers can replace the key expression; EvaluateKeySlot gives nullptr
// while the slot is null.
CompiledExpr*& KeyExprSlot() {
  return ExprState().keySlot;
}

const void* EvaluateKeySlot() {
  return Evaluate(ExprState().keySlot);
}

bool EvaluateLogical(CompiledExpr* e) {
  // The type is checked first because the result is then read as a 16-bit word.
  if (!e || e->resultType != 'L') return false;
  const void* r = Evaluate(e);
  return r && *static_cast<const uint16_t*>(r) != 0;
}

// Does not evaluate; it reads what the last Evaluate left, so that call has to come first.
double ResultNumber(const CompiledExpr* e) {
  if (!e || (e->resultType != 'N' && e->resultType != 'D') || !e->result) return 0;
  return *static_cast<const double*>(e->result);
}

// The pointer leads to the expression's own result place, so the next run changes the text behind
// it.
const char* ResultText(const CompiledExpr* e) {
  if (!e || (e->resultType != 'C' && e->resultType != 'M') || !e->result) return "";
  return static_cast<const char*>(e->result);
}

}  // namespace kelvane
