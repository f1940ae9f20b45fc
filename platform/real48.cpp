#include "platform/real48.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace platform {

// Byte layout, least significant first:
//   byte 0     exponent e, bias 129; 0 means the value 0
//   bytes 1-5  39 fraction bits f (byte 1 lowest), then the sign in bit 7 of byte 5
//   value = (-1)^sign * (2^39 + f) * 2^(e - 129 - 39)
//
// Every operation works on the exact integer significand (40 bits with the leading 1)
// and rounds once, at the end, to 40 bits, to nearest with ties to even. An exponent
// below 1 gives 0 (underflow); one above 255 gives the largest value of that sign, so an
// overflow never stops the driver.

namespace {

using u128 = unsigned __int128;

constexpr int kBias = 129;
constexpr int kFractionBits = 39;
constexpr std::uint64_t kLeadingOne = std::uint64_t{1} << kFractionBits;
// value = significand * 2^(exponentByte - kUnitExponent)
constexpr int kUnitExponent = kBias + kFractionBits;

struct Unpacked {
  bool negative = false;
  bool zero = true;
  int exponent = 0;             // of the significand's last bit: value = significand * 2^exponent
  std::uint64_t significand = 0;  // 40 bits, top bit set, when not zero
};

Unpacked Unpack(const std::array<std::uint8_t, 6>& b) {
  Unpacked u;
  if (b[0] == 0) return u;
  u.zero = false;
  u.negative = (b[5] & 0x80) != 0;
  u.exponent = b[0] - kUnitExponent;
  std::uint64_t f = 0;
  for (int i = 5; i >= 1; --i) f = (f << 8) | b[i];
  u.significand = (f & (kLeadingOne - 1)) | kLeadingOne;
  return u;
}

std::array<std::uint8_t, 6> PackBytes(bool negative, int exponentByte, std::uint64_t significand) {
  std::array<std::uint8_t, 6> b{};
  b[0] = static_cast<std::uint8_t>(exponentByte);
  std::uint64_t f = significand & (kLeadingOne - 1);
  for (int i = 1; i <= 5; ++i) {
    b[i] = static_cast<std::uint8_t>(f);
    f >>= 8;
  }
  if (negative) b[5] |= 0x80;
  return b;
}

int HighestBit(u128 v) {
  int n = -1;
  while (v != 0) {
    v >>= 1;
    ++n;
  }
  return n;
}

// Rounds magnitude * 2^exponent (plus less than one unit of its last bit when `sticky`)
// to a 40-bit significand, nearest with ties to even.
std::array<std::uint8_t, 6> Round40(bool negative, u128 magnitude, int exponent, bool sticky) {
  if (magnitude == 0) return {};
  int shift = HighestBit(magnitude) - kFractionBits;
  std::uint64_t significand;
  if (shift > 0) {
    u128 dropped = magnitude & ((u128{1} << shift) - 1);
    u128 half = u128{1} << (shift - 1);
    significand = static_cast<std::uint64_t>(magnitude >> shift);
    bool up = dropped > half || (dropped == half && (sticky || (significand & 1) != 0));
    if (up && ++significand == (kLeadingOne << 1)) {
      significand >>= 1;
      ++shift;
    }
  } else {
    significand = static_cast<std::uint64_t>(magnitude << -shift);
  }
  int exponentByte = exponent + shift + kUnitExponent;
  if (exponentByte < 1) return {};
  if (exponentByte > 255) return PackBytes(negative, 255, (kLeadingOne << 1) - 1);
  return PackBytes(negative, exponentByte, significand);
}

Real48 Make(const std::array<std::uint8_t, 6>& bytes) { return Real48::FromBytes(bytes); }

// a + b, or a - b when `subtract`.
Real48 AddSigned(Real48 a, Real48 b, bool subtract) {
  Unpacked x = Unpack(a.Bytes());
  Unpacked y = Unpack(b.Bytes());
  if (subtract) y.negative = !y.negative;
  if (y.zero) return x.zero ? Real48() : Make(PackBytes(x.negative, x.exponent + kUnitExponent, x.significand));
  if (x.zero) return Make(PackBytes(y.negative, y.exponent + kUnitExponent, y.significand));
  if (x.exponent < y.exponent) std::swap(x, y);
  int d = x.exponent - y.exponent;
  // With d > 80 the smaller is below a quarter of the larger's last unit: no effect.
  if (d > 80) return Make(PackBytes(x.negative, x.exponent + kUnitExponent, x.significand));
  u128 big = u128{x.significand} << d;  // both now exact multiples of 2^y.exponent
  u128 small = y.significand;
  if (x.negative == y.negative) return Make(Round40(x.negative, big + small, y.exponent, false));
  if (big == small) return Real48();
  bool negative = big > small ? x.negative : y.negative;
  u128 difference = big > small ? big - small : small - big;
  return Make(Round40(negative, difference, y.exponent, false));
}

}  // namespace

Real48 Real48::FromInt(std::int32_t v) {
  bool negative = v < 0;
  std::uint64_t magnitude = negative ? std::uint64_t{0} - static_cast<std::uint64_t>(static_cast<std::int64_t>(v))
                                     : static_cast<std::uint64_t>(v);
  return Make(Round40(negative, magnitude, 0, false));
}

Real48 Real48::FromBytes(const std::array<std::uint8_t, 6>& bytes) {
  Real48 r;
  r.bytes_ = bytes;
  return r;
}

std::array<std::uint8_t, 6> Real48::Bytes() const { return bytes_; }

Real48 operator+(Real48 a, Real48 b) { return AddSigned(a, b, false); }
Real48 operator-(Real48 a, Real48 b) { return AddSigned(a, b, true); }

Real48 operator*(Real48 a, Real48 b) {
  Unpacked x = Unpack(a.bytes_);
  Unpacked y = Unpack(b.bytes_);
  if (x.zero || y.zero) return Real48();
  u128 product = u128{x.significand} * y.significand;  // 80 bits, exact
  return Make(Round40(x.negative != y.negative, product, x.exponent + y.exponent, false));
}

Real48 operator/(Real48 a, Real48 b) {
  Unpacked x = Unpack(a.bytes_);
  Unpacked y = Unpack(b.bytes_);
  if (x.zero || y.zero) return Real48();
  // 80 extra bits give a quotient of 80 or 81 bits; the remainder decides exact ties.
  u128 dividend = u128{x.significand} << 80;
  u128 quotient = dividend / y.significand;
  bool sticky = dividend % y.significand != 0;
  return Make(Round40(x.negative != y.negative, quotient, x.exponent - y.exponent - 80, sticky));
}

bool operator==(Real48 a, Real48 b) {
  Unpacked x = Unpack(a.bytes_);
  Unpacked y = Unpack(b.bytes_);
  if (x.zero || y.zero) return x.zero == y.zero;
  return x.negative == y.negative && x.exponent == y.exponent && x.significand == y.significand;
}

bool operator<(Real48 a, Real48 b) {
  Unpacked x = Unpack(a.bytes_);
  Unpacked y = Unpack(b.bytes_);
  if (x.zero && y.zero) return false;
  if (x.zero) return !y.negative;
  if (y.zero) return x.negative;
  if (x.negative != y.negative) return x.negative;
  bool magnitudeLess = x.exponent != y.exponent ? x.exponent < y.exponent : x.significand < y.significand;
  bool magnitudeEqual = x.exponent == y.exponent && x.significand == y.significand;
  if (magnitudeEqual) return false;
  return x.negative ? !magnitudeLess : magnitudeLess;
}

bool Real48::IsZero() const { return bytes_[0] == 0; }

namespace {

// |value| rounded to a whole number (halves away from zero) or truncated, saturated to
// what an int32 can hold with the value's sign.
std::int32_t ToInteger(const std::array<std::uint8_t, 6>& bytes, bool round) {
  Unpacked u = Unpack(bytes);
  if (u.zero) return 0;
  std::uint64_t magnitude;
  if (u.exponent >= 0) {
    magnitude = u.exponent > 24 ? std::numeric_limits<std::uint64_t>::max() : u.significand << u.exponent;
  } else if (-u.exponent > 41) {
    magnitude = 0;  // below 0.5
  } else {
    int s = -u.exponent;
    std::uint64_t add = round ? std::uint64_t{1} << (s - 1) : 0;
    magnitude = (u.significand + add) >> s;
  }
  constexpr std::uint64_t kMaxPositive = std::numeric_limits<std::int32_t>::max();
  if (u.negative) {
    if (magnitude > kMaxPositive + 1) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude));
  }
  return magnitude > kMaxPositive ? std::numeric_limits<std::int32_t>::max()
                                  : static_cast<std::int32_t>(magnitude);
}

}  // namespace

std::int32_t Real48::Round() const { return ToInteger(bytes_, true); }
std::int32_t Real48::Trunc() const { return ToInteger(bytes_, false); }

std::string Real48::Format1() const {
  Unpacked u = Unpack(bytes_);
  if (u.zero) return "0.0";
  char text[400];
  if (u.exponent >= 0) {
    // A whole number: printing the exact double gives every digit, no rounding.
    std::snprintf(text, sizeof text, "%.1f", ToDouble());
    return text;
  }
  // Tenths = |value| * 10 rounded, halves away from zero, from the exact significand.
  int s = -u.exponent;
  u128 times10 = u128{u.significand} * 10;  // 44 bits
  u128 tenths = s > 64 ? 0 : (times10 + (u128{1} << (s - 1))) >> s;
  auto whole = static_cast<unsigned long long>(tenths / 10);
  auto tenth = static_cast<unsigned>(tenths % 10);
  std::snprintf(text, sizeof text, "%s%llu.%u", u.negative && tenths != 0 ? "-" : "", whole, tenth);
  return text;
}

double Real48::ToDouble() const {
  Unpacked u = Unpack(bytes_);
  if (u.zero) return 0.0;
  double m = std::ldexp(static_cast<double>(u.significand), u.exponent);
  return u.negative ? -m : m;
}

}  // namespace platform
