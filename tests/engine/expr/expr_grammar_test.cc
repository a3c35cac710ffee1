// Random expression trees written with the fewest parentheses the
// precedence and left grouping allow: the compiled expression must compute
// what the tree computes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>

#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/expr/expr.h"

namespace kelvane {
namespace {

// Builds random expression trees, writes each as text and computes each directly, then compares
// that value with what the compiled text yields. Numeric and Logical make the trees, Text writes
// them with as few parentheses as Level permits, and Value walks the same tree without any
// parsing. A wrong precedence or grouping in the compiler therefore shows as a different value or
// a failed compile. Leaves use value, prefixes use a, and binary operators use a and b.
struct Node {
  char op = 0;  // 0 leaf, '+', '-', '*', '^', 'n' (unary minus); logical: '|', '&', '!', '='
  double value = 0;
  bool logical = false;  // a logical leaf: .T. or .F.
  std::unique_ptr<Node> a, b;
};

// A higher level binds tighter; only the order matters, not the gaps. Prefixes stand above "^", so
// -2^2 means (-2)^2 = 4.
int Level(const Node& n) {
  switch (n.op) {
    case '|':
      return 1;
    case '&':
      return 2;
    case '=':
      return 3;
    case '+':
    case '-':
      return 6;
    case '*':
      return 7;
    case '^':
      return 8;
    default:
      return 9;  // leaves and prefixes
  }
}

// Declared early because Operand and Text call each other.
std::string Text(const Node& n);

// A child of a binary operator at `level`, on the left or the right.
std::string Operand(const Node& child, int level, bool right) {
  int l = Level(child);
  // Operators group to the left, so a right child of equal level needs parentheses: 10-(4-3) is 9,
  // but 10-4-3 is 3. A left child of equal level does not.
  bool paren = right ? l <= level : l < level;
  return paren ? "(" + Text(child) + ")" : Text(child);
}

std::string Text(const Node& n) {
  switch (n.op) {
    case 0:
      if (n.logical) return n.value != 0 ? ".T." : ".F.";
      return std::to_string(static_cast<int>(n.value));
    case 'n':
    case '!': {
      // A prefix takes a primary or another prefix.
      const std::string inner = Level(*n.a) == 9 ? Text(*n.a) : "(" + Text(*n.a) + ")";
      return (n.op == 'n' ? "-" : ".NOT. ") + inner;
    }
    default: {
      const char* op = n.op == '|'   ? " .OR. "
                       : n.op == '&' ? " .AND. "
                       : n.op == '=' ? " = "
                       : n.op == '+' ? "+"
                       : n.op == '-' ? "-"
                       : n.op == '*' ? "*"
                                     : "^";
      return Operand(*n.a, Level(n), false) + op + Operand(*n.b, Level(n), true);
    }
  }
}

// Logical results are 1 or 0, so they compare directly with the stored uint16_t.
double Value(const Node& n) {
  switch (n.op) {
    case 0:
      return n.value;
    case 'n':
      return -Value(*n.a);
    case '!':
      return Value(*n.a) == 0 ? 1 : 0;
    case '+':
      return Value(*n.a) + Value(*n.b);
    case '-':
      return Value(*n.a) - Value(*n.b);
    case '*':
      return Value(*n.a) * Value(*n.b);
    case '^':
      return std::pow(Value(*n.a), Value(*n.b));
    case '|':
      return Value(*n.a) != 0 || Value(*n.b) != 0;
    case '&':
      return Value(*n.a) != 0 && Value(*n.b) != 0;
    default:
      return Value(*n.a) == Value(*n.b);  // '=' of logicals
  }
}

// At depth 0 a leaf is forced, which ends the recursion. Otherwise 0 picks a leaf, 1 to 4 a binary
// operator and 5 the unary minus.
std::unique_ptr<Node> Numeric(std::mt19937& rng, int depth) {
  auto n = std::make_unique<Node>();
  int pick = depth <= 0 ? 0 : static_cast<int>(rng() % 6);
  if (pick == 0) {
    n->value = static_cast<double>(rng() % 9 + 1);
    return n;
  }
  if (pick == 5) {
    n->op = 'n';
    n->a = Numeric(rng, depth - 1);
    return n;
  }
  n->op = "+-*^"[pick - 1];
  n->a = Numeric(rng, depth - 1);
  // Exponents are leaves from 1 to 3. A fractional one over a negative base would give NaN, which
  // never equals itself and would fail the comparison.
  if (n->op == '^') {  // small whole exponents keep the values exact
    n->b = std::make_unique<Node>();
    n->b->value = static_cast<double>(rng() % 3 + 1);
  } else {
    n->b = Numeric(rng, depth - 1);
  }
  return n;
}

std::unique_ptr<Node> Logical(std::mt19937& rng, int depth) {
  auto n = std::make_unique<Node>();
  int pick = depth <= 0 ? 0 : static_cast<int>(rng() % 5);
  if (pick == 0) {
    n->value = rng() % 2;
    n->logical = true;
    return n;
  }
  if (pick == 4) {
    n->op = '!';
    n->a = Logical(rng, depth - 1);
    return n;
  }
  // Picks 1 to 3 index the three binary operators; 0 and 4 were handled above.
  n->op = "|&="[pick - 1];
  n->a = Logical(rng, depth - 1);
  n->b = Logical(rng, depth - 1);
  return n;
}

class ExprGrammar : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngine();
    ShowErrorsOff();
    RegisterExprEngine();
  }
  void Check(const Node& tree) {
    const std::string text = Text(tree);
    // The compiler refuses longer texts, so such trees are skipped and not counted.
    if (text.size() > 255) return;
    CompiledExpr* e = AssignExpr(text);
    ASSERT_NE(e, nullptr) << text << "\n" << Eng().ErrText;
    const void* r = Evaluate(e);
    if (e->resultType == 'L') {
      EXPECT_EQ(*static_cast<const uint16_t*>(r), Value(tree)) << text;
    } else {
      // Compared exactly, without a tolerance.
      EXPECT_EQ(*static_cast<const double*>(r), Value(tree)) << text;
    }
    FreeExpr(e);
    ++checked_;
  }
  // Trees really compared; the tests check it so that skipped trees cannot make them pass empty.
  int checked_ = 0;
};

TEST_F(ExprGrammar, NumericTreesGroupAsThePrecedenceSays) {
  // The fixed seed gives the same trees on each run, so a failure can be repeated.
  std::mt19937 rng(4711);
  for (int i = 0; i < 3000; ++i) Check(*Numeric(rng, 4));
  EXPECT_GT(checked_, 2500);
}

TEST_F(ExprGrammar, LogicalTreesGroupAsThePrecedenceSays) {
  std::mt19937 rng(815);
  for (int i = 0; i < 3000; ++i) {
    auto tree = Logical(rng, 4);
    if (tree->op == 0) continue;  // a lone leaf has no operator to check
    Check(*tree);
  }
  // About one root in five is a leaf and is skipped, which leaves roughly 2,400 of the 3,000.
  EXPECT_GT(checked_, 1500);
}

}  // namespace
}  // namespace kelvane
