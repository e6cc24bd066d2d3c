#pragma once
// The conversion loops, written once and compiled once per instruction-set level
// (SampleConvert.cpp, SampleConvertAvx2.cpp, SampleConvertAvx512.cpp, each with its own compiler
// flags), where the compiler turns them into that level's vector instructions. Include it from
// exactly those files: everything here has internal linkage, so no copy built for one level can
// stand in for another's.

#include "framework/SampleConvert.h"

namespace {

void WidenLoop(const float* in, double* out, int n)
{
  for (int i = 0; i < n; ++i)
    out[i] = (double) in[i];
}

// Narrowing limits to the largest finite float first: a double beyond the float range (the sum of
// two loud inputs with the effect off, say) would otherwise become an infinity in the host's
// buffer. Values inside the range keep their bits; NaN stays NaN.
constexpr double kFloatMax = 3.4028234663852886e38;  // FLT_MAX

inline double LimitToFloat(double v) { return v < -kFloatMax ? -kFloatMax : (v > kFloatMax ? kFloatMax : v); }

inline float LimitSum(float v)
{
  return v < (float) -kFloatMax ? (float) -kFloatMax : (v > (float) kFloatMax ? (float) kFloatMax : v);
}

void NarrowLoop(const double* in, float* out, int n)
{
  for (int i = 0; i < n; ++i)
    out[i] = (float) LimitToFloat(in[i]);
}

void NarrowAddLoop(const double* in, float* inout, int n)
{
  for (int i = 0; i < n; ++i)
    inout[i] = LimitSum(inout[i] + (float) LimitToFloat(in[i]));
}

constexpr SampleConvertLoops kLoops = {WidenLoop, NarrowLoop, NarrowAddLoop};

}  // namespace
