/*
 * Produces key bytes from the current record or from a search text, and compares them. TakeKey
 * wraps EvalKey with the error and length checks, while MakeSearchKey applies the same SOUNDEX and
 * complement steps in the same order, so that a search text meets the stored keys in the same
 * form. NormaliseExpr brings expression texts, the KeyMaker marker among them, to one spelling for
 * comparison.
 */
#include "engine/index/keys.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "engine/base/conversions.h"
#include "engine/base/errors.h"
#include "engine/expr/dates.h"
#include "engine/expr/expr.h"
#include "engine/expr/soundex.h"
#include "engine/index/node_io.h"
#include "engine/table/work_area.h"

namespace kelvane {

// Numbers are compared by value and `len` is ignored, so -0 and +0 are equal keys although their
// bytes differ.
int CompareKey(char type, const char* a, const char* b, int len) {
  if (type == 'C') return std::memcmp(a, b, len);
  const double x = ndx::GetDouble(reinterpret_cast<const uint8_t*>(a));
  const double y = ndx::GetDouble(reinterpret_cast<const uint8_t*>(b));
  return x == y ? 0 : (x > y ? 1 : -1);
}

// The text ends at its first 0 byte. In mode 0, upper( 'a b' ) becomes UPPER("a b"): the blank
// inside the quotes stays, those outside go.
std::string NormaliseExpr(std::string_view t, int mode) {
  std::string out;
  char quote = 0;
  for (size_t i = 0; i < t.size() && t[i] != '\0'; ++i) {
    const char c = t[i];
    if (quote) {
      if (c == quote) {
        out += mode == 0 ? '"' : c;
        quote = 0;
      } else {
        out += c;
      }
      continue;
    }
    if (c == ' ' || c == '\t') {
      if (mode == 0) continue;
      // Of a run of blanks only the last can be written, since each earlier one sees another blank
      // behind it. A tab comes out as a blank.
      const char next = i + 1 < t.size() ? t[i + 1] : '\0';
      if (next == '\0' || next == ' ' || next == '\t' || next == '"' || next == '\'' ||
          next == '=') {
        continue;
      }
      out += ' ';
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      out += mode == 0 ? '"' : c;
      continue;
    }
    out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

// Complementing reverses the byte order, so an ascending tree delivers descending text: A (65)
// becomes 190 and B (66) becomes 189.
std::string ComplementKey(std::string_view text) {
  std::string out(text.substr(0, ndx::kMaxKeyLen));
  for (char& c : out) c = static_cast<char>(255 - static_cast<unsigned char>(c));
  return out;
}

const std::string& KeyMakerMarker() {
  static const std::string marker = NormaliseExpr(ndx::kKeyMakerMarkerText, 0);
  return marker;
}

std::string EvalKey(IndexDesc& d) {
  if (d.exprKey) {
    const void* r = d.expr ? Evaluate(d.expr) : nullptr;
    // A placeholder of the type's shape, empty or 8 zero bytes. It is no real key, so the caller
    // has to look at ErrCode first, as TakeKey does.
    if (!r) return std::string(d.Type() == 'C' ? 0 : 8, '\0');
    if (d.Type() == 'C') return std::string(static_cast<const char*>(r));
    std::string k(8, '\0');
    ndx::PutDouble(reinterpret_cast<uint8_t*>(k.data()), *static_cast<const double*>(r));
    return k;
  }
  std::string text = d.keyMaker ? d.keyMaker() : std::string();
  if (text.size() > 255) text.resize(255);
  if (d.soundex) text = Soundex(text);
  // The complement comes after SOUNDEX, as it must work on the code and not on the text. A byte
  // 255 turns into 0 here and so ends the key at the cut below.
  if (d.descending) text = ComplementKey(text);
  // A 0 byte ends the key text like the key buffer's terminator does.
  if (size_t z = text.find('\0'); z != std::string::npos) text.resize(z);
  return text;
}

bool TakeKey(IndexDesc& d, std::string* key, std::string_view context) {
  return TakeKey(d, key, [context] { return std::string(context); });
}

bool TakeKey(IndexDesc& d, std::string* key, const std::function<std::string()>& context) {
  *key = EvalKey(d);
  if (Eng().ErrCode != 0) return false;
  if (d.Type() != 'C') return true;
  const int len = d.KeyLen();
  if (static_cast<int>(key->size()) == len) return true;
  char width[8];
  std::snprintf(width, sizeof width, "%3d", len);
  SetError(kErrInvalidSize,
           "Incorrect key length: Must be 1 to 100.\n\rExpected Length= " + std::string(width) +
               "\n\rKey= [" + key->substr(0, 101) + "] " + IndexFileName(d) + context());
  return false;
}

std::string MakeSearchKey(const IndexDesc& d, std::string_view text, int* compare_len) {
  text = text.substr(0, ndx::kMaxKeyLen);
  const int len = d.KeyLen();
  *compare_len = len;
  std::string key;
  if (d.exprKey && d.Type() != 'C') {
    size_t a = 0, b = text.size();
    while (a < b && text[a] == ' ') ++a;
    while (b > a && text[b - 1] == ' ') --b;
    std::string t(text.substr(a, b - a));
    double v = 0;
    if (d.Type() == 'D') {
      v = static_cast<double>(TextToDate(t));
    } else {
      v = TextToNumber(t);  // never the C library's locale
    }
    key.assign(8, '\0');
    ndx::PutDouble(reinterpret_cast<uint8_t*>(key.data()), v);
    return key;
  }
  std::string t(text);
  if (!d.exprKey) {
    if (d.soundex) t = Soundex(t);
    if (d.descending) t = ComplementKey(t);
  }
  // With a key length of 10, the text SMI gives a compare length of 3 and a key of SMI and seven 0
  // bytes. A longer text is cut to 10 and compared in full.
  if (static_cast<int>(t.size()) < len) *compare_len = static_cast<int>(t.size());
  // Bytes past a short text are 0, so the key sorts before every key that
  // begins with the text.
  t.resize(len, '\0');
  return t.substr(0, len);
}

}  // namespace kelvane
