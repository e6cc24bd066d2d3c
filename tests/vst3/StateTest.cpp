// The component state in both directions between the VST 3 and the VST 2 formats of the same
// tree: the same bytes as VST 2's bank chunk, each side loading the other's, streams that give a
// few bytes per read, streams that are empty, fail, never end or are too long, damaged bytes
// (answered and loaded as VST 2 loads them), and the controller kept in line.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/vst3/Vst3Support.h"

using namespace vst3host;
using namespace vst3test;
using namespace vst3;

namespace
{

struct Settings
{
  const char* name;
  int program;  // switched to first (-1: stay)
  double values[kNumParams];  // then each parameter set (negative: left alone)
};

const Settings kSettings[] = {
  {"fresh", -1, {-1, -1, -1, -1}},
  {"all set", -1, {0.25, 0.75, 0.0, 0.0}},
  {"program 0", 0, {-1, -1, -1, -1}},
  {"program 5, then edited", 5, {0.125, -1, 1.0, 0.0}},
  {"extremes", -1, {0.0, 1.0, 1.0, 1.0}},
  {"fine values", -1, {0.0009765625, 0.9990234375, 0.0, 1.0}},
};

void Apply(IEditController* c, const Settings& s)
{
  if (s.program >= 0) c->setParamNormalized(kProgram, s.program / 15.0);
  for (int i = 0; i < kNumParams; ++i)
    if (s.values[i] >= 0) c->setParamNormalized((ParamID) i, s.values[i]);
}

void Apply(Vst2Instance& v2, const Settings& s)
{
  if (s.program >= 0) v2.Dispatch(effSetProgram, 0, s.program);
  for (int i = 0; i < kNumParams; ++i)
    if (s.values[i] >= 0) v2.Set(i, (float) s.values[i]);
}

// The values as VST 2's getParameter reports them: rounded to float (a state may hold values no
// float holds; the state bytes, compared as well, carry them exactly).
std::vector<double> Values(IEditController* c)
{
  std::vector<double> v;
  for (int i = 0; i < kNumParams; ++i) v.push_back((double) (float) c->getParamNormalized((ParamID) i));
  return v;
}

std::vector<double> Values(Vst2Instance& v2)
{
  std::vector<double> v;
  for (int i = 0; i < kNumParams; ++i) v.push_back((double) v2.Get(i));
  return v;
}

tresult LoadState(IComponent* c, const std::vector<unsigned char>& bytes,
                  MemoryStream::Mode mode = MemoryStream::Mode::kNormal, Ptr<MemoryStream>* keep = nullptr)
{
  Ptr<MemoryStream> s = Make<MemoryStream>(bytes, mode);
  const tresult r = c->setState(s.get());
  if (keep) *keep = s;
  return r;
}

std::vector<unsigned char> Doubles(const char* magic, int32 version, const std::vector<double>& values)
{
  const size_t header = magic ? 8 : 0;
  std::vector<unsigned char> b(header + 8 * values.size());
  if (magic)
  {
    std::memcpy(b.data(), magic, 4);
    std::memcpy(b.data() + 4, &version, 4);
  }
  for (size_t i = 0; i < values.size(); ++i) std::memcpy(b.data() + header + 8 * i, &values[i], 8);
  return b;
}

// Both formats brought to the same non-default values, so that loads which keep some values and
// loads which reset them can be told apart.
const Settings kStart = {"start", 4, {0.25, 0.75, 0.0, 0.0}};

}  // namespace

// getState writes exactly the VST 2 bank chunk (effGetChunk, index 0) of the same settings.
TEST_F(Vst3Test, StateBytesAreTheVst2Chunk)
{
  for (const Settings& s : kSettings)
  {
    SCOPED_TRACE(s.name);
    Vst3Instance plugin;
    ASSERT_NO_FATAL_FAILURE(Create(plugin));
    Vst2Instance v2(Module2());
    ASSERT_NE(v2.effect, nullptr);
    Apply(plugin.controller.get(), s);
    Apply(v2, s);
    std::vector<unsigned char> state;
    ASSERT_TRUE(ComponentState(plugin.component.get(), &state));
    const std::vector<unsigned char> chunk = v2.Chunk(0);
    ASSERT_FALSE(chunk.empty());
    EXPECT_EQ(state, chunk);
    // Written at the stream's position, after what the host put there before.
    Ptr<MemoryStream> stream = Make<MemoryStream>(std::vector<unsigned char>(16, 0xAB));
    stream->position = 16;
    ASSERT_EQ(plugin.component->getState(stream.get()), kResultOk);
    ASSERT_EQ(stream->bytes.size(), 16 + chunk.size());
    EXPECT_EQ(std::vector<unsigned char>(stream->bytes.begin(), stream->bytes.begin() + 16),
              std::vector<unsigned char>(16, 0xAB));
    EXPECT_EQ(std::vector<unsigned char>(stream->bytes.begin() + 16, stream->bytes.end()), chunk);
  }
}

// A VST 2 chunk loads into VST 3, a VST 3 state into VST 2, each giving the other's values.
TEST_F(Vst3Test, StateCrossesBetweenFormats)
{
  for (const Settings& s : kSettings)
  {
    SCOPED_TRACE(s.name);
    {
      Vst2Instance v2(Module2());
      ASSERT_NE(v2.effect, nullptr);
      Apply(v2, s);
      const std::vector<unsigned char> chunk = v2.Chunk(0);
      Vst3Instance plugin;
      ASSERT_NO_FATAL_FAILURE(Create(plugin));
      Apply(plugin.controller.get(), kStart);
      EXPECT_EQ(LoadState(plugin.component.get(), chunk), kResultOk);
      EXPECT_EQ(Values(plugin.controller.get()), Values(v2));
      std::vector<unsigned char> state;
      ASSERT_TRUE(ComponentState(plugin.component.get(), &state));
      EXPECT_EQ(state, chunk) << "the loaded state saves to the same bytes";
    }
    {
      Vst3Instance plugin;
      ASSERT_NO_FATAL_FAILURE(Create(plugin));
      Apply(plugin.controller.get(), s);
      std::vector<unsigned char> state;
      ASSERT_TRUE(ComponentState(plugin.component.get(), &state));
      Vst2Instance v2(Module2());
      ASSERT_NE(v2.effect, nullptr);
      Apply(v2, kStart);
      EXPECT_EQ(v2.Dispatch(effSetChunk, 0, (VstIntPtr) state.size(), state.data()), 1);
      EXPECT_EQ(Values(v2), Values(plugin.controller.get()));
    }
  }
}

// Streams that hand out a few bytes per read still give the whole state; reading stops at the
// first read that gives nothing; the state is read from the stream's position on.
TEST_F(Vst3Test, StateFromStreamsThatReadInPieces)
{
  Vst2Instance v2(Module2());
  ASSERT_NE(v2.effect, nullptr);
  Apply(v2, kSettings[3]);
  const std::vector<unsigned char> chunk = v2.Chunk(0);
  for (int32 piece : {1, 3, 7, 8, 39})
  {
    SCOPED_TRACE(std::to_string(piece) + " bytes per read");
    Vst3Instance plugin;
    ASSERT_NO_FATAL_FAILURE(Create(plugin));
    Apply(plugin.controller.get(), kStart);
    Ptr<MemoryStream> s = Make<MemoryStream>(chunk, MemoryStream::Mode::kShortReads);
    s->shortReadBytes = piece;
    EXPECT_EQ(plugin.component->setState(s.get()), kResultOk);
    EXPECT_EQ(Values(plugin.controller.get()), Values(v2));
    EXPECT_EQ(s->bytesRead, (int64) chunk.size());
    EXPECT_FALSE(s->readsAfterEnd) << "read again after the stream gave nothing";
    EXPECT_FALSE(s->badReadArguments);
  }
  // A stream whose first bytes belong to the host (a preset file's header), positioned after them.
  Vst3Instance plugin;
  ASSERT_NO_FATAL_FAILURE(Create(plugin));
  std::vector<unsigned char> withHeader(24 + chunk.size(), 0xEE);
  std::copy(chunk.begin(), chunk.end(), withHeader.begin() + 24);
  Ptr<MemoryStream> s = Make<MemoryStream>(withHeader);
  s->position = 24;
  EXPECT_EQ(plugin.component->setState(s.get()), kResultOk);
  EXPECT_EQ(Values(plugin.controller.get()), Values(v2));
}

// Streams that give nothing, fail, never end or hold more than 1 MiB are refused, and nothing
// changes.
TEST_F(Vst3Test, StateRefusedStreamsChangeNothing)
{
  Vst2Instance v2(Module2());
  ASSERT_NE(v2.effect, nullptr);
  Apply(v2, kSettings[1]);
  const std::vector<unsigned char> chunk = v2.Chunk(0);
  const int64 mib = int64(1) << 20;
  std::vector<unsigned char> tooLong = chunk;
  tooLong.resize((size_t) mib + 1, 0);
  const struct
  {
    const char* name;
    std::vector<unsigned char> bytes;
    MemoryStream::Mode mode;
    int64 failAt;
  } cases[] = {
    {"no bytes", {}, MemoryStream::Mode::kNormal, -1},
    {"reads give nothing", chunk, MemoryStream::Mode::kNothing, -1},
    {"reads fail", chunk, MemoryStream::Mode::kFailing, -1},
    {"reads fail after 12 bytes", chunk, MemoryStream::Mode::kNormal, 12},
    {"reads fail at the end instead of giving nothing", chunk, MemoryStream::Mode::kNormal, (int64) chunk.size()},
    {"1 MiB and one byte", tooLong, MemoryStream::Mode::kNormal, -1},
    {"never ends", chunk, MemoryStream::Mode::kEndless, -1},
  };
  for (const auto& k : cases)
  {
    SCOPED_TRACE(k.name);
    Vst3Instance plugin;
    ASSERT_NO_FATAL_FAILURE(Create(plugin));
    Apply(plugin.controller.get(), kStart);
    std::vector<unsigned char> before;
    ASSERT_TRUE(ComponentState(plugin.component.get(), &before));
    const std::vector<double> valuesBefore = Values(plugin.controller.get());
    Ptr<MemoryStream> s = Make<MemoryStream>(k.bytes, k.mode);
    s->failAt = k.failAt;
    EXPECT_EQ(plugin.component->setState(s.get()), kResultFalse);
    EXPECT_EQ(Values(plugin.controller.get()), valuesBefore);
    std::vector<unsigned char> after;
    ASSERT_TRUE(ComponentState(plugin.component.get(), &after));
    EXPECT_EQ(after, before);
    // The reader stops soon after the limit.
    EXPECT_LE(s->bytesRead, mib + 65536);
  }
  // Exactly 1 MiB is a state with bytes after its values, which are ignored.
  std::vector<unsigned char> oneMib = chunk;
  oneMib.resize((size_t) mib, 0);
  Vst3Instance plugin;
  ASSERT_NO_FATAL_FAILURE(Create(plugin));
  Apply(plugin.controller.get(), kStart);
  EXPECT_EQ(LoadState(plugin.component.get(), oneMib), kResultOk);
  Vst2Instance ref(Module2());
  ASSERT_NE(ref.effect, nullptr);
  Apply(ref, kStart);
  EXPECT_EQ(ref.Dispatch(effSetChunk, 0, (VstIntPtr) oneMib.size(), oneMib.data()), 1);
  EXPECT_EQ(Values(plugin.controller.get()), Values(ref));
}

// Short and hostile bytes: the VST 3 answer follows VST 2's (1 = kResultOk, 0 = kResultFalse),
// and both formats end with the same values and save the same bytes.
TEST_F(Vst3Test, DamagedStateBehavesAsInVst2)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<unsigned char> full = Doubles("tffp", 1, {0.125, 0.625, 1.0, 1.0});
  const struct
  {
    const char* name;
    std::vector<unsigned char> bytes;
  } cases[] = {
    {"one byte", {0x42}},
    {"three bytes", {'t', 'f', 'f'}},
    {"magic alone", {'t', 'f', 'f', 'p'}},
    {"magic and two bytes of version", {'t', 'f', 'f', 'p', 1, 0}},
    {"header alone", Doubles("tffp", 1, {})},
    {"header and one value", Doubles("tffp", 1, {0.125})},
    {"header and three values", Doubles("tffp", 1, {0.125, 0.625, 0.0})},
    {"value cut in the middle", std::vector<unsigned char>(full.begin(), full.end() - 4)},
    {"NaN and infinities", Doubles("tffp", 1, {nan, inf, -inf, nan})},
    {"out of range", Doubles("tffp", 1, {7.5, -3.0, 1e308, -1e308})},
    {"no magic: a bare value list", Doubles(nullptr, 0, {0.125, 0.625, 1.0, 0.0})},
    {"no magic, three values", Doubles(nullptr, 0, {0.125, 0.625, 1.0})},
    {"version 0", Doubles("tffp", 0, {0.125, 0.625, 1.0, 0.0})},
    {"version 99", Doubles("tffp", 99, {0.125, 0.625, 1.0, 0.0})},
    {"version -1", Doubles("tffp", -1, {0.125, 0.625, 1.0, 0.0})},
    {"bytes after the values", Doubles("tffp", 1, {0.125, 0.625, 1.0, 0.0, 0.5, 0.5})},
    {"wrong magic", Doubles("TFFP", 1, {0.125, 0.625, 1.0, 0.0})},
    {"all 0xFF", std::vector<unsigned char>(40, 0xFF)},
    {"choices between Off and On", Doubles("tffp", 1, {0.5, 0.5, 0.5, 0.875})},
  };
  for (const auto& k : cases)
  {
    SCOPED_TRACE(k.name);
    Vst3Instance plugin;
    ASSERT_NO_FATAL_FAILURE(Create(plugin));
    Apply(plugin.controller.get(), kStart);
    Vst2Instance v2(Module2());
    ASSERT_NE(v2.effect, nullptr);
    Apply(v2, kStart);
    std::vector<unsigned char> copy = k.bytes;
    const VstIntPtr answer2 = v2.Dispatch(effSetChunk, 0, (VstIntPtr) copy.size(), copy.data());
    for (MemoryStream::Mode mode : {MemoryStream::Mode::kNormal, MemoryStream::Mode::kShortReads})
    {
      const tresult answer3 = LoadState(plugin.component.get(), k.bytes, mode);
      EXPECT_EQ(answer3, answer2 == 1 ? kResultOk : kResultFalse) << "VST 2 answered " << answer2;
      EXPECT_EQ(Values(plugin.controller.get()), Values(v2));
      EXPECT_TRUE(ParamsInRange(plugin.controller.get()));
      std::vector<unsigned char> state;
      ASSERT_TRUE(ComponentState(plugin.component.get(), &state));
      EXPECT_EQ(state, v2.Chunk(0));
    }
  }
}

// The controller side: setComponentState brings the controller's values in line with the state
// a host gives the component; the controller's own state is empty and its setState ignores its
// stream.
TEST_F(Vst3Test, ControllerFollowsTheComponentState)
{
  Vst3Instance source;
  ASSERT_NO_FATAL_FAILURE(Create(source));
  Apply(source.controller.get(), kSettings[3]);
  std::vector<unsigned char> state;
  ASSERT_TRUE(ComponentState(source.component.get(), &state));
  const std::vector<double> expected = Values(source.controller.get());

  // As a host loads a project: component setState, then controller setComponentState with the
  // same bytes.
  {
    Vst3Instance plugin;
    ASSERT_NO_FATAL_FAILURE(Create(plugin));
    EXPECT_EQ(LoadState(plugin.component.get(), state), kResultOk);
    Ptr<MemoryStream> s = Make<MemoryStream>(state);
    EXPECT_EQ(plugin.controller->setComponentState(s.get()), kResultOk);
    EXPECT_EQ(Values(plugin.controller.get()), expected);
  }
  // setComponentState alone, in pieces.
  {
    Vst3Instance plugin;
    ASSERT_NO_FATAL_FAILURE(Create(plugin));
    Apply(plugin.controller.get(), kStart);
    Ptr<MemoryStream> s = Make<MemoryStream>(state, MemoryStream::Mode::kShortReads);
    EXPECT_EQ(plugin.controller->setComponentState(s.get()), kResultOk);
    EXPECT_EQ(Values(plugin.controller.get()), expected);
  }
  // The controller's own state: nothing written, nothing read, nothing changed.
  {
    Vst3Instance plugin;
    ASSERT_NO_FATAL_FAILURE(Create(plugin));
    Apply(plugin.controller.get(), kStart);
    const std::vector<double> before = Values(plugin.controller.get());
    Ptr<MemoryStream> out = Make<MemoryStream>();
    EXPECT_EQ(plugin.controller->getState(out.get()), kResultOk);
    EXPECT_TRUE(out->bytes.empty());
    Ptr<MemoryStream> in = Make<MemoryStream>(state);
    EXPECT_EQ(plugin.controller->setState(in.get()), kResultOk);
    EXPECT_EQ(Values(plugin.controller.get()), before);
    std::vector<unsigned char> garbage(77, 0x99);
    Ptr<MemoryStream> junk = Make<MemoryStream>(garbage);
    EXPECT_EQ(plugin.controller->setState(junk.get()), kResultOk);
    EXPECT_EQ(Values(plugin.controller.get()), before);
    // The component's state is still its own.
    std::vector<unsigned char> mine;
    ASSERT_TRUE(ComponentState(plugin.component.get(), &mine));
    EXPECT_NE(mine, state);
  }
}

// States made, saved and reloaded while the instance processes audio, and between activations.
TEST_F(Vst3Test, StateWhileActive)
{
  Vst3Instance plugin;
  ASSERT_NO_FATAL_FAILURE(Create(plugin));
  ASSERT_TRUE(plugin.Start(48000.0, 256));
  Vst2Instance v2(Module2());
  ASSERT_NE(v2.effect, nullptr);
  Apply(v2, kSettings[1]);
  const std::vector<unsigned char> chunk = v2.Chunk(0);
  EXPECT_EQ(LoadState(plugin.component.get(), chunk), kResultOk);
  EXPECT_EQ(Values(plugin.controller.get()), Values(v2));
  std::vector<unsigned char> state;
  ASSERT_TRUE(ComponentState(plugin.component.get(), &state));
  EXPECT_EQ(state, chunk);
  plugin.Stop();
  ASSERT_TRUE(ComponentState(plugin.component.get(), &state));
  EXPECT_EQ(state, chunk);
}

// A stream that refuses writes gets no success from getState.
TEST_F(Vst3Test, StateIntoAFailingStream)
{
  Vst3Instance plugin;
  ASSERT_NO_FATAL_FAILURE(Create(plugin));
  Ptr<MemoryStream> s = Make<MemoryStream>(std::vector<unsigned char>(), MemoryStream::Mode::kFailing);
  EXPECT_NE(plugin.component->getState(s.get()), kResultOk);
  EXPECT_TRUE(s->bytes.empty());
}
