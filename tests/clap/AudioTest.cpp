// The sound of the CLAP module against the VST 2 module of the same tree, bit for bit: 32-bit and
// 64-bit blocks at several rates, blocks of changing size, in place, and sample-accurate automation
// (value events inside blocks against VST 2 blocks split at the same frames); non-finite input
// handled as the VST 2 entries handle it; reset clearing the effect's memory.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/clap/ClapSupport.h"

using namespace claphost;
using namespace claptest;

namespace
{

using AudioTest = ClapTest;

// Starts both formats for the script, applies the initial values (negative: left alone), renders
// and compares every output sample's bits and the values both hold at the end.
template <class T>
void ExpectSameSound(const Script& script, const double (&initial)[kNumParams], int frames, bool inPlace = false)
{
  const auto input = TestSignal(frames, script.sampleRate, 2);
  TestHost host;
  ClapInstance plugin;
  ASSERT_TRUE(plugin.Create(SharedClapModule(), host)) << plugin.Error();
  SetClap(plugin, initial);
  ASSERT_TRUE(plugin.Start(script.sampleRate, (uint32_t) script.maxBlock));

  vst3host::Vst2Instance v2(vst3host::SharedVst2Module());
  ASSERT_NE(v2.effect, nullptr);
  SetVst2(v2, initial);
  v2.Start((float) script.sampleRate, script.maxBlock);

  std::vector<std::vector<double>> outClap, out2;
  ASSERT_TRUE(RenderClap<T>(plugin, script, input, outClap, inPlace)) << "a process call failed or wrote outside";
  vst3test::RenderVst2<T>(v2, script, input, out2);
  for (size_t c = 0; c < 2; ++c)
  {
    const long at = FirstDifference(outClap[c], out2[c]);
    EXPECT_EQ(at, -1) << "channel " << c << " differs first at frame " << at << ": "
                      << (at >= 0 ? outClap[c][(size_t) at] : 0.0) << " instead of "
                      << (at >= 0 ? out2[c][(size_t) at] : 0.0);
  }
  double energy = 0;
  for (double v : outClap[0]) energy += v * v;
  EXPECT_GT(energy, 0.0);
  for (int i = 0; i < kNumParams; ++i) EXPECT_EQ(plugin.Value((clap::Id) i), (double) v2.Get(i)) << "parameter " << i;
}

// Values that a float holds exactly: VST 2 takes its values as floats, CLAP as doubles, so the
// two formats are given the same values only where the float is the double.
const std::vector<int> kIrregularBlocks = {512, 100, 1, 333, 64, 512, 17, 2, 250};
const double kUntouched[kNumParams] = {-1, -1, -1, -1};

struct SoundCase
{
  const char* name;
  double rate;
  int maxBlock;
  std::vector<int> blocks;
  double initial[kNumParams];
  bool inPlace;
};

const SoundCase kSoundCases[] = {
    {"44100, blocks of 512", 44100.0, 512, {512}, {-1, -1, -1, -1}, false},
    {"48000, irregular blocks", 48000.0, 512, kIrregularBlocks, {0.8125, 0.3125, -1, 0.0}, false},
    {"96000, blocks of 64, cabinet off", 96000.0, 64, {64}, {0.25, 0.875, 1.0, 0.0}, false},
    {"44100, effect off", 44100.0, 256, {256, 7}, {-1, -1, 0.0, -1}, false},
    {"44100, in place", 44100.0, 512, kIrregularBlocks, {0.625, 0.125, -1, -1}, true},
};

TEST_F(AudioTest, SameSoundAsVst2In32And64Bits)
{
  for (const SoundCase& c : kSoundCases)
  {
    Script script;
    script.sampleRate = c.rate;
    script.maxBlock = c.maxBlock;
    script.blocks = c.blocks;
    {
      SCOPED_TRACE(std::string(c.name) + ", 32-bit");
      ExpectSameSound<float>(script, c.initial, 20000, c.inPlace);
    }
    {
      SCOPED_TRACE(std::string(c.name) + ", 64-bit");
      ExpectSameSound<double>(script, c.initial, 20000, c.inPlace);
    }
  }
}

TEST_F(AudioTest, ValueEventsTakeEffectAtTheirFrames)
{
  Script script;
  script.sampleRate = 44100.0;
  script.maxBlock = 512;
  script.blocks = kIrregularBlocks;
  // Points inside blocks, at block starts, several at one frame (applied in list order), and every
  // parameter, the stepped ones included.
  script.changes = {
      {100, kLevel, 0.25},   {100, kAttack, 0.875}, {513, kLevel, 0.75},  {612, kCabinet, 0.0},
      {700, kAttack, 0.125}, {700, kAttack, 0.5},   {1000, kEffect, 0.0}, {1001, kEffect, 1.0},
      {1500, kLevel, 1.0},   {2025, kCabinet, 1.0}, {3000, kLevel, 0.0},  {3001, kLevel, 0.625},
      {4321, kAttack, 1.0},  {6000, kEffect, 0.0},  {6001, kLevel, 0.3125},  {7777, kEffect, 1.0},
  };
  {
    SCOPED_TRACE("32-bit");
    ExpectSameSound<float>(script, kUntouched, 9000);
  }
  {
    SCOPED_TRACE("64-bit");
    ExpectSameSound<double>(script, kUntouched, 9000);
  }
  // One frame per block.
  script.blocks = {1};
  script.maxBlock = 1;
  SCOPED_TRACE("blocks of one frame");
  ExpectSameSound<float>(script, kUntouched, 2000);
}

TEST_F(AudioTest, NonFiniteInputIsHandledAsVst2HandlesIt)
{
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const int n = 256;
  TestHost host;
  ClapInstance plugin;
  ASSERT_TRUE(plugin.Create(SharedClapModule(), host));
  ASSERT_TRUE(plugin.Start(44100.0, n));
  vst3host::Vst2Instance v2(vst3host::SharedVst2Module());
  v2.Start(44100.0f, n);
  const auto signal = TestSignal(n * 4, 44100.0, 2);
  for (int block = 0; block < 4; ++block)
  {
    SCOPED_TRACE("block " + std::to_string(block));
    Ports<float> ports(n);
    Channels<float> in2(2, n), out2(2, n);
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < n; ++i)
      {
        float s = (float) signal[(size_t) c][(size_t) (block * n + i)];
        if (block == 1 && i % 37 == 5) s = nan;
        if (block == 1 && i % 41 == 3) s = c ? -inf : inf;
        if (block == 2 && i == 0) s = 3e38f;
        ports.in[c][i] = in2[c][i] = s;
      }
    EventList events;
    const clap::Process p = ports.Make((uint32_t) n, events.Get(), nullptr);
    ASSERT_EQ(plugin.plugin->process(plugin.plugin, &p), clap::kProcessContinue);
    v2.effect->processReplacing(v2.effect, in2.Pointers(), out2.Pointers(), n);
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < n; ++i)
        ASSERT_EQ(std::memcmp(&ports.out[c][i], &out2[c][i], sizeof(float)), 0)
            << "channel " << c << " frame " << i << ": " << ports.out[c][i] << " instead of " << out2[c][i];
    if (block == 3) {
      EXPECT_TRUE(ports.out.AllFinite()) << "the effect recovered";
    }
  }
}

TEST_F(AudioTest, ResetClearsTheEffectsMemory)
{
  const int n = 512;
  const auto signal = TestSignal(n, 44100.0, 2);
  Script script;
  script.maxBlock = n;
  script.blocks = {n};
  // One instance plays a loud block, is reset and plays the signal; a fresh one plays the signal.
  TestHost host;
  ClapInstance used, fresh;
  ASSERT_TRUE(used.Create(SharedClapModule(), host));
  ASSERT_TRUE(fresh.Create(SharedClapModule(), host));
  ASSERT_TRUE(used.Start(44100.0, n));
  ASSERT_TRUE(fresh.Start(44100.0, n));
  std::vector<std::vector<double>> loud(2, std::vector<double>((size_t) n, 0.9)), outUsed, outFresh, outNoReset;
  ASSERT_TRUE(RenderClap<double>(used, script, loud, outNoReset));
  ASSERT_TRUE(RenderClap<double>(used, script, signal, outNoReset));
  ASSERT_TRUE(RenderClap<double>(used, script, loud, outUsed));
  used.plugin->reset(used.plugin);
  ASSERT_TRUE(RenderClap<double>(used, script, signal, outUsed));
  ASSERT_TRUE(RenderClap<double>(fresh, script, signal, outFresh));
  EXPECT_EQ(FirstDifference(outUsed[0], outFresh[0]), -1);
  EXPECT_EQ(FirstDifference(outUsed[1], outFresh[1]), -1);
  EXPECT_NE(FirstDifference(outNoReset[0], outFresh[0]), -1) << "without the reset the memory shows";
}

}  // namespace
