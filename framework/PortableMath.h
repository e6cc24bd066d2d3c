#pragma once
// Exponential, hyperbolic sine, sine, cosine and powers of ten from IEEE basic operations only
// (+, -, ×, ÷, comparisons, and the exact remainder std::fmod), each in one fixed order, so every
// build computes the same bits for the same argument.
//
// The filter design needs these functions, and the C runtimes of our builds do not agree on them in
// the last bits: glibc, the 64-bit MinGW runtime (its sine and cosine) and the 32-bit MinGW runtime
// (its sinh goes through the x87 unit's extended precision) each round some arguments differently.
// Coefficients one bit apart made the x86 DLL's sound differ from the native build's by up to 6e-11;
// with these functions the native, x64 and x86 builds design identical filters and so give identical
// samples (tests/wine/SoundTests.cpp compares them exactly, tests/framework/PortableMathTests.cpp
// checks the bits and the accuracy: within 2 units in the last place).
//
// The arithmetic must stay SSE2 double precision without contraction into fused multiply-adds,
// which the project's compiler settings guarantee for every target.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace torvo {
namespace pmath {
namespace detail {

// |x| by comparison, so the compiler keeps it in SSE registers (for std::fabs the 32-bit compiler
// may take a round trip through the x87 unit, whose loads and stores an emulator rounds to the x87
// precision the host has set).
inline double Abs(double x)
{
  return x < 0.0 ? -x : x;
}

// x rounded to the nearest integer (ties to even), for |x| < 2^51.
inline double NearestInteger(double x)
{
  const double shifter = 0x1.8p52;
  return (x + shifter) - shifter;
}

// x · 2^k.
inline double Scale(double x, int k)
{
  while (k > 1000)
  {
    x *= 0x1p1000;
    k -= 1000;
  }
  while (k < -1000)
  {
    x *= 0x1p-1000;
    k += 1000;
  }
  const uint64_t bits = (uint64_t) (k + 1023) << 52;
  double p;
  std::memcpy(&p, &bits, sizeof p);
  return x * p;
}

// e^r for |r| <= ln 2 / 2: the Taylor polynomial of degree 13 (remainder below 5e-18).
inline double ExpKernel(double r)
{
  double p = 1.0 / 6227020800.0;  // 1/13!
  p = 1.0 / 479001600.0 + r * p;  // 1/12!
  p = 1.0 / 39916800.0 + r * p;
  p = 1.0 / 3628800.0 + r * p;
  p = 1.0 / 362880.0 + r * p;
  p = 1.0 / 40320.0 + r * p;
  p = 1.0 / 5040.0 + r * p;
  p = 1.0 / 720.0 + r * p;
  p = 1.0 / 120.0 + r * p;
  p = 1.0 / 24.0 + r * p;
  p = 1.0 / 6.0 + r * p;
  p = 0.5 + r * p;
  // 1 + r + r²·p, the small part summed first.
  return 1.0 + (r + (r * r) * p);
}

// sin r and cos r for |r| <= π/4: Taylor polynomials up to r^17 and r^18 (remainders below 1e-19).
inline double SinKernel(double r)
{
  const double z = r * r;
  double p = -1.0 / 355687428096000.0;  // -1/17!
  p = 1.0 / 1307674368000.0 + z * p;    // 1/15!
  p = -1.0 / 6227020800.0 + z * p;
  p = 1.0 / 39916800.0 + z * p;
  p = -1.0 / 362880.0 + z * p;
  p = 1.0 / 5040.0 + z * p;
  p = -1.0 / 120.0 + z * p;
  p = 1.0 / 6.0 + z * p;
  return r - (r * z) * p;
}

inline double CosKernel(double r)
{
  const double z = r * r;
  double p = -1.0 / 6402373705728000.0;  // -1/18!
  p = 1.0 / 20922789888000.0 + z * p;    // 1/16!
  p = -1.0 / 87178291200.0 + z * p;
  p = 1.0 / 479001600.0 + z * p;
  p = -1.0 / 3628800.0 + z * p;
  p = 1.0 / 40320.0 + z * p;
  p = -1.0 / 720.0 + z * p;
  p = 1.0 / 24.0 + z * p;
  // 1 - z/2 + z²·p; w = 1 - z/2 rounded, and (1 - w) - z/2 its rounding error (exact, as z/2 < 1).
  const double half = 0.5 * z;
  const double w = 1.0 - half;
  return w + ((z * z) * p + ((1.0 - w) - half));
}

// sin x and cos x of one argument reduction: x = k·π/2 + r with |r| <= π/4 (about).
inline void SinCos(double x, double* s, double* c)
{
  if (!(Abs(x) <= std::numeric_limits<double>::max()))
  {
    *s = *c = x - x;  // NaN for NaN and the infinities
    return;
  }
  if (x == 0.0)
  {
    *s = x;  // keeps the sign of a zero
    *c = 1.0;
    return;
  }
  // Far arguments are first brought into one turn of the double nearest 2π (exact, and the same
  // everywhere; such arguments arise only from absurd sample rates).
  if (Abs(x) > 0x1p19)
    x = std::fmod(x, 6.283185307179586);
  // π/2 in three pieces of 33 bits: k times the first two is exact for |k| < 2^20.
  const double pio2a = 1.57079632673412561417e+00;
  const double pio2b = 6.07710050630396597660e-11;
  const double pio2c = 2.02226624879595063154e-21;
  const double k = NearestInteger(x * 0.63661977236758134308);  // x · 2/π
  const double r = ((x - k * pio2a) - k * pio2b) - k * pio2c;
  const double sr = SinKernel(r);
  const double cr = CosKernel(r);
  switch ((int) k & 3)  // |k| < 2^19: an int, converted by SSE2
  {
    case 0: *s = sr; *c = cr; break;
    case 1: *s = cr; *c = -sr; break;
    case 2: *s = -sr; *c = -cr; break;
    default: *s = -cr; *c = sr; break;
  }
}

}  // namespace detail

// e^x.
inline double Exp(double x)
{
  if (x != x)
    return x;
  if (x > 709.782712893384)
    return std::numeric_limits<double>::infinity();
  if (x < -745.2)
    return 0.0;
  // x = k·ln 2 + r; ln 2 in two pieces, the first with 32 bits, so k times it is exact.
  const double ln2a = 6.93147180369123816490e-01;
  const double ln2b = 1.90821492927058770002e-10;
  const double k = detail::NearestInteger(x * 1.44269504088896338700);  // x / ln 2
  const double r = (x - k * ln2a) - k * ln2b;
  return detail::Scale(detail::ExpKernel(r), (int) k);
}

// sinh x.
inline double Sinh(double x)
{
  const double a = detail::Abs(x);
  if (a != a)
    return x;
  double h;
  if (a < 1.0)
  {
    // The odd Taylor series up to x^23 (remainder below 1e-25 relative); no cancellation.
    const double z = a * a;
    double p = 1.0 / 25852016738884976640000.0;  // 1/23!
    p = 1.0 / 51090942171709440000.0 + z * p;     // 1/21!
    p = 1.0 / 121645100408832000.0 + z * p;
    p = 1.0 / 355687428096000.0 + z * p;
    p = 1.0 / 1307674368000.0 + z * p;
    p = 1.0 / 6227020800.0 + z * p;
    p = 1.0 / 39916800.0 + z * p;
    p = 1.0 / 362880.0 + z * p;
    p = 1.0 / 5040.0 + z * p;
    p = 1.0 / 120.0 + z * p;
    p = 1.0 / 6.0 + z * p;
    h = a + (a * z) * p;
  }
  else if (a < 22.0)
  {
    const double e = Exp(a);
    h = 0.5 * (e - 1.0 / e);
  }
  else if (a < 709.0)
  {
    h = 0.5 * Exp(a);
  }
  else
  {
    const double e = Exp(0.5 * a);  // e^a itself would overflow before the halving
    h = (0.5 * e) * e;
  }
  return std::copysign(h, x);
}

inline double Sin(double x)
{
  double s, c;
  detail::SinCos(x, &s, &c);
  return s;
}

inline double Cos(double x)
{
  double s, c;
  detail::SinCos(x, &s, &c);
  return c;
}

// 10^x.
inline double Pow10(double x)
{
  if (x != x)
    return x;
  if (detail::Abs(x) > 400.0)
    return x > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  // 10^x = e^(x · ln 10) = e^p · (1 + t), p the rounded product and t what it lost: the product's
  // rounding error (exact, by splitting both factors into halves of 26 bits) and x times the part
  // of ln 10 beyond the double.
  const double ln10 = 2.302585092994046;
  const double ln10Tail = -2.1707562233822494e-16;
  const double p = x * ln10;
  const double split = 134217729.0;  // 2^27 + 1
  const double cx = split * x, xh = cx - (cx - x), xl = x - xh;
  const double cl = split * ln10, lh = cl - (cl - ln10), ll = ln10 - lh;
  const double error = (((xh * lh - p) + xh * ll) + xl * lh) + xl * ll;
  const double t = error + x * ln10Tail;
  const double e = Exp(p);
  return e + e * t;
}

}  // namespace pmath
}  // namespace torvo
