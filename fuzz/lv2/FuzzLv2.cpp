// libFuzzer target: the LV2 plug-in as hosts drive it through its descriptor: instantiate at a
// fuzzed sample rate (absurd ones among them), then a sequence of port connections (audio ports to
// guarded buffers, shared for in-place processing, or null; control ports to values of any bits, or
// null), activations and deactivations in any order, and runs of any length up to twice the
// effect's block size and beyond, with input samples that may be NaN, infinite or up to 1e30.
//
// Stops the run when instantiate answers a finite positive rate with no instance or a rate the
// design cannot run at with one, a run writes a non-finite sample, or anything is written outside
// the host's buffers or to a port the plug-in reads.

#include <fuzzer/FuzzedDataProvider.h>
#include <lv2/core/lv2.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace
{

[[noreturn]] void Fail(const char* what)
{
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

void Require(bool ok, const char* what)
{
  if (!ok) Fail(what);
}

constexpr int kFrames = 10000;  // each buffer's frames: more than twice the effect's block size
constexpr int kMargin = 16;
constexpr float kGuard = -7777.25f;

// Four audio buffers with guard samples on both sides.
struct Buffers
{
  std::vector<float> store[4];
  Buffers()
  {
    for (auto& s : store) s.assign(kFrames + 2 * kMargin, kGuard);
  }
  float* At(int b) { return store[b].data() + kMargin; }
  bool GuardsIntact() const
  {
    for (const auto& s : store)
      for (int i = 0; i < kMargin; ++i)
        if (std::memcmp(&s[(size_t) i], &kGuard, sizeof kGuard) != 0 ||
            std::memcmp(&s[(size_t) (kMargin + kFrames + i)], &kGuard, sizeof kGuard) != 0)
          return false;
    return true;
  }
};

double FuzzedRate(FuzzedDataProvider& fdp)
{
  static const double kRates[] = {44100.0, 48000.0, 96000.0, 192000.0, 8000.0, 1.0, 3.0, 1e9, 1e300,
                                  0.0, -1.0, 4.9e-324, std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::max()};
  if (fdp.ConsumeBool()) return kRates[fdp.ConsumeIntegralInRange<size_t>(0, sizeof kRates / sizeof kRates[0] - 1)];
  return fdp.ConsumeFloatingPoint<double>();
}

float FuzzedValue(FuzzedDataProvider& fdp)
{
  switch (fdp.ConsumeIntegralInRange<int>(0, 3))
  {
    case 0:
      return fdp.ConsumeFloatingPointInRange<float>(-0.5f, 1.5f);
    case 1:
    {
      const uint32_t bits = fdp.ConsumeIntegral<uint32_t>();
      float v;
      std::memcpy(&v, &bits, sizeof v);
      return v;
    }
    case 2:
      return fdp.ConsumeBool() ? 0.0f : 1.0f;
    default:
      return fdp.ConsumeFloatingPoint<float>();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > 4096) return 0;
  FuzzedDataProvider fdp(data, size);
  const LV2_Descriptor* d = lv2_descriptor(0);
  Require(d != nullptr && lv2_descriptor(1) == nullptr, "descriptor list");

  const double rate = FuzzedRate(fdp);
  LV2_Handle h = d->instantiate(d, rate, "", nullptr);
  const bool runnable = std::isfinite(rate) && rate > 0.0;
  Require((h != nullptr) == runnable, runnable ? "no instance at a positive finite rate" : "an instance at a rate it cannot run at");
  if (!h) return 0;

  Buffers buffers;
  float controls[4] = {0.5f, 0.5f, 1.0f, 1.0f};
  float controlCopy[4];
  bool outputConnected[2] = {false, false};
  float* outputs[2] = {nullptr, nullptr};
  int steps = 0;
  while (fdp.remaining_bytes() > 0 && steps++ < 48)
  {
    switch (fdp.ConsumeIntegralInRange<int>(0, 6))
    {
      case 0:  // an audio port: one of the buffers (inputs and outputs may share one), or null
      {
        const uint32_t port = fdp.ConsumeIntegralInRange<uint32_t>(0, 3);
        float* where = fdp.ConsumeIntegralInRange<int>(0, 4) == 0 ? nullptr : buffers.At(fdp.ConsumeIntegralInRange<int>(0, 3));
        d->connect_port(h, port, where);
        if (port >= 2)
        {
          outputConnected[port - 2] = where != nullptr;
          outputs[port - 2] = where;
        }
        break;
      }
      case 1:  // a control port: its value, or null
      {
        const uint32_t port = fdp.ConsumeIntegralInRange<uint32_t>(4, 7);
        controls[port - 4] = FuzzedValue(fdp);
        d->connect_port(h, port, fdp.ConsumeIntegralInRange<int>(0, 5) == 0 ? nullptr : &controls[port - 4]);
        break;
      }
      case 2:  // a port index past the list
        d->connect_port(h, fdp.ConsumeIntegralInRange<uint32_t>(8, 0xFFFFFFFFu), controls);
        break;
      case 3:
        d->activate(h);
        break;
      case 4:
        d->deactivate(h);
        break;
      case 5:  // input samples: a level, a tone, or values of any bits
      {
        float* b = buffers.At(fdp.ConsumeIntegralInRange<int>(0, 3));
        const int kind = fdp.ConsumeIntegralInRange<int>(0, 2);
        float v = FuzzedValue(fdp);
        // Finite samples stay within 1e30: from about 1e38 on, the VST 2 float entry (which this
        // adapter calls) can compute an output beyond the float range, which it writes as an
        // infinity. NaN and the infinities come through as they are.
        if (std::isfinite(v) && std::fabs(v) > 1e30f) v = std::copysign(1e30f, v);
        for (int i = 0; i < kFrames; ++i)
          b[i] = kind == 0 ? v : (kind == 1 ? v * (float) std::sin(i * 0.03) : (i % 97 == 0 ? v : 0.25f));
        break;
      }
      default:  // a run
      {
        uint32_t n;
        switch (fdp.ConsumeIntegralInRange<int>(0, 3))
        {
          case 0: n = 0; break;
          case 1: n = fdp.ConsumeIntegralInRange<uint32_t>(1, 64); break;
          default: n = fdp.ConsumeIntegralInRange<uint32_t>(0, kFrames); break;
        }
        std::memcpy(controlCopy, controls, sizeof controls);
        d->run(h, n);
        Require(std::memcmp(controlCopy, controls, sizeof controls) == 0, "run() wrote to a control port");
        Require(buffers.GuardsIntact(), "a run wrote outside the host's buffers");
        for (int o = 0; o < 2; ++o)
          if (outputConnected[o])
            for (uint32_t i = 0; i < n; ++i)
              Require(std::isfinite(outputs[o][i]), "a non-finite output sample");
        break;
      }
    }
  }
  d->cleanup(h);
  return 0;
}
