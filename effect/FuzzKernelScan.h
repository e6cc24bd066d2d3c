#pragma once
// The finiteness scans behind the effect's guard against non-finite samples: one pass over the
// sums of the two inputs before a block enters the chain, one over the output after it. Written
// with the compiler's generic vectors of eight doubles, so that each instruction-set level's file
// compiles the same loop at its own width (four SSE2 operations per step, two AVX2, one AVX-512).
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

typedef double ScanVector __attribute__((vector_size(64)));
constexpr int kScanLanes = 8;

inline bool ScanTotalFinite(const ScanVector& acc, double tail)
{
  double total = tail;
  for (int k = 0; k < kScanLanes; ++k)
    total += acc[k];
  return total - total == 0;  // NaN for infinities and NaN
}

// False when in1[i] + in0[i] is not finite for some i < frames (and, rarely, for finite sums that
// add up past the double range; see above).
inline bool ScanSumsFinite(const double* in0, const double* in1, int frames)
{
  ScanVector acc0 = {}, acc1 = {};
  int i = 0;
  for (; i + 2 * kScanLanes <= frames; i += 2 * kScanLanes)
  {
    ScanVector a0, b0, a1, b1;
    std::memcpy(&a0, in0 + i, sizeof a0);
    std::memcpy(&b0, in1 + i, sizeof b0);
    std::memcpy(&a1, in0 + i + kScanLanes, sizeof a1);
    std::memcpy(&b1, in1 + i + kScanLanes, sizeof b1);
    acc0 += b0 + a0;
    acc1 += b1 + a1;
  }
  double tail = 0;
  for (; i < frames; ++i)
    tail += in1[i] + in0[i];
  acc0 += acc1;
  return ScanTotalFinite(acc0, tail);
}

// False when v[i] is not finite for some i < frames (and, rarely, for finite values that add up
// past the double range).
inline bool ScanSamplesFinite(const double* v, int frames)
{
  ScanVector acc0 = {}, acc1 = {};
  int i = 0;
  for (; i + 2 * kScanLanes <= frames; i += 2 * kScanLanes)
  {
    ScanVector a0, a1;
    std::memcpy(&a0, v + i, sizeof a0);
    std::memcpy(&a1, v + i + kScanLanes, sizeof a1);
    acc0 += a0;
    acc1 += a1;
  }
  double tail = 0;
  for (; i < frames; ++i)
    tail += v[i];
  acc0 += acc1;
  return ScanTotalFinite(acc0, tail);
}

}  // namespace
