/*
 * Checks a six-byte floating-point number with 40 significant bits: its byte form, arithmetic,
 * conversion to integers, ordering and text with one decimal. Values come from integers through R
 * and Ratio, or from raw bytes where a test needs a single unit in the last place. Results are
 * compared exactly, without a tolerance, because the rounding itself is under test.
 */
#include "platform/real48.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace platform {
namespace {

using Bytes = std::array<std::uint8_t, 6>;

Real48 R(std::int32_t v) { return Real48::FromInt(v); }
// The quotient is already rounded to 40 bits, so Ratio(1, 3) is only the nearest value, while
// Ratio(5, 4) is exact.
Real48 Ratio(std::int32_t a, std::int32_t b) { return R(a) / R(b); }

// The first byte is the exponent, 0x81 for 1.0; the last holds the sign in its top bit and the
// highest fraction bits below it, with the leading 1 left out. 100 is 1.5625 * 2^6, so the
// exponent is 0x81 + 6 = 0x87 and the last byte 0.5625 * 128 = 0x48.
TEST(Real48, ByteFormOfKnownValues) {
  struct Case {
    Real48 value;
    Bytes bytes;
  };
  const Case cases[] = {
      {R(0), {0, 0, 0, 0, 0, 0}},
      {R(1), {0x81, 0, 0, 0, 0, 0}},
      {R(-1), {0x81, 0, 0, 0, 0, 0x80}},
      {R(3), {0x82, 0, 0, 0, 0, 0x40}},
      {R(100), {0x87, 0, 0, 0, 0, 0x48}},
      {Ratio(1, 2), {0x80, 0, 0, 0, 0, 0}},
      {Ratio(1, 3), {0x7F, 0xAB, 0xAA, 0xAA, 0xAA, 0x2A}},  // 0.0101..., rounded up at the last bit
      {R(std::numeric_limits<std::int32_t>::min()), {0xA0, 0, 0, 0, 0, 0x80}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value.Bytes(), c.bytes) << c.value.ToDouble();
    EXPECT_EQ(Real48::FromBytes(c.bytes), c.value);
  }
  EXPECT_EQ(R(1) - R(1), R(0));
  EXPECT_EQ((R(1) - R(1)).Bytes(), Bytes{}) << "a zero result is all zero bytes";
}

TEST(Real48, SamplePeriodsRoundHalvesAwayFromZero) {
  EXPECT_EQ(Ratio(1000000, 36).Round(), 27778);  // 27777.78
  EXPECT_EQ(Ratio(1000000, 18).Round(), 55556);  // 55555.56
  EXPECT_EQ(Ratio(1000000, 9).Round(), 111111);  // 111111.1
  Real48 oneAndAQuarter = Ratio(5, 4);
  EXPECT_EQ((R(11) * oneAndAQuarter).Round(), 14);  // 13.75
  EXPECT_EQ((R(10) * oneAndAQuarter).Round(), 13);  // 12.5
  EXPECT_EQ((R(-10) * oneAndAQuarter).Round(), -13);
  EXPECT_EQ((R(10) * oneAndAQuarter).Trunc(), 12);
  EXPECT_EQ(Ratio(29, 10).Trunc(), 2);
  EXPECT_EQ(Ratio(-29, 10).Trunc(), -2);
  EXPECT_EQ(Ratio(1, 2).Round(), 1);
  EXPECT_EQ(Ratio(-1, 2).Round(), -1);
  EXPECT_EQ(Ratio(1, 3).Round(), 0);
  EXPECT_EQ(Ratio(1, 1 << 30).Round(), 0);
  EXPECT_EQ(R(std::numeric_limits<std::int32_t>::max()).Round(), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(R(std::numeric_limits<std::int32_t>::min()).Trunc(), std::numeric_limits<std::int32_t>::min());
  // The product is 2^32, beyond a 32-bit integer; the result stops at the limit and doesn't wrap
  // to 0.
  EXPECT_EQ((R(65536) * R(65536)).Round(), std::numeric_limits<std::int32_t>::max()) << "saturates";
  EXPECT_EQ((R(-65536) * R(65536)).Trunc(), std::numeric_limits<std::int32_t>::min()) << "saturates";
}

TEST(Real48, ArithmeticRoundsOnceToFortyBitsTiesToEven) {
  const Real48 one = R(1);
  const Real48 lastBit = Real48::FromBytes({0x81 - 39, 0, 0, 0, 0, 0});     // 2^-39: one unit at 1.0
  const Real48 halfUnit = Real48::FromBytes({0x81 - 40, 0, 0, 0, 0, 0});    // 2^-40
  const Real48 oneAndUnit = Real48::FromBytes({0x81, 1, 0, 0, 0, 0});       // 1 + 2^-39
  EXPECT_EQ(one + lastBit, oneAndUnit);
  // Here the tie goes down and in the next check up, to a last byte of 2; together they rule out
  // always rounding one way.
  EXPECT_EQ(one + halfUnit, one) << "a tie goes to the even neighbour";
  EXPECT_EQ((oneAndUnit + halfUnit).Bytes(), (Bytes{0x81, 2, 0, 0, 0, 0})) << "a tie goes to the even neighbour";
  EXPECT_EQ(oneAndUnit - one, lastBit);
  EXPECT_EQ(one - R(3), R(-2));
  EXPECT_EQ(R(-5) + R(5), R(0));
  // At 2^60 one unit in the last place is 2^(60-39) = 2^21, so adding 1 changes nothing.
  EXPECT_EQ(R(1 << 30) * R(1 << 30) + one, R(1 << 30) * R(1 << 30)) << "far below the last unit";

  // Results where going through a double (rounding to 53 bits, then to 40) would land on
  // the other neighbour.
  EXPECT_EQ((R(1795657573) * R(1229818635)).ToDouble(), 2208333145355321344.0);
  EXPECT_EQ(Ratio(1916855914, 301082604).ToDouble(), 0x1.977578b2e6000p+2);
  EXPECT_EQ(Ratio(1131465944, 631022920).ToDouble(), 0x1.cb0664ed26000p+0);

  EXPECT_EQ(R(7) / R(0), R(0)) << "division by zero gives 0";
  EXPECT_EQ(R(0) / R(7), R(0));
  EXPECT_EQ(Ratio(1000000, 36).ToDouble(), 0x1.b2071c71c8000p+14) << "27777.77..., 40 bits";
}

TEST(Real48, ComparisonOrdersBySignThenMagnitudeAndEveryZeroIsEqual) {
  const Real48 ordered[] = {R(-1000), R(-2), Ratio(-3, 2), R(-1), Ratio(-1, 1000), R(0),
                            Ratio(1, 1000), R(1), Ratio(3, 2), R(2), R(1000)};
  // Tests each pair in both directions, and each value against itself, where "less than" must be
  // false.
  for (std::size_t i = 0; i < std::size(ordered); ++i) {
    for (std::size_t j = 0; j < std::size(ordered); ++j) {
      EXPECT_EQ(ordered[i] < ordered[j], i < j) << i << " " << j;
      EXPECT_EQ(ordered[i] == ordered[j], i == j) << i << " " << j;
    }
  }
  // An exponent byte of 0 means zero whatever the other bytes hold, even the sign bit, so equality
  // can't be a plain comparison of bytes.
  const Real48 oddZero = Real48::FromBytes({0, 0x12, 0x34, 0, 0, 0x80});
  EXPECT_TRUE(oddZero.IsZero());
  EXPECT_EQ(oddZero, R(0));
  EXPECT_FALSE(oddZero < R(0));
  EXPECT_TRUE(oddZero < R(1));
  EXPECT_EQ(oddZero.Round(), 0);
  EXPECT_EQ((oddZero + R(2)), R(2));
}

TEST(Real48, FormatWithOneDecimalRoundsHalvesAwayFromZero) {
  struct Case {
    Real48 value;
    const char* text;
  };
  // Rounding can carry into the whole part, as 99.99 gives "100.0". A negative value that rounds
  // to zero loses its sign: -0.01 gives "0.0". The smallest 32-bit integer is included because ten
  // times its value no longer fits 32 bits.
  const Case cases[] = {
      {Ratio(3746, 100), "37.5"},   {R(100), "100.0"},        {Ratio(3275, 64), "51.2"},  // 51.171875
      {R(0), "0.0"},                {Ratio(1, 4), "0.3"},     {Ratio(-1, 4), "-0.3"},
      {Ratio(3, 4), "0.8"},         {Ratio(1, 100), "0.0"},   {Ratio(-1, 100), "0.0"},
      {Ratio(5, 4) * R(10), "12.5"}, {R(-7), "-7.0"},         {Ratio(999, 10), "99.9"},
      {Ratio(9999, 100), "100.0"},  {R(std::numeric_limits<std::int32_t>::min()), "-2147483648.0"},
      {(R(1) - Ratio(1, 36)) * R(100), "97.2"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value.Format1(), c.text) << c.value.ToDouble();
}

}  // namespace
}  // namespace platform
