// The portable functions of the filter design give the same bits in every build (the table below
// was computed by the native build; the x64 and x86 Windows builds run the same table), stay within
// their accuracy and keep the symmetries and special values of the functions they replace.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "framework/PortableMath.h"

using namespace torvo::pmath;

namespace {

uint64_t Bits(double d)
{
  uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  return u;
}

struct GoldenRow
{
  const char* name;
  double (*f)(double);
  double x;
  uint64_t bits;
};

// Arguments as the filter design makes them (2π·f0 / rate, its sinh arguments, gains / 40) and
// some beyond: far arguments, the large exponents.
const GoldenRow kGolden[] = {
    {"Sin", Sin, 6.283185307179586 * 100 / 44100, 0x3f8d2d95e3e0b93eull},
    {"Sin", Sin, 6.283185307179586 * 2000 / 48000, 0x3fd0907dc1930690ull},
    {"Sin", Sin, 6.283185307179586 * 11500 / 96000, 0x3fe5dffcf69f89edull},
    {"Sin", Sin, 0.41 * (6.283185307179586 * 100 / 48000), 0x3f75fb8ff6c24c12ull},
    {"Sin", Sin, 6.283185307179586 * 11500 / 1.0, 0x3d57cb11005a5a7full},
    {"Sin", Sin, 6.283185307179586 * 500 / 44100, 0x3fb238b37c7406f3ull},
    {"Sin", Sin, 6.283185307179586 * 5800 / 48000, 0x3fe607002cd5031cull},
    {"Sin", Sin, 6.283185307179586 * 11200 / 22050, 0xbfa985666181754dull},
    {"Sin", Sin, 1e34, 0x3fe74258fbdc9d90ull},
    {"Sin", Sin, -2.5, 0xbfe326af0dcfcab0ull},
    {"Cos", Cos, 6.283185307179586 * 100 / 44100, 0x3fefff2b26372f96ull},
    {"Cos", Cos, 6.283185307179586 * 2000 / 48000, 0x3feee8dd4748bf15ull},
    {"Cos", Cos, 6.283185307179586 * 11500 / 96000, 0x3fe75b0be65866fbull},
    {"Cos", Cos, 0.41 * (6.283185307179586 * 100 / 48000), 0x3fefffe1cc249d8dull},
    {"Cos", Cos, 6.283185307179586 * 11500 / 1.0, 0x3ff0000000000000ull},
    {"Cos", Cos, 6.283185307179586 * 500 / 44100, 0x3fefeb38e45aff39ull},
    {"Cos", Cos, 6.283185307179586 * 5800 / 48000, 0x3fe73644501b56cdull},
    {"Cos", Cos, 6.283185307179586 * 11200 / 22050, 0xbfeff5d113293ed5ull},
    {"Cos", Cos, 1e34, 0x3fe5fa3e2c31a6fdull},
    {"Cos", Cos, -2.5, 0xbfe9a2f7ef858b7dull},
    {"Sinh", Sinh, 0.05, 0x3fa99c54bcf10dfbull},
    {"Sinh", Sinh, 0.34657359027997264 * 2.1, 0x3fe966a7145d064dull},
    {"Sinh", Sinh, 1.75, 0x400652c4c46b9bbbull},
    {"Sinh", Sinh, -30.5, 0xc2a0063f4e687ba2ull},
    {"Sinh", Sinh, 709.5, 0x7fd81e9b4b52d0c8ull},
    {"Exp", Exp, 1.0, 0x4005bf0a8b14576aull},
    {"Exp", Exp, -1.0, 0x3fd78b56362cef38ull},
    {"Exp", Exp, 0.5, 0x3ffa61298e1e069cull},
    {"Exp", Exp, 100.25, 0x48f8c39b9134bac4ull},
    {"Exp", Exp, -700.75, 0x00c05a457417d507ull},
    {"Pow10", Pow10, -19.5 / 40, 0x3fd4d45da90e3442ull},
    {"Pow10", Pow10, -30.0 / 40, 0x3fc6c310e3769f3full},
    {"Pow10", Pow10, 13.2 / 40, 0x40011a8bde33ffd2ull},
    {"Pow10", Pow10, 9.0 / 40, 0x3ffadc619a23ad36ull},
    {"Pow10", Pow10, -123.4, 0x2650d7cbafd28229ull},
};

}  // namespace

TEST(PortableMath, SameBitsInEveryBuild)
{
  for (const GoldenRow& row : kGolden)
    EXPECT_EQ(Bits(row.f(row.x)), row.bits) << row.name << "(" << row.x << ") = " << row.f(row.x);
}

TEST(PortableMath, SymmetriesAndSpecialValues)
{
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (double x : {1e-300, 0.001, 0.5, 0.7853981633974483, 1.0, 2.5, 3.141592653589793, 40.0, 1e6})
  {
    SCOPED_TRACE(x);
    EXPECT_EQ(Bits(Sin(-x)), Bits(-Sin(x)));
    EXPECT_EQ(Bits(Cos(-x)), Bits(Cos(x)));
    EXPECT_EQ(Bits(Sinh(-x)), Bits(-Sinh(x)));
  }
  EXPECT_EQ(Bits(Sin(0.0)), Bits(0.0));
  EXPECT_EQ(Bits(Sin(-0.0)), Bits(-0.0));
  EXPECT_EQ(Bits(Sinh(-0.0)), Bits(-0.0));
  EXPECT_EQ(Cos(0.0), 1.0);
  EXPECT_EQ(Exp(0.0), 1.0);
  EXPECT_EQ(Pow10(0.0), 1.0);
  EXPECT_EQ(Sin(1e-300), 1e-300);
  EXPECT_EQ(Exp(1000.0), inf);
  EXPECT_EQ(Exp(-1000.0), 0.0);
  EXPECT_EQ(Exp(inf), inf);
  EXPECT_EQ(Exp(-inf), 0.0);
  EXPECT_EQ(Sinh(inf), inf);
  EXPECT_EQ(Sinh(-inf), -inf);
  EXPECT_TRUE(std::isfinite(Sinh(710.0)));
  EXPECT_EQ(Pow10(400.5), inf);
  EXPECT_EQ(Pow10(-400.5), 0.0);
  for (double (*f)(double) : {Sin, Cos, Sinh, Exp, Pow10})
    EXPECT_TRUE(std::isnan(f(nan)));
  EXPECT_TRUE(std::isnan(Sin(inf)));
  EXPECT_TRUE(std::isnan(Cos(-inf)));
  // Sine and cosine stay on the unit circle everywhere, far arguments included.
  for (double x : {1e7, 1e15, 1e34, -3e300})
  {
    const double s = Sin(x), c = Cos(x);
    EXPECT_NEAR(s * s + c * c, 1.0, 1e-15) << x;
  }
}

#ifndef _WIN32
// Against the C library's extended precision (trusted here: glibc's long double functions);
// errors in units in the last place of the double result.
TEST(PortableMath, WithinTwoAndAHalfUnitsInTheLastPlace)
{
  auto ulps = [](double got, long double want) {
    int e = 0;
    std::frexp((double) want, &e);
    long double ulp = std::ldexp(1.0L, (e - 53) < -1074 ? -1074 : e - 53);
    return (double) (std::fabs((long double) got - want) / ulp);
  };
  struct Range
  {
    const char* name;
    double (*f)(double);
    long double (*ref)(long double);
    double lo, hi, limit;
  };
  const Range ranges[] = {
    {"Exp", Exp, [](long double x) { return std::exp(x); }, -700, 700, 1.0},
    {"Sinh", Sinh, [](long double x) { return std::sinh(x); }, -3, 3, 1.6},
    {"Sinh", Sinh, [](long double x) { return std::sinh(x); }, -700, 700, 1.8},
    {"Sin", Sin, [](long double x) { return std::sin(x); }, -4, 4, 1.6},
    {"Cos", Cos, [](long double x) { return std::cos(x); }, -4, 4, 1.6},
    {"Sin", Sin, [](long double x) { return std::sin(x); }, -1e5, 1e5, 2.5},
    {"Cos", Cos, [](long double x) { return std::cos(x); }, -1e5, 1e5, 2.5},
    {"Pow10", Pow10, [](long double x) { return std::pow(10.0L, x); }, -1, 1, 1.5},
    {"Pow10", Pow10, [](long double x) { return std::pow(10.0L, x); }, -300, 300, 1.5},
  };
  std::mt19937_64 rng(20300);
  for (const Range& r : ranges)
  {
    std::uniform_real_distribution<double> pick(r.lo, r.hi);
    double worst = 0, at = 0;
    for (int i = 0; i < 50000; ++i)
    {
      const double x = pick(rng);
      const double u = ulps(r.f(x), r.ref(x));
      if (u > worst)
      {
        worst = u;
        at = x;
      }
    }
    EXPECT_LE(worst, r.limit) << r.name << " on " << r.lo << ".." << r.hi << ", worst at " << at;
  }
}
#endif
