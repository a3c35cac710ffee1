// The expression compiler: an operator-precedence parser with an explicit
// symbol stack (no recursion, so nesting is bounded by the stack limit and
// never by the machine stack) that emits postfix code as it reduces.
#include <array>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/base/errors.h"
#include "engine/expr/expr.h"
#include "engine/expr/expr_state.h"
#include "engine/expr/scanner.h"

namespace kelvane {
namespace expr {
namespace {

constexpr size_t kMaxExprText = 255;  // longest expression text compiled

void ReportCompileError(const std::string& message, std::string_view text, int p);

// Counts pending symbols and completed operand types together; Push, Operand and Run compare the
// sum of both stacks with it.
constexpr size_t kParserStackLimit = 150;

// A pending symbol on the parser's stack.
struct Pending {
  enum Kind : uint8_t { kPrefix, kBinary, kParen, kCall } kind;
  int token;      // operator or function token
  int level = 0;  // binary operators: precedence level
  int args = 0;   // calls: arguments completed so far
};

// A higher level binds tighter, and 0 tells Run that the token is no binary operator. In 2 + 3 * 4
// the "*" (7) does not reduce the waiting "+" (6), so the code becomes 2 3 4 * +. Equality (3) is
// looser than "<" (5): a < b = c compares the result of a < b with c.
int BinaryLevel(int token) {
  switch (token) {
    case tok::kOr:
      return 1;
    case tok::kAnd:
      return 2;
    case '=':
    case tok::kNotEqual:
      return 3;
    case tok::kExact:
    case tok::kContains:
      return 4;
    case '<':
    case '>':
    case tok::kLessEq:
    case tok::kGreaterEq:
      return 5;
    case '+':
    case '-':
      return 6;
    case '*':
    case '/':
      return 7;
    case '^':
      return 8;
    default:
      return 0;
  }
}

const char* OperatorName(int token) {
  switch (token) {
    case '+':
      return "+";
    case '-':
      return "-";
    case '*':
      return "*";
    case '/':
      return "/";
    case '^':
      return "** or ^";
    case '=':
      return "=";
    case '<':
      return "<";
    case '>':
      return ">";
    case tok::kNotEqual:
      return "<>";
    case tok::kLessEq:
      return "<=";
    case tok::kGreaterEq:
      return ">=";
    case tok::kExact:
      return "==";
    case tok::kContains:
      return "$";
    case tok::kOr:
      return ".OR.";
    case tok::kAnd:
      return ".AND.";
    case tok::kNot:
      return ".NOT.";
    default:
      return "";
  }
}

// The operation of each binary operator for the operand types it takes.
struct BinaryForm {
  int token;
  uint16_t a, b;
  int16_t opcode;
};
// A pair of types without a row is a type mismatch: a date minus a number is allowed, a number
// minus a date is not. No row takes a memo, so a memo field cannot be an operand of a binary
// operator.
constexpr BinaryForm kBinaryForms[] = {
    {'+', kTypeN, kTypeN, op::kAddNN},
    {'+', kTypeN, kTypeD, op::kAddND},
    {'+', kTypeD, kTypeN, op::kAddDN},
    {'+', kTypeC, kTypeC, op::kAddCC},
    {'-', kTypeN, kTypeN, op::kSubNN},
    {'-', kTypeD, kTypeN, op::kSubDN},
    {'-', kTypeD, kTypeD, op::kSubDD},
    {'-', kTypeC, kTypeC, op::kSubCC},
    {'*', kTypeN, kTypeN, op::kMul},
    {'/', kTypeN, kTypeN, op::kDiv},
    {'^', kTypeN, kTypeN, op::kPow},
    {'=', kTypeN, kTypeN, op::kEqN},
    {'=', kTypeD, kTypeD, op::kEqD},
    {'=', kTypeC, kTypeC, op::kEqC},
    {'=', kTypeL, kTypeL, op::kEqL},
    {tok::kNotEqual, kTypeN, kTypeN, op::kNeN},
    {tok::kNotEqual, kTypeD, kTypeD, op::kNeD},
    {tok::kNotEqual, kTypeC, kTypeC, op::kNeC},
    {tok::kNotEqual, kTypeL, kTypeL, op::kNeL},
    {tok::kExact, kTypeC, kTypeC, op::kExactC},
    {tok::kContains, kTypeC, kTypeC, op::kContains},
    {'>', kTypeN, kTypeN, op::kGtN},
    {'>', kTypeD, kTypeD, op::kGtD},
    {'>', kTypeC, kTypeC, op::kGtC},
    {'<', kTypeN, kTypeN, op::kLtN},
    {'<', kTypeD, kTypeD, op::kLtD},
    {'<', kTypeC, kTypeC, op::kLtC},
    {tok::kLessEq, kTypeN, kTypeN, op::kLeN},
    {tok::kLessEq, kTypeD, kTypeD, op::kLeD},
    {tok::kLessEq, kTypeC, kTypeC, op::kLeC},
    {tok::kGreaterEq, kTypeN, kTypeN, op::kGeN},
    {tok::kGreaterEq, kTypeD, kTypeD, op::kGeD},
    {tok::kGreaterEq, kTypeC, kTypeC, op::kGeC},
    {tok::kOr, kTypeL, kTypeL, op::kOr},
    {tok::kAnd, kTypeL, kTypeL, op::kAnd},
};

// Where each operator's forms begin in kBinaryForms (-1: not an operator),
// so that a compile looks at the few forms of its operator only. The forms
// of one operator stand together: the table does not compile otherwise.
constexpr int kLastOperatorToken = tok::kContains;
// Computed at compile time, where the throw, or a token beyond the array, stops the build. With
// the present rows "+" starts at 0, "-" at 4 and "*" at 8. A new operator with a token above
// kLastOperatorToken needs that bound raised.
constexpr std::array<int8_t, kLastOperatorToken + 1> kFirstForm = [] {
  std::array<int8_t, kLastOperatorToken + 1> first{};
  first.fill(-1);
  for (size_t i = 0; i < std::size(kBinaryForms); ++i) {
    const int token = kBinaryForms[i].token;
    if (first[token] >= 0 && kBinaryForms[i - 1].token != token) throw "forms apart";
    if (first[token] < 0) first[token] = int8_t(i);
  }
  return first;
}();

// The operation for a binary operator and its operand types; 0 when the
// types do not fit.
int16_t BinaryOpcode(int token, uint16_t a, uint16_t b) {
  if (token < 0 || token > kLastOperatorToken || kFirstForm[token] < 0) return 0;
  for (size_t i = kFirstForm[token]; i < std::size(kBinaryForms); ++i) {
    const BinaryForm& f = kBinaryForms[i];
    // The forms of one operator are adjacent, so the first row with another token ends the search.
    if (f.token != token) break;
    if (f.a == a && f.b == b) return f.opcode;
  }
  return 0;
}

// The operand types are not needed, as the opcode already tells them apart. Comparisons and
// logical operations fall to the default; a new operation with another result type needs a case of
// its own.
uint16_t BinaryResult(int16_t opcode, uint16_t a, uint16_t b) {
  switch (opcode) {
    case op::kAddNN:
    case op::kSubNN:
    case op::kMul:
    case op::kDiv:
    case op::kPow:
    case op::kSubDD:
      return kTypeN;
    case op::kAddND:
    case op::kAddDN:
    case op::kSubDN:
      return kTypeD;
    case op::kAddCC:
    case op::kSubCC:
      return kTypeC;
    default:
      (void)a;
      (void)b;
      return kTypeL;
  }
}

// Argument signature of a function: the fewest and most arguments, and the
// type of each (0 = N or D, both alike, for MAX and MIN).
struct Signature {
  int token;
  uint8_t min_args, max_args;
  uint16_t args[4];
  uint16_t result;  // 0: the type of the arguments (MAX, MIN)
};
constexpr uint16_t C = kTypeC, N = kTypeN, D = kTypeD, L = kTypeL;
// The token of a row is also the opcode emitted for the call. Between the fewest and the most
// arguments the trailing ones may be left out: STR takes one, two or three numbers. IIF takes
// character results only, and the code of both stands before the IIF operation.
constexpr Signature kSignatures[] = {
    {op::kAbs, 1, 1, {N}, N},          {op::kInt, 1, 1, {N}, N},
    {op::kAsc, 1, 1, {C}, N},          {op::kLen, 1, 1, {C}, N},
    {op::kVal, 1, 1, {C}, N},          {op::kAt, 2, 2, {C, C}, N},
    {op::kDay, 1, 1, {D}, N},          {op::kDow, 1, 1, {D}, N},
    {op::kMonth, 1, 1, {D}, N},        {op::kYear, 1, 1, {D}, N},
    {op::kMod, 2, 2, {N, N}, N},       {op::kRound, 2, 2, {N, N}, N},
    {op::kMax, 2, 2, {0, 0}, 0},       {op::kMin, 2, 2, {0, 0}, 0},
    {op::kRecno, 0, 0, {}, N},         {op::kReccount, 0, 0, {}, N},
    {op::kEof, 0, 0, {}, L},           {op::kBof, 0, 0, {}, L},
    {op::kFound, 0, 0, {}, L},         {op::kCtod, 1, 1, {C}, D},
    {op::kDate, 0, 0, {}, D},          {op::kDeleted, 0, 0, {}, L},
    {op::kCdow, 1, 1, {D}, C},         {op::kCmonth, 1, 1, {D}, C},
    {op::kDtoc, 1, 1, {D}, C},         {op::kDtos, 1, 1, {D}, C},
    {op::kChr, 1, 1, {N}, C},          {op::kSpace, 1, 1, {N}, C},
    {op::kLower, 1, 1, {C}, C},        {op::kLtrim, 1, 1, {C}, C},
    {op::kRtrim, 1, 1, {C}, C},        {op::kSoundex, 1, 1, {C}, C},
    {op::kTrim, 1, 1, {C}, C},         {op::kUpper, 1, 1, {C}, C},
    {op::kLeft, 2, 2, {C, N}, C},      {op::kReplicate, 2, 2, {C, N}, C},
    {op::kRight, 2, 2, {C, N}, C},     {op::kStr, 1, 3, {N, N, N}, C},
    {op::kSubstr, 3, 3, {C, N, N}, C}, {op::kStuff, 4, 4, {C, N, N, C}, C},
    {op::kIif, 3, 3, {L, C, C}, C},
};

const Signature* FindSignature(int token) {
  for (const Signature& s : kSignatures) {
    if (s.token == token) return &s;
  }
  return nullptr;
}

bool IsFunctionToken(int token) {
  return FindSignature(token) != nullptr;
}

// Result type of a call, or 0 when the argument types do not fit.
uint16_t CheckCall(const Signature& s, const uint16_t* types, int n) {
  if (s.result == 0) {  // MAX, MIN: two numbers or two dates
    if (types[0] == types[1] && (types[0] == kTypeN || types[0] == kTypeD)) return types[0];
    return 0;
  }
  for (int i = 0; i < n; ++i) {
    if (types[i] != s.args[i]) return 0;
  }
  return s.result;
}

// Reads operands and operators in turn and writes postfix code straight into out_.sStack. stack_
// holds what still waits for operands, while types_ follows the values the code will have on the
// working stack, one type for each, so types are checked during the parse and not at evaluation. A
// failed parse leaves partial code behind; AssignExpr then frees the whole expression.
class Parser {
 public:
  Parser(Scanner& scanner, CompiledExpr& out) : sc_(scanner), out_(out) {}

  // True with out_.sStack complete and resultType_ set; false with the error
  // reported.
  bool Run();
  uint16_t ResultType() const { return result_type_; }

 private:
  enum class Fail { kNone, kSyntax, kType, kOverflow, kMemory };

  bool Operand();  // reads one operand (prefixes and a primary)
  bool Reduce(const Pending& p);
  bool ReduceTo(int min_level);  // reduces prefixes and binaries above min_level
  bool Push(const Pending& p);
  void Emit(int16_t opcode, uint16_t args = 0) {
    SItem s;
    s.opcode = opcode;
    s.argCount = args;
    out_.sStack.push_back(s);
  }
  // Field and work-area numbers go through here too, marked as logical because they use the same
  // 16-bit member of the value.
  void EmitDatum(uint16_t type, SItem::Value v) {
    SItem s;
    s.opcode = op::kDatum;
    s.type = type;
    s.value = v;
    out_.sStack.push_back(s);
  }
  // Returns false so that a caller can record the failure and leave in one statement; Run reports
  // it once at its end.
  bool Syntax() {
    fail_ = Fail::kSyntax;
    return false;
  }
  bool TypeMismatch(std::string message) {
    fail_ = Fail::kType;
    message_ = std::move(message);
    return false;
  }
  void Report();

  Scanner& sc_;
  CompiledExpr& out_;
  std::vector<Pending> stack_;
  std::vector<uint16_t> types_;  // types of the completed operands
  uint16_t result_type_ = 0;
  Fail fail_ = Fail::kNone;
  std::string message_;
};

// Tested before the push, so both stacks together hold at most 150 entries after it.
bool Parser::Push(const Pending& p) {
  if (stack_.size() + types_.size() >= kParserStackLimit) {
    fail_ = Fail::kOverflow;
    return false;
  }
  stack_.push_back(p);
  return true;
}

// Emits the operation for a symbol already taken off stack_. Its operands are the last entries of
// types_, and the result's type takes their place.
bool Parser::Reduce(const Pending& p) {
  if (p.kind == Pending::kPrefix) {
    // The type stays where it is, since a prefix gives back the type it takes. A unary "+" checks
    // for a number but emits no code.
    uint16_t t = types_.back();
    if (p.token == tok::kNot) {
      if (t != kTypeL) return TypeMismatch("PARSER:Type mismatch in expression \".NOT.\"");
      Emit(op::kNot, 1);
    } else if (p.token == '-') {
      if (t != kTypeN) return TypeMismatch("PARSER:Type mismatch in expression \"Unary -\"");
      Emit(op::kNeg, 1);
    } else if (t != kTypeN) {
      return TypeMismatch("PARSER:Type mismatch in expression \"Unary +\"");
    }
    return true;
  }
  // The right operand was completed last and so is on top. For a date minus a number, b is N and a
  // is D, which selects kSubDN.
  uint16_t b = types_.back();
  types_.pop_back();
  uint16_t a = types_.back();
  int16_t opcode = BinaryOpcode(p.token, a, b);
  if (opcode == 0) {
    return TypeMismatch(std::string("PARSER:Type mismatch in expression \"") +
                        OperatorName(p.token) + "\"");
  }
  Emit(opcode, 2);
  types_.back() = BinaryResult(opcode, a, b);
  return true;
}

// A binary operator of the same level is reduced too, which groups to the left: at the second "-"
// of 10 - 4 - 3 the first is emitted, giving 10 4 - 3 -. Prefixes are reduced at any level, so -a
// ^ b negates a before the power is taken.
bool Parser::ReduceTo(int min_level) {
  while (!stack_.empty()) {
    const Pending& top = stack_.back();
    if (top.kind == Pending::kParen || top.kind == Pending::kCall) break;
    if (top.kind == Pending::kBinary && top.level < min_level) break;
    // Copied first, because `top` refers to the element that pop_back removes.
    Pending p = top;
    stack_.pop_back();
    if (!Reduce(p)) return false;
  }
  return true;
}

// Prefixes, opening parentheses and calls with arguments are pushed and the loop goes on to the
// next token, so it takes no recursion to get through ((( or -(ABS(. On success one completed
// operand has been added to types_.
bool Parser::Operand() {
  for (;;) {
    Token t = sc_.Next();
    if (sc_.OutOfMemory()) {
      fail_ = Fail::kMemory;
      return false;
    }
    SItem::Value v{};
    switch (t.kind) {
      case '-':
      case '+':
      case tok::kNot:
        if (!Push({Pending::kPrefix, t.kind})) return false;
        continue;
      case '(':
        if (!Push({Pending::kParen, '('})) return false;
        continue;
      case tok::kNumLit:
        v.num = t.number;
        EmitDatum(kTypeN, v);
        types_.push_back(kTypeN);
        return true;
      case tok::kCharLit:
        v.text = t.text;
        EmitDatum(kTypeC, v);
        types_.push_back(kTypeC);
        return true;
      case tok::kTrue:
      case tok::kFalse:
        v.word = t.kind == tok::kTrue ? 1 : 0;
        EmitDatum(kTypeL, v);
        types_.push_back(kTypeL);
        return true;
      default:
        break;
    }
    if (t.kind >= tok::kFieldC && t.kind <= tok::kAliasM) {
      // Indexed by the distance from the first token of the plain or the aliased group, so both
      // groups must keep the order C, N, L, D, M.
      static constexpr uint16_t kFieldTypes[] = {kTypeC, kTypeN, kTypeL, kTypeD, kTypeM};
      // The fetch takes its numbers as operands: the field number first, then for an aliased field
      // the work area. Once the operation has run, one value is left, which is why types_ gets a
      // single entry.
      v.word = t.fieldNo;
      EmitDatum(kTypeL, v);
      if (t.kind >= tok::kAliasC) {
        v.word = t.areaNo;
        EmitDatum(kTypeL, v);
        Emit(static_cast<int16_t>(t.kind), 2);
        types_.push_back(kFieldTypes[t.kind - tok::kAliasC]);
      } else {
        Emit(static_cast<int16_t>(t.kind), 1);
        types_.push_back(kFieldTypes[t.kind - tok::kFieldC]);
      }
      return true;
    }
    if (IsFunctionToken(t.kind)) {
      Token paren = sc_.Next();
      if (paren.kind != '(') return Syntax();
      const Signature* s = FindSignature(t.kind);
      // Functions without arguments are finished here and get no frame: the code in Run that
      // closes a call counts at least one argument.
      if (s->max_args == 0) {
        if (sc_.Next().kind != ')') return Syntax();
        // The result type is added without Push, so the limit is tested by hand.
        if (types_.size() + stack_.size() >= kParserStackLimit) {
          fail_ = Fail::kOverflow;
          return false;
        }
        Emit(static_cast<int16_t>(t.kind), 0);
        types_.push_back(s->result);
        return true;
      }
      if (!Push({Pending::kCall, t.kind})) return false;
      continue;
    }
    return Syntax();
  }
}

// Alternates between two states: an operand is expected, or an operator, comma, closing
// parenthesis or the end. After a binary operator or a comma an operand must follow; after ")" the
// bracket is itself a completed operand, so the state does not change.
bool Parser::Run() {
  bool expect_operand = true;
  for (;;) {
    // Literals and fields add to types_ without a limit test of their own; an excess is caught
    // here on the next round.
    if (stack_.size() + types_.size() > kParserStackLimit) {
      fail_ = Fail::kOverflow;
      break;
    }
    if (expect_operand) {
      if (!Operand()) break;
      expect_operand = false;
      continue;
    }
    Token t = sc_.Next();
    if (sc_.OutOfMemory()) {
      fail_ = Fail::kMemory;
      break;
    }
    int level = BinaryLevel(t.kind);
    if (level > 0) {
      // Left grouping: pending operators of the same or a tighter level first.
      if (!ReduceTo(level) || !Push({Pending::kBinary, t.kind, level})) break;
      expect_operand = true;
      continue;
    }
    // The token ends a subexpression, so the operators waiting above the nearest open frame are
    // applied now. Level 0 is below that of any binary operator and holds none back.
    if (!ReduceTo(0)) break;
    if (t.kind == tok::kEnd) {
      // What remains after the reduction is a frame, that is, a parenthesis or call that was not
      // closed.
      if (!stack_.empty()) {
        Syntax();
        break;
      }
      Emit(op::kEnd);
      result_type_ = types_.back();
      return true;
    }
    // Also reached when two operands follow each other without an operator, or when ")" has no
    // partner.
    if (stack_.empty() || (t.kind != ',' && t.kind != ')')) {
      Syntax();
      break;
    }
    Pending& frame = stack_.back();
    if (t.kind == ',') {
      // A comma belongs only in a call that may take a further argument. For SUBSTR (3) the first
      // two commas pass with args 0 and 1; a third finds args at 2, and 2 + 1 >= 3 refuses it.
      if (frame.kind != Pending::kCall || frame.args + 1 >= FindSignature(frame.token)->max_args) {
        Syntax();
        break;
      }
      ++frame.args;
      expect_operand = true;
      continue;
    }
    // ")" closes a parenthesis or a call.
    if (frame.kind == Pending::kParen) {
      stack_.pop_back();
      continue;
    }
    const Signature* s = FindSignature(frame.token);
    // frame.args counts commas; the argument before ")" has none after it and is added here.
    int n = frame.args + 1;
    if (n < s->min_args) {
      Syntax();
      break;
    }
    // The arguments are the last n entries of types_. After the check they are dropped and the
    // result type takes their place, just as the operation does with the values.
    uint16_t result = CheckCall(*s, &types_[types_.size() - n], n);
    if (result == 0) {
      TypeMismatch(std::string("PARSER:Type mismatch in function \"") + FunctionName(frame.token) +
                   "\"");
      break;
    }
    Emit(static_cast<int16_t>(frame.token), static_cast<uint16_t>(n));
    types_.resize(types_.size() - n);
    types_.push_back(result);
    stack_.pop_back();
  }
  if (fail_ == Fail::kNone) fail_ = Fail::kSyntax;
  Report();
  return false;
}

void Parser::Report() {
  if (fail_ == Fail::kMemory) return;  // 217 is already reported
  std::string message = fail_ == Fail::kType       ? message_
                        : fail_ == Fail::kOverflow ? std::string("Parser_stack_overflow")
                                                   : std::string("Syntax error");
  ReportCompileError(message, sc_.Text(), sc_.Position() - 1);
}

// 351 with `message` and a window of `text` around `p`, the index of the
// last character consumed.
void ReportCompileError(const std::string& message, std::string_view text, int p) {
  int len = static_cast<int>(text.size());
  // Kept in the state for LastCompileErrorPosition; an error at the end of the text gives its
  // length at most.
  ExprState().lastErrorPosition = p < len ? p : len;
  // The window shows up to 50 characters before `p` and the one at `p`. With p = 60 in a text of
  // 200, characters 10 to 60 are shown between "[..." and "...]". With p below 50 it starts at the
  // first character and still covers up to 51.
  int start = p >= 50 ? p - 50 : 0;
  std::string window = p >= 50 ? "[..." : "[";
  int end = start + 51 < len ? start + 51 : len;
  if (start < end) window.append(text.substr(start, end - start));
  window += end < len ? "...]" : "]";
  SetError(kErrExpression,
           "Error in expression : " + message + "\r\n" + window + "\r\n" + " [AssignExpr]");
}

// The deepest W stack the code reaches.
uint16_t WDepth(const std::vector<SItem>& code) {
  int depth = 0, deepest = 0;
  for (const SItem& s : code) {
    if (s.opcode == op::kEnd) break;
    if (s.opcode == op::kDatum) {
      ++depth;
    } else {
      depth -= s.argCount;
      ++depth;
    }
    if (depth > deepest) deepest = depth;
  }
  return static_cast<uint16_t>(deepest < 1 ? 1 : deepest);
}

char TypeLetter(uint16_t type) {
  switch (type) {
    case kTypeC:
      return 'C';
    case kTypeN:
      return 'N';
    case kTypeL:
      return 'L';
    case kTypeD:
      return 'D';
    default:
      return 'M';
  }
}

}  // namespace
}  // namespace expr

// Makes the state on first use and keeps it in the engine state's slot. The cast relies on nothing
// else being stored in that slot.
ExprEngineState& ExprState() {
  auto& slot = Eng().ExprEngine;
  if (!slot) slot = std::make_unique<ExprEngineState>();
  return static_cast<ExprEngineState&>(*slot);
}

// Makes nothing: null means that no expression has been compiled in this engine state, which lets
// the lookups and FreeExpr return early.
ExprEngineState* ExprStateIfAny() {
  return static_cast<ExprEngineState*>(Eng().ExprEngine.get());
}

// The registry owns the expression; the caller gets a plain pointer and gives it back through
// FreeExpr. The steps after the parse depend on it: the pool size comes from what the scanner
// gathered while reading, and the stack depth from the finished code.
CompiledExpr* AssignExpr(std::string_view text) {
  // Clears an earlier error of the range 350 to 363 only; another error stays in ErrCode and is
  // not a sign that this compile failed. The returned pointer tells that.
  if (Eng().ErrCode >= 350 && Eng().ErrCode <= 363) Eng().ErrCode = 0;
  ExprEngineState& st = ExprState();
  st.lastErrorPosition = -1;
  // A longer text would be compiled cut short and answer for a different
  // expression; it is refused instead.
  if (text.size() > expr::kMaxExprText) {
    expr::ReportCompileError("Expression is longer than 255 characters", text,
                             static_cast<int>(expr::kMaxExprText));
    return nullptr;
  }
  CompiledExpr* e = nullptr;
  if (!GuardAllocation(" [AssignExpr]", [&] {
        // Registered before the parse, so the failure paths after this step can release it through
        // FreeExpr.
        st.registry.push_back(std::make_unique<CompiledExpr>());
        e = st.registry.back().get();
        e->sStack.reserve(32);
      })) {
    return nullptr;
  }
  bool ok = false;
  uint16_t result_type = 0;
  expr::Scanner scanner(text, *e);
  // The parser's stacks and the code grow as it reads; running out of memory there becomes an
  // error code instead of leaving as an exception.
  try {
    expr::Parser parser(scanner, *e);
    ok = parser.Run();
    result_type = parser.ResultType();
  } catch (const std::bad_alloc&) {
    SetError(kErrNoMemory, " [PARSER/SStackCheck]");
    ok = false;
  }
  if (!ok) {
    FreeExpr(e);
    return nullptr;
  }
  std::string_view kept = text.substr(0, text.size() < 255 ? text.size() : 255);
  if (!GuardAllocation(" [AssignExpr(" + std::string(kept) + ")]",
                       [&] { e->source.assign(kept); })) {
    FreeExpr(e);
    return nullptr;
  }
  e->resultType = expr::TypeLetter(result_type);
  int pool_need = scanner.poolNeed;
  // The length of a memo is not known at compile time, so its pool has a fixed size whatever the
  // scanner counted.
  if (e->resultType == 'M') pool_need = kMemoPoolSize;
  if (pool_need > 0xFFFF) pool_need = 0xFFFF;
  if (pool_need > 0 && !GuardAllocation(" [AssignExpr]", [&] {
        e->poolBase = std::make_unique<char[]>(static_cast<size_t>(pool_need));
      })) {
    FreeExpr(e);
    return nullptr;
  }
  e->poolSize = static_cast<uint16_t>(pool_need);
  e->poolNext = e->poolBase.get();
  e->wDepth = expr::WDepth(e->sStack);
  e->decimals = 0;
  switch (e->resultType) {
    case 'C':
      e->result = e->poolBase.get();
      // The width is known only when the pool holds just one text and its terminator: a last width
      // of 10 with a need of 11 gives 10, with a need of 25 it gives 0.
      e->width = scanner.lastWidth + 1 == pool_need ? scanner.lastWidth : 0;
      break;
    case 'N':
      e->decimals = scanner.decimalsSeen > 18 ? kDefaultDecimals : scanner.decimalsSeen;
      // The last width seen is used if it leaves room for a digit and the point beside the
      // decimals. With 2 decimals a width of 10 is kept, while 3 is less than 4 and gives 2 + 11 =
      // 13.
      e->width = scanner.lastWidth >= e->decimals + 2 ? scanner.lastWidth : e->decimals + 11;
      break;
    case 'D':
      e->width = 8;
      break;
    case 'L':
      e->width = 1;
      break;
    default:  // M
      e->result = e->poolBase.get();
      e->width = e->poolSize;
      break;
  }
  return e;
}

// -1 when nothing was compiled yet or the last compile reported no position.
int LastCompileErrorPosition() {
  ExprEngineState* st = ExprStateIfAny();
  return st ? st->lastErrorPosition : -1;
}

// Compares addresses and does not read through `expr`, so the pointer of an expression already
// freed may be passed.
bool IsLiveExpr(const CompiledExpr* expr) {
  ExprEngineState* st = ExprStateIfAny();
  if (!st || !expr) return false;
  for (const auto& member : st->registry) {
    if (member.get() == expr) return true;
  }
  return false;
}

// A pointer that is not in the registry is left as it is and nothing is freed. Otherwise the
// expression is destroyed and the caller's pointer set to null; other copies of that pointer are
// not changed and must not be used.
void FreeExpr(CompiledExpr*& expr) {
  ExprEngineState* st = ExprStateIfAny();
  if (!st || !expr) return;
  for (auto it = st->registry.begin(); it != st->registry.end(); ++it) {
    if (it->get() != expr) continue;
    // Cleared before the erase, so the slot does not keep the address of a destroyed expression.
    if (st->keySlot == expr) st->keySlot = nullptr;
    st->registry.erase(it);
    expr = nullptr;
    return;
  }
}

}  // namespace kelvane
