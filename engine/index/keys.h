// Index keys: how the key of the current record is produced (dBASE key
// expression, or a caller's KeyMaker with the SOUNDEX and DESCENDING
// transforms), how a search text becomes key bytes, and how keys compare.
//
// Key kinds: "C" the text itself (1..100 bytes, unsigned byte order); "D"
// the day number and "N"/"F" the number, each an 8-byte IEEE double
// compared as a number.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/index/index_desc.h"

namespace kelvane {

// <0, 0, >0 as key a sorts before, with or after key b over `len` bytes.
int CompareKey(char type, const char* a, const char* b, int len);
inline int CompareKey(const IndexDesc& d, const std::string& a, const std::string& b) {
  return CompareKey(d.Type(), a.data(), b.data(), d.KeyLen());
}

// Mode 0 (comparing key expressions): blanks outside quotes dropped, upper
// case outside quotes, every quote written as a double quote. Mode 1
// (option lists): one blank between words, none before the end, a quote or
// "="; quotes kept as they are.
std::string NormaliseExpr(std::string_view text, int mode);

// Each byte c of the text (cut to 100) becomes 255 - c.
std::string ComplementKey(std::string_view text);

// The normalised KeyMaker marker.
const std::string& KeyMakerMarker();

// The key of the current record for index `d`: the expression's value (C:
// the text up to its 0 byte, whatever its length; D/N: 8 bytes), or the
// KeyMaker text with its transforms. Evaluation failures leave ErrCode set.
std::string EvalKey(IndexDesc& d);

// EvalKey with the length rule for character keys: a key whose length is
// not the key length gives 266 "Incorrect key length: ..." with `context`
// and false (an ordinary failure).
bool TakeKey(IndexDesc& d, std::string* key, std::string_view context);
// The same with a context that is made only for the message.
bool TakeKey(IndexDesc& d, std::string* key, const std::function<std::string()>& context);

// The key bytes a caller's search text stands for, and how many of them a
// match compares (fewer than the key length for a short character text).
std::string MakeSearchKey(const IndexDesc& d, std::string_view text, int* compare_len);

}  // namespace kelvane
