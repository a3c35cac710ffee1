/*
 * Converts between double and the 6-byte real by taking the number apart into sign, exponent and
 * mantissa, with Pack laying out the bytes. The store and load functions copy through a Real48, so
 * the record address needs no alignment, just six bytes of room.
 */
#include "engine/base/real48.h"

#include <cmath>
#include <cstring>

namespace kelvane {
namespace {

constexpr int kBias = 129;
constexpr uint64_t kMantissaOne = uint64_t{1} << 39;  // the implicit leading 1
constexpr uint8_t kSignBit = 0x80;                    // in byte 5

Real48 Pack(bool negative, int exponent, uint64_t mantissa) {
  Real48 r{};
  r[0] = static_cast<uint8_t>(exponent);
  for (int i = 0; i < 5; ++i) r[1 + i] = static_cast<uint8_t>(mantissa >> (8 * i));
  if (negative) r[5] |= kSignBit;
  return r;
}

}  // namespace

// For -3, frexp gives 0.75 and e = 2: the exponent is 130, the mantissa 2^38, and byte 5 is 0x40
// with the sign bit, 0xC0.
Real48 DoubleToReal48(double value) {
  if (std::isnan(value) || value == 0) return Real48{};
  const bool negative = std::signbit(value);
  const double a = std::fabs(value);
  if (std::isinf(a)) return Pack(negative, 255, kMantissaOne - 1);
  int e = 0;
  const double m = std::frexp(a, &e);  // a = m * 2^e, 0.5 <= m < 1
  int exponent = e + 128;              // a = (2m) * 2^(exponent - 129)
  // The 39 bits after the leading 1, rounded half away from zero.
  uint64_t mantissa = static_cast<uint64_t>(std::floor((2 * m - 1) * double(kMantissaOne) + 0.5));
  // Rounding can reach 2^39, as for a value just below 2; that is 1.0 at the next exponent.
  if (mantissa >= kMantissaOne) {
    mantissa = 0;
    ++exponent;
  }
  if (exponent < 1) return Real48{};
  if (exponent > 255) return Pack(negative, 255, kMantissaOne - 1);
  return Pack(negative, exponent, mantissa);
}

double Real48ToDouble(const Real48& r) {
  if (r[0] == 0) return 0;
  uint64_t mantissa = 0;
  for (int i = 0; i < 5; ++i) mantissa |= uint64_t{r[1 + i]} << (8 * i);
  mantissa &= kMantissaOne - 1;
  double v = std::ldexp(1.0 + double(mantissa) / double(kMantissaOne), r[0] - kBias);
  return (r[5] & kSignBit) ? -v : v;
}

void StoreReal48(uint8_t* dest, double value) {
  Real48 r = DoubleToReal48(value);
  std::memcpy(dest, r.data(), r.size());
}

double LoadReal48(const uint8_t* src) {
  Real48 r;
  std::memcpy(r.data(), src, r.size());
  return Real48ToDouble(r);
}

}  // namespace kelvane
