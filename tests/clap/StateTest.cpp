// The state in both directions between the CLAP and the VST 2 formats of the same tree: the bytes
// a save writes are VST 2's bank chunk, each side loads the other's; streams that move a few bytes
// at a time; streams that are empty, fail, never end, claim more than they moved or are too long,
// and damaged bytes: refused, and the instance unchanged; the host told to read the values again.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/clap/ClapSupport.h"

using namespace claphost;
using namespace claptest;

namespace
{

using StateTest = ClapTest;

struct Settings
{
  const char* name;
  double values[kNumParams];  // negative: left alone
};

const Settings kSettings[] = {
    {"fresh", {-1, -1, -1, -1}},
    {"all set", {0.25, 0.75, 0.0, 0.0}},
    {"extremes", {0.0, 1.0, 1.0, 1.0}},
    {"fine values", {0.0009765625, 0.9990234375, 0.0, 1.0}},
};

std::vector<double> Values(const ClapInstance& plugin)
{
  std::vector<double> v;
  for (clap::Id i = 0; i < kNumParams; ++i) v.push_back(plugin.Value(i));
  return v;
}

std::vector<double> Values(vst3host::Vst2Instance& v2)
{
  std::vector<double> v;
  for (int i = 0; i < kNumParams; ++i) v.push_back((double) v2.Get(i));
  return v;
}

TEST_F(StateTest, SaveWritesTheVst2BankChunk)
{
  for (const Settings& s : kSettings)
  {
    SCOPED_TRACE(s.name);
    ClapInstance plugin;
    Create(plugin);
    SetClap(plugin, s.values);
    vst3host::Vst2Instance v2(Module2());
    v2.Dispatch(effOpen);
    SetVst2(v2, s.values);
    const std::vector<unsigned char> bytes = plugin.Save();
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes, v2.Chunk(0));
    // A stream that takes three bytes per write gets the same bytes.
    OStream shortStream(OStream::Mode::kShort);
    ASSERT_TRUE(plugin.state->save(plugin.plugin, shortStream.Get()));
    EXPECT_EQ(shortStream.bytes, bytes);
    EXPECT_GE(shortStream.writeCalls, (int) (bytes.size() / 3));
  }
}

TEST_F(StateTest, EachFormatLoadsTheOthers)
{
  for (const Settings& s : kSettings)
  {
    SCOPED_TRACE(s.name);
    // VST 2 -> CLAP, read three bytes at a time.
    vst3host::Vst2Instance v2(Module2());
    v2.Dispatch(effOpen);
    SetVst2(v2, s.values);
    const std::vector<unsigned char> chunk = v2.Chunk(0);
    ClapInstance plugin;
    Create(plugin);
    const int rescansBefore = mHost.rescanCalls.load();
    IStream in(chunk, IStream::Mode::kShort);
    ASSERT_TRUE(plugin.state->load(plugin.plugin, in.Get()));
    EXPECT_FALSE(in.readsAfterEnd) << "the plug-in read again after the stream ended";
    EXPECT_EQ(Values(plugin), Values(v2));
    EXPECT_EQ(plugin.Save(), chunk) << "the bytes come back as they went in";
    EXPECT_EQ(mHost.rescanCalls.load(), rescansBefore + 1);
    EXPECT_EQ(mHost.lastRescanFlags.load(), clap::kParamRescanValues);

    // CLAP -> VST 2.
    ClapInstance source;
    Create(source);
    SetClap(source, s.values);
    std::vector<unsigned char> bytes = source.Save();
    vst3host::Vst2Instance target(Module2());
    target.Dispatch(effOpen);
    ASSERT_EQ(target.Dispatch(effSetChunk, 0, (VstIntPtr) bytes.size(), bytes.data()), 1);
    EXPECT_EQ(Values(target), Values(source));
    EXPECT_EQ(target.Chunk(0), bytes);
  }
}

TEST_F(StateTest, LoadsWhileActiveAndTheSoundFollows)
{
  ClapInstance plugin;
  Create(plugin);
  ASSERT_TRUE(plugin.Start(44100.0, 256));
  ClapInstance source;
  Create(source);
  const double values[kNumParams] = {0.125, 0.0, 1.0, 0.0};
  SetClap(source, values);
  ASSERT_TRUE(plugin.Load(source.Save()));
  for (clap::Id i = 0; i < kNumParams; ++i) EXPECT_EQ(plugin.Value(i), values[i]);
}

TEST_F(StateTest, RefusedStreamsChangeNothing)
{
  ClapInstance plugin;
  Create(plugin);
  const double values[kNumParams] = {0.25, 0.75, 0.0, 1.0};
  SetClap(plugin, values);
  const std::vector<unsigned char> before = plugin.Save();
  ASSERT_FALSE(before.empty());
  ClapInstance other;
  Create(other);
  const std::vector<unsigned char> good = other.Save();  // a fresh instance's: different values

  struct Case
  {
    const char* name;
    std::vector<unsigned char> bytes;
    IStream::Mode mode;
    size_t failAt;
  } const cases[] = {
      {"empty", {}, IStream::Mode::kNormal, 0},
      {"failing", good, IStream::Mode::kFailing, 0},
      {"failing after 5 bytes", good, IStream::Mode::kFailLater, 5},
      {"failing at the end", good, IStream::Mode::kFailLater, good.size()},
      {"endless", {}, IStream::Mode::kEndless, 0},
      {"claims more than it read", good, IStream::Mode::kOverclaim, 0},
      {"over 1 MiB", std::vector<unsigned char>((size_t) (1 << 20) + 1, 0), IStream::Mode::kNormal, 0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    const int rescans = mHost.rescanCalls.load();
    IStream in(c.bytes, c.mode);
    in.failAt = c.failAt;
    EXPECT_FALSE(plugin.state->load(plugin.plugin, in.Get()));
    EXPECT_EQ(plugin.Save(), before);
    for (clap::Id i = 0; i < kNumParams; ++i) EXPECT_EQ(plugin.Value(i), values[i]);
    EXPECT_EQ(mHost.rescanCalls.load(), rescans) << "nothing changed, nothing to rescan";
  }
  EXPECT_FALSE(plugin.state->load(plugin.plugin, nullptr));
  EXPECT_FALSE(plugin.state->save(plugin.plugin, nullptr));
  for (OStream::Mode mode : {OStream::Mode::kFailing, OStream::Mode::kNothing})
  {
    OStream out(mode);
    EXPECT_FALSE(plugin.state->save(plugin.plugin, out.Get()));
    EXPECT_LE(out.writeCalls, 1) << "a stream that takes nothing is not asked for ever";
  }
}

TEST_F(StateTest, DamagedBytesAreAnsweredAsVst2AnswersThemAndRefusalsChangeNothing)
{
  ClapInstance source;
  Create(source);
  const double set[kNumParams] = {0.25, 0.75, 0.0, 0.0};
  SetClap(source, set);
  const std::vector<unsigned char> good = source.Save();
  std::vector<std::vector<unsigned char>> damaged;
  for (size_t n : {1u, 4u, 7u, 8u, 9u, 15u}) damaged.emplace_back(good.begin(), good.begin() + (long) std::min(n, good.size()));
  damaged.push_back(std::vector<unsigned char>(good.begin(), good.end() - 1));
  std::vector<unsigned char> flipped = good;
  flipped[0] ^= 0xFF;  // no magic: read as a chunk without a header
  damaged.push_back(flipped);
  std::vector<unsigned char> nanValues = good;
  for (size_t i = 8; i + 8 <= nanValues.size(); i += 8) std::memset(&nanValues[i], 0xFF, 8);
  damaged.push_back(nanValues);
  damaged.push_back(std::vector<unsigned char>(64, 0xA5));

  for (size_t k = 0; k < damaged.size(); ++k)
  {
    SCOPED_TRACE("case " + std::to_string(k) + ", " + std::to_string(damaged[k].size()) + " bytes");
    ClapInstance plugin;
    Create(plugin);
    const double values[kNumParams] = {0.5, 0.125, 1.0, 1.0};
    SetClap(plugin, values);
    const std::vector<unsigned char> before = plugin.Save();
    vst3host::Vst2Instance v2(Module2());
    v2.Dispatch(effOpen);
    SetVst2(v2, values);
    std::vector<unsigned char> copy = damaged[k];
    const bool vst2Took = v2.Dispatch(effSetChunk, 0, (VstIntPtr) copy.size(), copy.data()) == 1;
    const bool took = plugin.Load(damaged[k]);
    EXPECT_EQ(took, vst2Took);
    if (took)
    {
      // VST 2 reports floats; the state may hold values no float holds.
      std::vector<double> narrowed = Values(plugin);
      for (double& v : narrowed) v = (double) (float) v;
      EXPECT_EQ(narrowed, Values(v2));
    }
    else
    {
      EXPECT_EQ(plugin.Save(), before);
      for (clap::Id i = 0; i < kNumParams; ++i) EXPECT_EQ(plugin.Value(i), values[i]);
    }
    for (clap::Id i = 0; i < kNumParams; ++i)
    {
      const double v = plugin.Value(i);
      EXPECT_TRUE(v >= 0.0 && v <= 1.0) << "parameter " << i << " holds " << v;
    }
  }
}

}  // namespace
