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

#include "bench/GuitarMinute.h"
#include "effect/PlugExample.h"
#include "lv2/IPlugLV2.h"
#include "vst/VstAbi.h"

extern "C" const LV2_Descriptor* lv2_descriptor(uint32_t index);

namespace {

// bench_chain's minute (bench/GuitarMinute.h).
using benchinput::GuitarMinute;
using benchinput::Input;
using benchinput::kMinute;
using benchinput::kRate;
// The control values of bench_chain's host: Level, Attack, Effect, Cabinet.
constexpr float kControls[IPlugLV2::kNumControls] = {0.8f, 0.6f, 1.0f, 1.0f};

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
