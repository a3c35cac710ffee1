// Fields of the current work area: finding a field by name, its type,
// length and decimals, its place in the record image and its value as text.
//
// Every operation first checks that the current area holds a table (215
// "<Operation>()" otherwise) and answers its failure value then. Operations
// given a field number n report 220 "Invalid field number. [<Operation>(n)]"
// when n is outside 1..NumFields and answer the failure value in brackets.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/table/work_area.h"

namespace kelvane {

// NumFields (0).
int FieldCount();

// The number of the field called `name` (cut to 10 characters, trailing
// blanks removed, up-cased like table names), or 0 when no field has that
// name (no error then). The first equal name in file order wins.
int FieldNo(std::string_view name);

// The name of field n (empty text).
std::string Field(int n);
// The type letter of field n (blank).
char FieldType(int n);
// Len of field n; for a date field the length of its date text: 10 with
// CenturyOn, else 8 (0).
int FieldLen(int n);
// Dec of field n (0).
int FieldDec(int n);

// The address of field n inside the record image; n = 0 gives the deletion
// flag, the image's first byte (nullptr; 220 only for n > NumFields).
uint8_t* FieldAddress(int n);

// The deletion flag of the image (false).
bool Deleted();

// The value of field n as text, from the image (false, empty text):
//   C, D  the text held in the image (a date in its display form)
//   L     "Y" or "N"
//   N, F  Dec > 0: the number with Len characters and Dec decimals, blanks
//         on the left, "." replaced by DecimalSeparator; Dec = 0: the
//         integer right-aligned in Len characters
//   M     "memo" for block 0, "MEMO" otherwise
bool FieldText(int n, std::string& text);

// Characters shown for logical values.
inline constexpr char kShownTrue = 'Y';
inline constexpr char kShownFalse = 'N';

}  // namespace kelvane
