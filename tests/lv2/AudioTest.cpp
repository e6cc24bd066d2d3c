// The sound of the LV2 plug-in against the VST 2 module of the same tree, bit for bit: 32-bit
// blocks of 1, 64, 1000, 4096 frames and longer than the effect's block size, irregular blocks,
// control changes between blocks, three rates; in place; deactivation and activation; and no
// allocation in run().

#include <gtest/gtest.h>
#include <lv2/core/lv2.h>
#include <stdlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/lv2/Lv2Support.h"
#include "tests/support/AllocationCounter.h"

using namespace lv2test;

namespace
{

constexpr vst3::ParamID kLevel = 0, kAttack = 1, kEffect = 2, kCabinet = 3;

// Changes over the signal: every parameter, the switches both ways, values a host would send.
const std::vector<TimedValue> kChanges = {
  {0.1, kLevel, 0.25f},  {0.2, kAttack, 1.0f},    {0.2, kCabinet, 0.0f}, {0.35, kEffect, 0.0f},
  {0.45, kEffect, 1.0f}, {0.45, kLevel, 0.875f},  {0.6, kAttack, 0.0625f}, {0.6, kCabinet, 1.0f},
  {0.8, kAttack, 0.3f},  {0.9, kLevel, 0.6f},
};

struct Layout
{
  const char* name;
  std::vector<int> blocks;
};

const Layout kLayouts[] = {
  {"blocks of 1", {1}},
  {"blocks of 64", {64}},
  {"blocks of 1000", {1000}},
  {"blocks of 4096", {4096}},
  {"blocks of 5000 (longer than the block size)", {5000}},
  {"blocks of 10000, 1, 4097, 64, 3", {10000, 1, 4097, 64, 3}},
};

}  // namespace

TEST_F(Lv2Test, SoundEqualsVst2AtEveryBlockSizeWithChangesBetweenBlocks)
{
  const int frames = 24000;
  for (double rate : {44100.0, 48000.0, 96000.0})
    for (const Layout& layout : kLayouts)
    {
      SCOPED_TRACE(std::to_string((int) rate) + " Hz, " + layout.name);
      const auto input = TestSignal(frames, rate);
      Script script;
      script.sampleRate = rate;
      script.maxBlock = kLv2BlockSize;
      script.blocks = layout.blocks;
      script.changes = ChangesAtBlockStarts(script, frames, kChanges);
      ASSERT_EQ(script.changes.size(), kChanges.size());

      Instance lv2(SharedWorld(), rate);
      ASSERT_TRUE(lv2.Ok());
      lv2.Activate();
      auto v2 = StartedVst2(rate);
      ASSERT_NE(v2->effect, nullptr);

      std::vector<std::vector<double>> outLv2, outVst2;
      ASSERT_TRUE(RenderLv2(lv2, script, input, outLv2)) << "a run wrote outside its buffers";
      vst3test::RenderVst2<float>(*v2, script, input, outVst2);
      EXPECT_TRUE(SameRender(outLv2, outVst2));
    }
}

// The host may hand the same buffers as input and output (LV2 allows it unless a plug-in says
// otherwise): the samples are those of separate buffers.
TEST_F(Lv2Test, InPlaceEqualsSeparateBuffers)
{
  const int frames = 12000;
  for (const Layout& layout : kLayouts)
  {
    SCOPED_TRACE(layout.name);
    const auto input = TestSignal(frames, 48000.0);
    Script script;
    script.sampleRate = 48000.0;
    script.blocks = layout.blocks;
    script.changes = ChangesAtBlockStarts(script, frames, kChanges);
    std::vector<std::vector<double>> separate, inPlace;
    {
      Instance lv2(SharedWorld(), 48000.0);
      ASSERT_TRUE(lv2.Ok());
      lv2.Activate();
      ASSERT_TRUE(RenderLv2(lv2, script, input, separate));
    }
    {
      Instance lv2(SharedWorld(), 48000.0);
      ASSERT_TRUE(lv2.Ok());
      lv2.Activate();
      ASSERT_TRUE(RenderLv2(lv2, script, input, inPlace, true));
    }
    EXPECT_TRUE(SameRender(inPlace, separate));
  }
}

// deactivate and activate are VST 2's effMainsChanged 0 and 1 (the effect resets on the first): a
// pause in the middle of a render sounds as it does in the VST 2 module, before and after.
TEST_F(Lv2Test, DeactivateActivateEqualsVst2MainsOffOn)
{
  const double rate = 44100.0;
  const int frames = 9000;
  const auto input = TestSignal(frames, rate);
  Script first, second;
  first.sampleRate = second.sampleRate = rate;
  first.blocks = {512};
  second.blocks = {300};
  second.changes = {{0, kAttack, 0.75}, {0, kCabinet, 0.0}};

  Instance lv2(SharedWorld(), rate);
  ASSERT_TRUE(lv2.Ok());
  lv2.Activate();
  auto v2 = StartedVst2(rate);
  std::vector<std::vector<double>> a3, a2, b3, b2;
  ASSERT_TRUE(RenderLv2(lv2, first, input, a3));
  vst3test::RenderVst2<float>(*v2, first, input, a2);
  EXPECT_TRUE(SameRender(a3, a2));

  lv2.Deactivate();
  v2->Dispatch(effMainsChanged, 0, 0);
  lv2.Activate();
  v2->Dispatch(effMainsChanged, 0, 1);
  ASSERT_TRUE(RenderLv2(lv2, second, input, b3));
  vst3test::RenderVst2<float>(*v2, second, input, b2);
  EXPECT_TRUE(SameRender(b3, b2));
}

// run() allocates nothing, whatever the block length, control changes and unconnected ports. The
// counter sees the module's allocations: making an instance counts some.
TEST_F(Lv2Test, RunAllocatesNothing)
{
  std::vector<float> in(20000, 0.25f), out(20000);
  std::unique_ptr<Instance> lv2;
  {
    AllocationCounter counter;
    lv2 = std::make_unique<Instance>(SharedWorld(), 48000.0);
    EXPECT_GT(counter.Count(), 0) << "the counter does not see the plug-in's allocations";
  }
  ASSERT_TRUE(lv2->Ok());
  lv2->ConnectAudio(in.data(), in.data(), out.data(), out.data());
  lv2->Activate();
  AllocationCounter counter;
  const uint32_t lengths[] = {0, 1, 64, 4096, 4097, 20000};
  for (uint32_t n : lengths)
  {
    lv2->Control(lv2host::kAttack) = (float) n / 20000.0f;
    lv2->Control(lv2host::kEffect) = n % 2 ? 0.0f : 1.0f;
    lv2->Run(n);
  }
  lv2->Connect(lv2host::kInR, nullptr);
  lv2->Connect(lv2host::kOutL, nullptr);
  lv2->Run(10000);
  EXPECT_EQ(counter.Count(), 0);
}

// Silence in, the effect's input noise out: the samples then depend on nothing but the noise table,
// which each reset refills from the module's own seed. Fresh copies of both modules (their seeds
// untouched) must draw the same tables: instantiate takes the steps a VST 2 host takes with a new
// effect (open, rate, block size, each with its reset), and deactivate / activate are mains off / on.
TEST_F(Lv2Test, FreshModulesDrawTheSameNoiseAsVst2)
{
  char pattern[] = "/tmp/torvo-lv2-noise-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  struct RemoveAtEnd
  {
    std::string dir;
    ~RemoveAtEnd() { std::system(("rm -rf '" + dir + "'").c_str()); }
  } removeAtEnd{dir};
  const std::string lv2Copy = dir + "/lv2.so", vst2Copy = dir + "/vst2.so";
  ASSERT_EQ(std::system(("cp '" + lv2host::BundlePath() + "Torvo-Mell.so' '" + lv2Copy + "' && cp '" +
                         vst3host::Vst2ModulePath() + "' '" + vst2Copy + "'")
                            .c_str()),
            0);
  {
    vst3host::Library lib;
    ASSERT_TRUE(lib.Open(lv2Copy)) << lib.Error();
    auto entry = reinterpret_cast<const LV2_Descriptor* (*)(uint32_t)>(lib.Symbol("lv2_descriptor"));
    ASSERT_NE(entry, nullptr);
    const LV2_Descriptor* d = entry(0);
    vst3host::Vst2Module module;
    ASSERT_TRUE(module.Load(vst2Copy)) << module.Error();

    const int n = 700;
    Channels<float> in(2, n, 0.0f), out(2, n), ref(2, n);
    float controls[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    LV2_Handle h = d->instantiate(d, 44100.0, "", nullptr);
    ASSERT_NE(h, nullptr);
    d->connect_port(h, 0, in[0]);
    d->connect_port(h, 1, in[1]);
    d->connect_port(h, 2, out[0]);
    d->connect_port(h, 3, out[1]);
    for (uint32_t i = 0; i < 4; ++i) d->connect_port(h, 4 + i, &controls[i]);
    d->activate(h);
    {
      Vst2Instance v2(module);
      v2.Start(44100.0f, kLv2BlockSize);
      for (int i = 0; i < 4; ++i) v2.Set(i, controls[i]);
      for (int pass = 0; pass < 4; ++pass)
      {
        SCOPED_TRACE("pass " + std::to_string(pass));
        if (pass == 2)
        {
          d->deactivate(h);
          d->activate(h);
          v2.Dispatch(effMainsChanged, 0, 0);
          v2.Dispatch(effMainsChanged, 0, 1);
        }
        d->run(h, (uint32_t) n);
        v2.effect->processReplacing(v2.effect, in.Pointers(), ref.Pointers(), n);
        int nonzero = 0;
        for (int i = 0; i < n; ++i)
        {
          ASSERT_EQ(out[0][i], ref[0][i]) << "frame " << i;
          nonzero += out[0][i] != 0.0f;
        }
        EXPECT_GT(nonzero, n / 2) << "the noise does not reach the output";
      }
    }
    d->deactivate(h);
    d->cleanup(h);
  }
}
