// The sound of the VST 3 module against the VST 2 module of the same tree, bit for bit: 32-bit
// and 64-bit blocks at several rates, stereo and mono buses, blocks of changing size, and
// sample-accurate automation (points inside blocks against VST 2 blocks split at the same frames).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/vst3/Vst3Support.h"

using namespace vst3host;
using namespace vst3test;
using namespace vst3;

namespace
{

struct Initial
{
  ParamID id;
  double value;
};

// Sets both instances up for the script (arrangement, rate, block size, activation), applies the
// initial values, renders, and compares every output sample's bits; also compares the parameter
// values both hold at the end.
template <class T>
void ExpectSameSound(const Script& script, const std::vector<Initial>& initial, int frames)
{
  const auto input = TestSignal(frames, script.sampleRate, script.mono ? 1 : 2);

  Vst3Instance plugin;
  Ptr<HostApplication> host = Make<HostApplication>();
  ASSERT_TRUE(plugin.Create(SharedVst3Module(), host.get())) << plugin.Error();
  if (script.mono)
  {
    SpeakerArrangement a[2] = {kArrMono, kArrMono};
    ASSERT_EQ(plugin.processor->setBusArrangements(&a[0], 1, &a[1], 1), kResultTrue);
  }
  ASSERT_TRUE(plugin.Start(script.sampleRate, script.maxBlock, sizeof(T) == 4 ? kSample32 : kSample64));

  Vst2Instance v2(SharedVst2Module());
  ASSERT_NE(v2.effect, nullptr);
  if (script.mono)
  {
    VstSpeakerArrangement in = Vst2Speakers(1), out = Vst2Speakers(1);
    ASSERT_EQ(v2.Dispatch(effSetSpeakerArrangement, 0, (VstIntPtr) &in, &out), 1);
  }
  v2.Start((float) script.sampleRate, script.maxBlock);

  for (const Initial& i : initial)
  {
    ASSERT_EQ(plugin.controller->setParamNormalized(i.id, i.value), kResultOk);
    if (i.id == kProgram)
      v2.Dispatch(effSetProgram, 0, ProgramIndex(i.value));
    else
      v2.Set((int) i.id, (float) i.value);
  }

  std::vector<std::vector<double>> out3, out2;
  ASSERT_TRUE(RenderVst3<T>(plugin, script, input, out3)) << "a process call failed or wrote outside its buffers";
  RenderVst2<T>(v2, script, input, out2);
  for (size_t c = 0; c < out3.size(); ++c)
  {
    const long at = FirstDifference(out3[c], out2[c]);
    EXPECT_EQ(at, -1) << "channel " << c << " differs first at frame " << at << ": "
                      << (at >= 0 ? out3[c][(size_t) at] : 0.0) << " instead of "
                      << (at >= 0 ? out2[c][(size_t) at] : 0.0);
  }
  double energy = 0;
  for (double v : out3[0]) energy += v * v;
  EXPECT_GT(energy, 0.0);
  for (int i = 0; i < kNumParams; ++i)
    EXPECT_EQ(plugin.controller->getParamNormalized((ParamID) i), (double) v2.Get(i)) << "parameter " << i;
  EXPECT_EQ(ProgramIndex(plugin.controller->getParamNormalized(kProgram)), (int) v2.Dispatch(effGetProgram));
}

const std::vector<int> kIrregularBlocks = {512, 100, 1, 333, 64, 512, 17, 2, 250};

}  // namespace

TEST_F(Vst3Test, SoundEqualsVst2)
{
  const struct
  {
    const char* name;
    std::vector<Initial> initial;
  } settings[] = {
    {"defaults", {}},
    {"Attack 1, Cabinet Off, Level 0.75", {{kAttack, 1.0}, {kCabinet, 0.0}, {kLevel, 0.75}}},
    {"Effect Off", {{kEffect, 0.0}}},
    {"program 0", {{kProgram, 0.0}, {kAttack, 0.25}}},
  };
  for (double rate : {44100.0, 48000.0, 96000.0})
    for (bool mono : {false, true})
      for (const auto& s : settings)
      {
        Script script;
        script.sampleRate = rate;
        script.maxBlock = 512;
        script.blocks = kIrregularBlocks;
        script.mono = mono;
        const std::string name = std::to_string((int) rate) + " Hz, " + (mono ? "mono, " : "stereo, ") + s.name;
        {
          SCOPED_TRACE(name + ", 32-bit");
          ExpectSameSound<float>(script, s.initial, 4000);
        }
        {
          SCOPED_TRACE(name + ", 64-bit");
          ExpectSameSound<double>(script, s.initial, 4000);
        }
      }
}

// Points inside blocks take effect at their frame: several parameters, several points per queue,
// points at the first and the last frame of a block, program changes among them.
TEST_F(Vst3Test, SampleAccurateAutomationEqualsSplitVst2Blocks)
{
  const std::vector<Change> changes = {
    {0, kLevel, 0.25},       {0, kAttack, 0.75},      {37, kLevel, 0.5},      {37, kCabinet, 0.0},
    {100, kLevel, 0.125},    {101, kLevel, 0.375},    {255, kAttack, 0.25},   {256, kEffect, 0.0},
    {300, kEffect, 1.0},     {511, kLevel, 1.0},      {600, kProgram, 3 / 15.0}, {601, kLevel, 0.875},
    {700, kAttack, 0.0625},  {900, kProgram, 0.0},    {1000, kAttack, 1.0},   {1023, kCabinet, 1.0},
    {1024, kLevel, 0.0625},  {1034, kLevel, 0.125},   {1044, kLevel, 0.1875}, {1054, kLevel, 0.25},
    {1064, kAttack, 0.5},    {1074, kAttack, 0.5625}, {1500, kProgram, 1.0},  {1600, kLevel, 0.5},
    {1601, kCabinet, 0.0},   {1602, kEffect, 0.0},    {1603, kEffect, 1.0},   {2047, kLevel, 0.96875},
    {2100, kProgram, 7 / 15.0}, {2101, kAttack, 0.9375}, {2800, kLevel, 0.25}, {3071, kAttack, 0.125},
  };
  const struct
  {
    const char* name;
    std::vector<int> blocks;
    int maxBlock;
  } layouts[] = {
    {"blocks of 256", {256}, 256},
    {"irregular blocks", kIrregularBlocks, 512},
    {"one block of 4096", {4096}, 4096},
  };
  for (double rate : {44100.0, 96000.0})
    for (const auto& layout : layouts)
    {
      Script script;
      script.sampleRate = rate;
      script.maxBlock = layout.maxBlock;
      script.blocks = layout.blocks;
      script.changes = changes;
      const std::string name = std::to_string((int) rate) + " Hz, " + layout.name;
      {
        SCOPED_TRACE(name + ", 32-bit");
        ExpectSameSound<float>(script, {}, 4096);
      }
      {
        SCOPED_TRACE(name + ", 64-bit");
        ExpectSameSound<double>(script, {}, 4096);
      }
    }
  // Mono buses, the same changes.
  Script script;
  script.blocks = {256};
  script.maxBlock = 256;
  script.changes = changes;
  script.mono = true;
  SCOPED_TRACE("mono");
  ExpectSameSound<float>(script, {}, 4096);
  ExpectSameSound<double>(script, {}, 4096);
}

// Values set by the host's controller between blocks act from the next block on, as setParameter
// between VST 2 blocks.
TEST_F(Vst3Test, ControllerValuesBetweenBlocks)
{
  const int frames = 3000, block = 200;
  const auto input = TestSignal(frames, 48000.0);
  Vst3Instance plugin;
  ASSERT_NO_FATAL_FAILURE(Create(plugin));
  ASSERT_TRUE(plugin.Start(48000.0, block, kSample64));
  Vst2Instance v2(Module2());
  ASSERT_NE(v2.effect, nullptr);
  v2.Start(48000.f, block);
  Script script;
  script.sampleRate = 48000.0;
  script.maxBlock = block;
  script.blocks = {block};
  const Initial edits[] = {{kLevel, 0.25}, {kAttack, 1.0}, {kProgram, 2 / 15.0}, {kCabinet, 0.0}, {kEffect, 0.0},
                           {kEffect, 1.0}, {kLevel, 0.5}, {kProgram, 0.0}, {kAttack, 0.0}, {kLevel, 0.125}};
  std::vector<std::vector<double>> all3(2), all2(2);
  for (int b = 0; b * block < frames; ++b)
  {
    if (b < (int) (sizeof edits / sizeof edits[0]))
    {
      ASSERT_EQ(plugin.controller->setParamNormalized(edits[b].id, edits[b].value), kResultOk);
      if (edits[b].id == kProgram)
        v2.Dispatch(effSetProgram, 0, ProgramIndex(edits[b].value));
      else
        v2.Set((int) edits[b].id, (float) edits[b].value);
    }
    std::vector<std::vector<double>> slice(2), out3, out2;
    for (int c = 0; c < 2; ++c)
      slice[(size_t) c].assign(input[(size_t) c].begin() + b * block, input[(size_t) c].begin() + (b + 1) * block);
    ASSERT_TRUE(RenderVst3<double>(plugin, script, slice, out3));
    RenderVst2<double>(v2, script, slice, out2);
    for (int c = 0; c < 2; ++c)
    {
      all3[(size_t) c].insert(all3[(size_t) c].end(), out3[(size_t) c].begin(), out3[(size_t) c].end());
      all2[(size_t) c].insert(all2[(size_t) c].end(), out2[(size_t) c].begin(), out2[(size_t) c].end());
    }
  }
  for (int c = 0; c < 2; ++c) EXPECT_EQ(FirstDifference(all3[(size_t) c], all2[(size_t) c]), -1) << c;
}
