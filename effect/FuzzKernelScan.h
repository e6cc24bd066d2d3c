#pragma once
// The finiteness scans behind the effect's guard against non-finite samples: one pass over the
// sums of the two inputs before a block enters the chain, one over the output after it. Written
// with the compiler's generic vectors, so that each instruction-set level's file compiles the same
// loop at its own vector width.
//
// A scan adds up what it reads: a NaN stays NaN and an infinity stays infinite (or turns NaN)
// whatever else is added, so a non-finite value anywhere makes the total non-finite. The total can
// also overflow on finite values near the top of the double range (around 1e306); the scan then
// answers "not finite" for a block that is. Callers treat that answer as "look closer", never as
// proof: the close look finds every value finite and does exactly what the fast path does.
//
// Include it from the kernel's files only: everything here has internal linkage.

#include <cstring>

namespace {

// Bytes: the vector width of the including file's level (16 for SSE2, 32 for AVX2, 64 for
// AVX-512); four vectors in flight hide the latency of the additions.
template <int Bytes>
struct ScanVector;
template <>
struct ScanVector<16>
{
  typedef double V __attribute__((vector_size(16)));
};
template <>
struct ScanVector<32>
{
  typedef double V __attribute__((vector_size(32)));
};
template <>
struct ScanVector<64>
{
  typedef double V __attribute__((vector_size(64)));
};

template <int Bytes>
struct FiniteScan
{
  typedef typename ScanVector<Bytes>::V V;
  static constexpr int kLanes = Bytes / (int) sizeof(double);

  static V Load(const double* p)
  {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }

  static bool TotalFinite(V acc, double tail)
  {
    // The lanes added pairwise, so that the additions do not wait for one another in a row.
    double lanes[kLanes];
    std::memcpy(lanes, &acc, sizeof lanes);
    for (int width = kLanes; width > 1; width /= 2)
      for (int k = 0; k < width / 2; ++k)
        lanes[k] = lanes[2 * k] + lanes[2 * k + 1];
    const double total = lanes[0] + tail;
    return total - total == 0;  // NaN for infinities and NaN
  }

  // False when in1[i] + in0[i] is not finite for some i < frames (and, rarely, for finite sums
  // that add up past the double range; see above).
  static bool Sums(const double* in0, const double* in1, int frames)
  {
    V acc0 = {}, acc1 = {}, acc2 = {}, acc3 = {};
    int i = 0;
    for (; i + 4 * kLanes <= frames; i += 4 * kLanes)
    {
      acc0 += Load(in1 + i) + Load(in0 + i);
      acc1 += Load(in1 + i + kLanes) + Load(in0 + i + kLanes);
      acc2 += Load(in1 + i + 2 * kLanes) + Load(in0 + i + 2 * kLanes);
      acc3 += Load(in1 + i + 3 * kLanes) + Load(in0 + i + 3 * kLanes);
    }
    for (; i + kLanes <= frames; i += kLanes)
      acc0 += Load(in1 + i) + Load(in0 + i);
    double tail = 0;
    for (; i < frames; ++i)
      tail += in1[i] + in0[i];
    return TotalFinite((acc0 + acc1) + (acc2 + acc3), tail);
  }

  // False when v[i] is not finite for some i < frames (and, rarely, for finite values that add up
  // past the double range).
  static bool Samples(const double* v, int frames)
  {
    V acc0 = {}, acc1 = {}, acc2 = {}, acc3 = {};
    int i = 0;
    for (; i + 4 * kLanes <= frames; i += 4 * kLanes)
    {
      acc0 += Load(v + i);
      acc1 += Load(v + i + kLanes);
      acc2 += Load(v + i + 2 * kLanes);
      acc3 += Load(v + i + 3 * kLanes);
    }
    for (; i + kLanes <= frames; i += kLanes)
      acc0 += Load(v + i);
    double tail = 0;
    for (; i < frames; ++i)
      tail += v[i];
    return TotalFinite((acc0 + acc1) + (acc2 + acc3), tail);
  }
};

}  // namespace
