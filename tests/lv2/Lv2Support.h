#pragma once
// What the LV2 suite's tests share: a fixture with the bundle's world and the VST 2 module loaded,
// and the renderers that play one script of blocks and control changes through an LV2 instance
// (control ports set before a run) and through a VST 2 instance (setParameter at the same frames),
// with the test signal, guarded buffers and comparison of tests/vst3/Vst3Support.h.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/lv2/Lv2TestHost.h"
#include "tests/vst3/Vst3Support.h"

namespace lv2test
{

using lv2host::Instance;
using lv2host::World;
using vst3host::Vst2Instance;
using vst3test::Change;
using vst3test::Channels;
using vst3test::FirstDifference;
using vst3test::Script;
using vst3test::TestSignal;

// The block size the LV2 instance sets its effect up for (lv2/IPlugLV2.h); the VST 2 reference is
// started with the same, so both slice long blocks alike.
constexpr int kLv2BlockSize = 4096;

class Lv2Test : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_NE(SharedWorld().plugin(), nullptr) << SharedWorld().Error();
    ASSERT_TRUE(vst3host::SharedVst2Module().entry)
        << "VST 2 module " << vst3host::Vst2ModulePath() << ": " << vst3host::SharedVst2Module().Error();
  }
  static World& SharedWorld() { return lv2host::SharedWorld(); }
};

// A VST 2 instance of the tree's module set up as the LV2 instance sets up its effect.
inline std::unique_ptr<Vst2Instance> StartedVst2(double rate)
{
  auto v2 = std::make_unique<Vst2Instance>(vst3host::SharedVst2Module());
  if (v2->effect) v2->Start((float) rate, kLv2BlockSize);
  return v2;
}

// Blocks of the script's sizes in turn, covering `frames`: the start frame of each.
inline std::vector<int> BlockStarts(const Script& script, int frames)
{
  std::vector<int> starts;
  size_t turn = 0;
  for (int start = 0; start < frames;)
  {
    starts.push_back(start);
    start += script.blocks[turn++ % script.blocks.size()];
  }
  return starts;
}

// A change at a fraction of the signal, moved to the start of the block it falls in.
struct TimedValue
{
  double at;  // 0..1 of the signal
  vst3::ParamID param;
  float value;
};
inline std::vector<Change> ChangesAtBlockStarts(const Script& script, int frames, const std::vector<TimedValue>& timed)
{
  const std::vector<int> starts = BlockStarts(script, frames);
  std::vector<Change> changes;
  for (const TimedValue& t : timed)
  {
    const int want = (int) (t.at * frames);
    int at = 0;
    for (int s : starts)
      if (s <= want) at = s;
    changes.push_back({at, t.param, (double) t.value});
  }
  // In frame order, stable for changes at the same frame.
  std::stable_sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) { return a.frame < b.frame; });
  return changes;
}

// Plays `input` (two channels) through an activated LV2 instance with the script's blocks; each
// change is written into its control port before the run of the block that starts at its frame.
// Changes inside a block are a mistake of the test. True when every guard stayed intact.
inline bool RenderLv2(Instance& plugin, const Script& script, const std::vector<std::vector<double>>& input,
                      std::vector<std::vector<double>>& output, bool inPlace = false)
{
  const int frames = (int) input[0].size();
  output.assign(2, std::vector<double>((size_t) frames, 0.0));
  int largest = 1;
  for (int b : script.blocks) largest = b > largest ? b : largest;
  Channels<float> in(2, largest), out(2, largest);
  if (inPlace)
    plugin.ConnectAudio(in[0], in[1], in[0], in[1]);
  else
    plugin.ConnectAudio(in[0], in[1], out[0], out[1]);
  size_t turn = 0;
  size_t next = 0;
  for (int start = 0; start < frames;)
  {
    int n = script.blocks[turn++ % script.blocks.size()];
    n = frames - start < n ? frames - start : n;
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < n; ++i) in[c][i] = (float) input[(size_t) c][(size_t) (start + i)];
    while (next < script.changes.size() && script.changes[next].frame < start + n)
    {
      const Change& ch = script.changes[next++];
      EXPECT_EQ(ch.frame, start) << "a change inside a block";
      plugin.Control(lv2host::kLevel + ch.id) = (float) ch.value;
    }
    plugin.Run((uint32_t) n);
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < n; ++i) output[(size_t) c][(size_t) (start + i)] = (double) (inPlace ? in[c][i] : out[c][i]);
    start += n;
  }
  return in.GuardsIntact() && out.GuardsIntact();
}

// Both channels of two renders equal bit for bit; the first difference reported.
inline ::testing::AssertionResult SameRender(const std::vector<std::vector<double>>& lv2,
                                             const std::vector<std::vector<double>>& vst2)
{
  for (size_t c = 0; c < 2; ++c)
  {
    const long at = FirstDifference(lv2[c], vst2[c]);
    if (at >= 0)
      return ::testing::AssertionFailure()
             << "channel " << c << " differs first at frame " << at << ": "
             << (at < (long) lv2[c].size() ? lv2[c][(size_t) at] : 0.0) << " instead of "
             << (at < (long) vst2[c].size() ? vst2[c][(size_t) at] : 0.0);
  }
  double energy = 0;
  for (double v : lv2[0]) energy += v * v;
  if (!(energy > 0)) return ::testing::AssertionFailure() << "silent render";
  return ::testing::AssertionSuccess();
}

}  // namespace lv2test
