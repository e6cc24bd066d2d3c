// What bad input gets from the LV2 plug-in: control values NaN, infinite or out of range, runs of 0
// frames, unconnected (null) ports, non-finite input samples, blocks far longer than the effect's
// block size, sample rates the design cannot run at, and descriptor indices past the one plug-in.
// Each row runs on fresh instances; outputs must stay finite and inside their buffers.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <lv2/core/lv2.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/lv2/Lv2Support.h"

using namespace lv2test;

namespace
{

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Renders `frames` of the test signal in blocks of 256 through both an LV2 instance and a VST 2
// instance; before block `at`, `value` goes into control `param` of the LV2 instance and through
// setParameter into the VST 2 one, which has VST 2's rules for it. True when both renders agree.
::testing::AssertionResult SameAsVst2SetParameter(int param, float value)
{
  const double rate = 44100.0;
  const int frames = 4096;
  const auto input = TestSignal(frames, rate);
  Script script;
  script.sampleRate = rate;
  script.blocks = {256};
  script.changes = {{0, (vst3::ParamID) param, 0.25}, {1024, (vst3::ParamID) param, (double) value}};
  Instance lv2(lv2host::SharedWorld(), rate);
  if (!lv2.Ok()) return ::testing::AssertionFailure() << "no instance";
  lv2.Activate();
  auto v2 = StartedVst2(rate);
  std::vector<std::vector<double>> a, b;
  if (!RenderLv2(lv2, script, input, a)) return ::testing::AssertionFailure() << "a run wrote outside its buffers";
  vst3test::RenderVst2<float>(*v2, script, input, b);
  for (const auto& channel : a)
    for (double v : channel)
      if (!std::isfinite(v)) return ::testing::AssertionFailure() << "non-finite output";
  return SameRender(a, b);
}

}  // namespace

// Every control value is taken as VST 2 setParameter takes it: NaN leaves the parameter as it was,
// the rest is limited to 0..1. Each is checked against what the VST 2 module does with it, and
// against the value it must come to.
TEST_F(Lv2Test, ControlValuesOutsideTheRange)
{
  const struct
  {
    float value;
    float same;  // the value in range that must sound the same (NaN: the value before, 0.25)
  } rows[] = {
    {kNaN, 0.25f}, {-kNaN, 0.25f}, {kInf, 1.0f}, {-kInf, 0.0f}, {7.5f, 1.0f}, {-3.0f, 0.0f},
    {FLT_MAX, 1.0f}, {-FLT_MIN, 0.0f}, {1.0000001f, 1.0f},
  };
  for (int param = 0; param < lv2host::kNumControls; ++param)
    for (const auto& row : rows)
    {
      SCOPED_TRACE("parameter " + std::to_string(param) + ", value " + ::testing::PrintToString(row.value));
      EXPECT_TRUE(SameAsVst2SetParameter(param, row.value));
      // And the same as the plain value it stands for, through LV2 alone.
      const double rate = 44100.0;
      const auto input = TestSignal(2048, rate);
      Script script;
      script.blocks = {512};
      std::vector<std::vector<double>> bad, good;
      for (int pass = 0; pass < 2; ++pass)
      {
        Instance lv2(lv2host::SharedWorld(), rate);
        ASSERT_TRUE(lv2.Ok());
        lv2.Activate();
        script.changes = {{0, (vst3::ParamID) param, 0.25}, {512, (vst3::ParamID) param, pass ? row.same : row.value}};
        ASSERT_TRUE(RenderLv2(lv2, script, input, pass ? good : bad));
      }
      EXPECT_TRUE(SameRender(bad, good));
    }
}

// A run of 0 frames writes nothing, but takes the control values: the next run sounds with them.
TEST_F(Lv2Test, ZeroFramesWritesNothingAndTakesControls)
{
  Channels<float> in(2, 512, 0.3f), out(2, 512, -5.0f);
  Instance lv2(SharedWorld(), 48000.0);
  ASSERT_TRUE(lv2.Ok());
  lv2.ConnectAudio(in[0], in[1], out[0], out[1]);
  lv2.Activate();
  lv2.Control(lv2host::kAttack) = 1.0f;
  lv2.Control(lv2host::kCabinet) = 0.0f;
  lv2.Run(0);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < 512; ++i) ASSERT_EQ(out[c][i], -5.0f) << "a run of 0 frames wrote frame " << i;
  EXPECT_TRUE(out.GuardsIntact());

  // The controls changed back before the next run would be taken there; setting them to the values
  // taken at the 0-frame run again must change nothing: the run sounds as VST 2 with them.
  auto v2 = StartedVst2(48000.0);
  v2->Set(1, 1.0f);
  v2->Set(3, 0.0f);
  Channels<float> out2(2, 512);
  float* ins[2] = {in[0], in[1]};
  float* outs[2] = {out2[0], out2[1]};
  lv2.Run(512);
  v2->effect->processReplacing(v2->effect, ins, outs, 512);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < 512; ++i) ASSERT_EQ(out[c][i], out2[c][i]) << "channel " << c << ", frame " << i;
}

// Unconnected ports: an audio input reads silence, an audio output is written nowhere (the other
// output still gets its samples), a control keeps the value it last gave. Never a crash.
TEST_F(Lv2Test, UnconnectedPorts)
{
  const int n = 5000;  // longer than the block size: the sliced path too
  Channels<float> in(2, n, 0.2f), silence(2, n, 0.0f);
  for (int i = 0; i < n; ++i) in[1][i] = 0.1f * (float) std::sin(i * 0.01);

  // Reference: both inputs connected, the missing one as an array of zeros.
  auto render = [&](bool nullInL, bool nullInR, bool nullOutL, bool nullOutR, Channels<float>& out) {
    Instance lv2(SharedWorld(), 44100.0);
    ASSERT_TRUE(lv2.Ok());
    lv2.ConnectAudio(nullInL ? nullptr : in[0], nullInR ? nullptr : in[1], nullOutL ? nullptr : out[0],
                     nullOutR ? nullptr : out[1]);
    lv2.Activate();
    lv2.Run((uint32_t) n);
  };
  auto reference = [&](bool silentL, bool silentR, Channels<float>& out) {
    Instance lv2(SharedWorld(), 44100.0);
    ASSERT_TRUE(lv2.Ok());
    lv2.ConnectAudio(silentL ? silence[0] : in[0], silentR ? silence[1] : in[1], out[0], out[1]);
    lv2.Activate();
    lv2.Run((uint32_t) n);
  };
  const struct
  {
    const char* name;
    bool inL, inR, outL, outR;  // true: that port is null
  } rows[] = {
    {"in_l null", true, false, false, false},   {"in_r null", false, true, false, false},
    {"both inputs null", true, true, false, false}, {"out_l null", false, false, true, false},
    {"out_r null", false, false, false, true},  {"every audio port null", true, true, true, true},
  };
  for (const auto& row : rows)
  {
    SCOPED_TRACE(row.name);
    Channels<float> got(2, n, -9.0f), want(2, n, -9.0f);
    render(row.inL, row.inR, row.outL, row.outR, got);
    reference(row.inL, row.inR, want);
    EXPECT_TRUE(got.GuardsIntact());
    for (int c = 0; c < 2; ++c)
    {
      const bool written = c == 0 ? !row.outL : !row.outR;
      for (int i = 0; i < n; ++i)
      {
        if (written)
          ASSERT_EQ(got[c][i], want[c][i]) << "channel " << c << ", frame " << i;
        else
          ASSERT_EQ(got[c][i], -9.0f) << "the null output's place was written, channel " << c << ", frame " << i;
      }
    }
  }

  // Controls: never connected (the defaults hold) and disconnected after a run (the value stays).
  Channels<float> a(2, 2048), b(2, 2048);
  {
    Instance lv2(SharedWorld(), 44100.0);
    ASSERT_TRUE(lv2.Ok());
    for (uint32_t p = lv2host::kLevel; p < lv2host::kNumPorts; ++p) lv2.Connect(p, nullptr);
    lv2.ConnectAudio(in[0], in[1], a[0], a[1]);
    lv2.Activate();
    lv2.Run(2048);
  }
  {
    Instance lv2(SharedWorld(), 44100.0);  // its controls hold the defaults
    ASSERT_TRUE(lv2.Ok());
    lv2.ConnectAudio(in[0], in[1], b[0], b[1]);
    lv2.Activate();
    lv2.Run(2048);
  }
  for (int i = 0; i < 2048; ++i) ASSERT_EQ(a[0][i], b[0][i]) << "no control connected: frame " << i;
  {
    Instance lv2(SharedWorld(), 44100.0);
    ASSERT_TRUE(lv2.Ok());
    lv2.ConnectAudio(in[0], in[1], a[0], a[1]);
    lv2.Activate();
    lv2.Control(lv2host::kLevel) = 0.75f;
    lv2.Run(16);
    lv2.Connect(lv2host::kLevel, nullptr);
    lv2.Run(2048);
  }
  {
    Instance lv2(SharedWorld(), 44100.0);
    ASSERT_TRUE(lv2.Ok());
    lv2.ConnectAudio(in[0], in[1], b[0], b[1]);
    lv2.Activate();
    lv2.Control(lv2host::kLevel) = 0.75f;
    lv2.Run(16);
    lv2.Run(2048);
  }
  for (int i = 0; i < 2048; ++i) ASSERT_EQ(a[0][i], b[0][i]) << "Level disconnected: frame " << i;
  // A port index past the list is ignored.
  {
    Instance lv2(SharedWorld(), 44100.0);
    ASSERT_TRUE(lv2.Ok());
    float junk = 1.0f;
    lv2.Connect(lv2host::kNumPorts, &junk);
    lv2.Connect(0xFFFFFFFFu, &junk);
    lv2.ConnectAudio(in[0], in[1], a[0], a[1]);
    lv2.Activate();
    lv2.Run(64);
    EXPECT_EQ(junk, 1.0f);
  }
}

// NaN and infinities in the input, in every effect mode: finite output, the same samples as the
// VST 2 module's float entry gives for the same input.
TEST_F(Lv2Test, NonFiniteInput)
{
  const int n = 3000;
  for (float effect : {1.0f, 0.0f})
    for (float bad : {kNaN, kInf, -kInf, FLT_MAX})
    {
      SCOPED_TRACE("effect " + ::testing::PrintToString(effect) + ", input " + ::testing::PrintToString(bad));
      Channels<float> in(2, n, 0.25f), out(2, n), ref(2, n);
      for (int i = 0; i < n; ++i) in[1][i] = -0.125f;
      for (int i : {0, 1, 17, 600, 601, 2999}) in[i % 2][i] = bad;
      Instance lv2(SharedWorld(), 48000.0);
      ASSERT_TRUE(lv2.Ok());
      lv2.Control(lv2host::kEffect) = effect;
      lv2.Activate();
      auto v2 = StartedVst2(48000.0);
      v2->Set(2, effect);
      const int blocks[][2] = {{0, 1000}, {1000, 1}, {1001, 1999}};
      for (const auto& b : blocks)
      {
        lv2.ConnectAudio(in[0] + b[0], in[1] + b[0], out[0] + b[0], out[1] + b[0]);
        lv2.Run((uint32_t) b[1]);
        float* ins[2] = {in[0] + b[0], in[1] + b[0]};
        float* outs[2] = {ref[0] + b[0], ref[1] + b[0]};
        v2->effect->processReplacing(v2->effect, ins, outs, b[1]);
      }
      EXPECT_TRUE(out.AllFinite());
      EXPECT_TRUE(out.GuardsIntact());
      // A silenced position's input is only the effect's noise (about 1e-20), which each module
      // draws from a seed of its own, advanced by every reset that module ever did: there the two
      // may differ by that much. Everywhere else they agree to the bit.
      for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
        {
          if (!std::isfinite(in[0][i] + in[1][i]))
            ASSERT_LT(std::fabs(out[c][i] - ref[c][i]), 1e-15f) << "channel " << c << ", frame " << i;
          else
          {
            ASSERT_EQ(out[c][i], ref[c][i]) << "channel " << c << ", frame " << i;
          }
        }
    }
}

// instantiate returns no instance for a rate the design cannot run at (not finite, 0, negative),
// and an instance with finite output for every other rate, however absurd.
TEST_F(Lv2Test, SampleRatesAtInstantiate)
{
  for (double rate : {0.0, -0.0, -1.0, -44100.0, std::nan(""), HUGE_VAL, -HUGE_VAL})
  {
    Instance lv2(SharedWorld(), rate);
    EXPECT_FALSE(lv2.Ok()) << "rate " << rate;
  }
  Channels<float> in(2, 4096), out(2, 4096);
  for (int i = 0; i < 4096; ++i)
  {
    in[0][i] = 0.5f * (float) std::sin(i * 0.05);
    in[1][i] = i % 700 ? 0.0f : 1e-30f;
  }
  for (double rate : {4.9e-324, 1e-300, 1e-3, 1.0, 3.0, 100.0, 8000.0, 1e6, 1e9, 1e12, 1e30, 1e300, DBL_MAX})
  {
    SCOPED_TRACE("rate " + ::testing::PrintToString(rate));
    Instance lv2(SharedWorld(), rate);
    ASSERT_TRUE(lv2.Ok());
    lv2.ConnectAudio(in[0], in[1], out[0], out[1]);
    lv2.Control(lv2host::kAttack) = 1.0f;
    lv2.Control(lv2host::kLevel) = 1.0f;
    lv2.Activate();
    for (int block = 0; block < 20; ++block)
    {
      lv2.Control(lv2host::kCabinet) = (float) (block % 2);
      lv2.Run(4096);
      ASSERT_TRUE(out.AllFinite()) << "block " << block;
    }
    EXPECT_TRUE(out.GuardsIntact());
  }
}

// One long run (far past the block size of the effect's buffers) writes every frame, nothing past
// them, and sounds as the VST 2 module given the same long block.
TEST_F(Lv2Test, LongRuns)
{
  for (int n : {4097, 65536, 300001})
  {
    SCOPED_TRACE(n);
    const auto signal = TestSignal(n, 44100.0);
    Channels<float> in(2, n), out(2, n, -9.0f), ref(2, n);
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < n; ++i) in[c][i] = (float) signal[(size_t) c][(size_t) i];
    Instance lv2(SharedWorld(), 44100.0);
    ASSERT_TRUE(lv2.Ok());
    lv2.ConnectAudio(in[0], in[1], out[0], out[1]);
    lv2.Activate();
    lv2.Run((uint32_t) n);
    auto v2 = StartedVst2(44100.0);
    v2->effect->processReplacing(v2->effect, in.Pointers(), ref.Pointers(), n);
    EXPECT_TRUE(out.GuardsIntact());
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < n; ++i) ASSERT_EQ(out[c][i], ref[c][i]) << "channel " << c << ", frame " << i;
  }
}

// The binary as a host opens it: lv2_descriptor gives the one plug-in at index 0 and nothing past
// it; the instance offers no extension data (no state: the ports hold it all).
TEST_F(Lv2Test, DescriptorIndicesAndExtensionData)
{
  vst3host::Library lib;
  ASSERT_TRUE(lib.Open(lv2host::BundlePath() + "Torvo-Mell.so")) << lib.Error();
  auto entry = reinterpret_cast<const LV2_Descriptor* (*)(uint32_t)>(lib.Symbol("lv2_descriptor"));
  ASSERT_NE(entry, nullptr);
  const LV2_Descriptor* d = entry(0);
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->URI, "urn:torvo-mell:fuzz");
  for (uint32_t index : {1u, 2u, 1000u, 0xFFFFFFFFu}) EXPECT_EQ(entry(index), nullptr) << index;
  for (const char* uri : {"http://lv2plug.in/ns/ext/state#interface", "http://lv2plug.in/ns/ext/options#interface",
                          "http://lv2plug.in/ns/ext/worker#interface", ""})
    EXPECT_EQ(d->extension_data(uri), nullptr) << uri;
  // No feature list at all, a bundle path of nothing.
  LV2_Handle h = d->instantiate(d, 48000.0, nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  d->run(h, 0);  // not activated: still no crash
  d->activate(h);
  d->activate(h);  // twice
  d->deactivate(h);
  d->deactivate(h);
  d->cleanup(h);
  // cleanup while active.
  h = d->instantiate(d, 48000.0, "", nullptr);
  ASSERT_NE(h, nullptr);
  d->activate(h);
  d->cleanup(h);
}
