#pragma once
// The benchmarks' input: a minute of plucked guitar-like notes with decaying harmonics on two
// channels at 44100 Hz, the same for every benchmark (a fixed seed and the same formulas), so that
// their figures measure the same work.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace benchinput
{
constexpr int kRate = 44100;
constexpr int kMinute = 60 * kRate;

struct Input
{
  std::vector<float> ch0, ch1;
};

inline const Input& GuitarMinute()
{
  static const Input input = [] {
    Input in;
    in.ch0.assign((size_t) kMinute, 0.0f);
    in.ch1.assign((size_t) kMinute, 0.0f);
    std::uint32_t seed = 2024;
    auto rnd = [&seed]() {
      seed = seed * 1664525u + 1013904223u;
      return (double) (seed >> 8) / 16777216.0;
    };
    const double pi = 3.14159265358979323846;
    size_t pos = 0;
    while (pos < (size_t) kMinute)
    {
      const size_t len = 4000 + (size_t) (rnd() * 20000);
      const double f = 82.4 * std::pow(2.0, std::floor(rnd() * 30) / 12);
      const double amp = 0.05 + 0.6 * rnd();
      const double decay = 1.0 / (3000 + 9000 * rnd());
      for (size_t i = 0; i < len && pos + i < (size_t) kMinute; ++i)
      {
        const double t = (double) i / kRate;
        const double env = amp * std::exp(-(double) i * decay);
        double v0 = 0, v1 = 0;
        for (int h = 1; h <= 4; ++h)
        {
          v0 += std::sin(2 * pi * f * h * t) / h;
          v1 += std::sin(2 * pi * f * 1.002 * h * t + 0.4) / h;
        }
        in.ch0[pos + i] = (float) (env * v0);
        in.ch1[pos + i] = (float) (0.7 * env * v1);
      }
      pos += len;
    }
    return in;
  }();
  return input;
}
}  // namespace benchinput
