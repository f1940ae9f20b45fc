// Our 6-byte real, in which the driver reckons its non-integer figures (the sample period,
// the percentage, the dialog factors): byte 0 the exponent with bias 129 (0 means the value
// 0), bytes 1 to 5 a 39-bit mantissa with an implied leading 1, the sign in the top bit of
// byte 5. Arithmetic rounds every result to 39 mantissa bits, to nearest with ties to even.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace platform {

class Real48 {
 public:
  constexpr Real48() = default;
  static Real48 FromInt(std::int32_t v);
  static Real48 FromBytes(const std::array<std::uint8_t, 6>& bytes);
  std::array<std::uint8_t, 6> Bytes() const;

  friend Real48 operator+(Real48 a, Real48 b);
  friend Real48 operator-(Real48 a, Real48 b);
  friend Real48 operator*(Real48 a, Real48 b);
  // Division by zero gives 0; callers test the divisor first.
  friend Real48 operator/(Real48 a, Real48 b);
  friend bool operator==(Real48 a, Real48 b);
  friend bool operator<(Real48 a, Real48 b);
  friend bool operator<=(Real48 a, Real48 b) { return a < b || a == b; }
  friend bool operator>(Real48 a, Real48 b) { return b < a; }
  friend bool operator>=(Real48 a, Real48 b) { return b <= a; }

  bool IsZero() const;
  // Nearest whole number, halves away from zero (2.5 -> 3, -2.5 -> -3).
  std::int32_t Round() const;
  // Toward zero (2.9 -> 2, -2.9 -> -2).
  std::int32_t Trunc() const;
  // Fixed notation with one decimal, no minimum width, rounded to one decimal with halves
  // away from zero ("37.5", "0.0", "100.0").
  std::string Format1() const;
  // The value as a double (exact: every Real48 is a double).
  double ToDouble() const;

 private:
  std::array<std::uint8_t, 6> bytes_{};
};

}  // namespace platform
