// The LV2 DSP binary's run() against the VST 2 processReplacing entry, in the same process and run:
// the descriptor that lv2_descriptor(0) hands a host (instantiate at 44100 Hz, the four control
// ports connected, activate, then one run() per host block with the audio ports connected to the
// block's buffers, as a host does every cycle), and the same effect (built without its editor, as
// the DSP binary links it) through its VST 2 AEffect, set up as bench_chain sets it up. Both:
// two channels, "Effect" and "Cabinet" on, the same minute of guitar-like input as bench_chain,
// the processor's best instruction-set level (what the shipped binaries pick).
//
// Benchmark names: LV2/run/<block> and VST2/processReplacing/<block>; ./bench.sh prints them side
// by side (bench/lv2/table.py).

#include <benchmark/benchmark.h>

#include <lv2/core/lv2.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "effect/PlugExample.h"
#include "lv2/IPlugLV2.h"
#include "vst/VstAbi.h"

extern "C" const LV2_Descriptor* lv2_descriptor(uint32_t index);

namespace {

constexpr int kRate = 44100;
constexpr int kMinute = 60 * kRate;
// The control values of bench_chain's host: Level, Attack, Effect, Cabinet.
constexpr float kControls[IPlugLV2::kNumControls] = {0.8f, 0.6f, 1.0f, 1.0f};

struct Input
{
  std::vector<float> ch0, ch1;
};

// bench_chain's minute: plucked notes with decaying harmonics, the same seed and formulas.
const Input& GuitarMinute()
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

// One host block per iteration, walking through the minute (and around again).
void BM_Lv2Run(benchmark::State& state)
{
  const int block = (int) state.range(0);
  const LV2_Descriptor* d = lv2_descriptor(0);
  LV2_Handle h = d ? d->instantiate(d, kRate, "", nullptr) : nullptr;
  if (!h)
  {
    state.SkipWithError("no LV2 instance");
    return;
  }
  float controls[IPlugLV2::kNumControls];
  for (int i = 0; i < IPlugLV2::kNumControls; ++i)
  {
    controls[i] = kControls[i];
    d->connect_port(h, IPlugLV2::kFirstControl + (uint32_t) i, &controls[i]);
  }
  const Input& in = GuitarMinute();
  std::vector<float> out0((size_t) block), out1((size_t) block);
  d->connect_port(h, IPlugLV2::kOutL, out0.data());
  d->connect_port(h, IPlugLV2::kOutR, out1.data());
  d->activate(h);
  int pos = 0;
  for (auto _ : state)
  {
    if (pos + block > kMinute)
      pos = 0;
    d->connect_port(h, IPlugLV2::kInL, const_cast<float*>(in.ch0.data()) + pos);
    d->connect_port(h, IPlugLV2::kInR, const_cast<float*>(in.ch1.data()) + pos);
    d->run(h, (uint32_t) block);
    benchmark::DoNotOptimize(out0.data());
    benchmark::ClobberMemory();
    pos += block;
  }
  d->deactivate(h);
  d->cleanup(h);
  state.counters["frames"] = block;
  state.SetItemsProcessed(state.iterations() * block);
}

void BM_Vst2ProcessReplacing(benchmark::State& state)
{
  const int block = (int) state.range(0);
  auto plug = std::make_unique<PlugExample>(nullptr);
  AEffect* e = plug->GetAEffect();
  e->dispatcher(e, effOpen, 0, 0, nullptr, 0.0f);
  e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, (float) kRate);
  e->dispatcher(e, effSetBlockSize, 0, block, nullptr, 0.0f);
  for (int i = 0; i < IPlugLV2::kNumControls; ++i)
    e->setParameter(e, i, kControls[i]);
  e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
  const Input& in = GuitarMinute();
  std::vector<float> out0((size_t) block), out1((size_t) block);
  float* outs[2] = {out0.data(), out1.data()};
  int pos = 0;
  for (auto _ : state)
  {
    if (pos + block > kMinute)
      pos = 0;
    float* ins[2] = {const_cast<float*>(in.ch0.data()) + pos, const_cast<float*>(in.ch1.data()) + pos};
    e->processReplacing(e, ins, outs, block);
    benchmark::DoNotOptimize(out0.data());
    benchmark::ClobberMemory();
    pos += block;
  }
  e->dispatcher(e, effMainsChanged, 0, 0, nullptr, 0.0f);
  state.counters["frames"] = block;
  state.SetItemsProcessed(state.iterations() * block);
}

BENCHMARK(BM_Lv2Run)->Name("LV2/run")->Arg(64)->Arg(512);
BENCHMARK(BM_Vst2ProcessReplacing)->Name("VST2/processReplacing")->Arg(64)->Arg(512);

}  // namespace

BENCHMARK_MAIN();
