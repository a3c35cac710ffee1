// The 6-byte real of the record image:
//   byte 0      exponent biased by 129; 0 means the value 0
//   bytes 1..5  mantissa without its leading 1, least significant byte first
//   bit 7 of byte 5: sign
// value = (-1)^sign * 2^(exponent - 129) * (1 + mantissa / 2^39).
#pragma once

#include <array>
#include <cstdint>

namespace kelvane {

using Real48 = std::array<uint8_t, 6>;

// Nearest 48-bit real (halves away from zero). Magnitudes below the
// smallest real give 0; beyond the largest, and infinities, give the
// largest real of that sign; NaN gives 0.
Real48 DoubleToReal48(double value);
double Real48ToDouble(const Real48& real);

void StoreReal48(uint8_t* dest, double value);
double LoadReal48(const uint8_t* src);

}  // namespace kelvane
