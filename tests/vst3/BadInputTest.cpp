// What a careless or hostile host can hand the VST 3 module: odd process data (flushes, missing
// or empty buses, in-place buffers, blocks longer than announced, non-finite samples and
// parameter points, points outside their block), processing before activation, impossible
// setups, bad bus indexes, null pointers. Nothing crashes, the answers are clear, no buffer is
// written outside its block, every output sample stays finite, every parameter stays in 0..1,
// and the instance processes normally afterwards.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tests/vst3/Vst3Support.h"

using namespace vst3host;
using namespace vst3test;
using namespace vst3;

namespace
{

constexpr int kBlock = 256;
constexpr float kUnwritten = 99.0f;  // what the outputs hold before a call

// One block's worth of process data over guarded buffers: stereo buses, the test signal in,
// kUnwritten in the outputs, a parameter changes object (not attached until asked for).
template <class T>
struct Io
{
  explicit Io(int frames = kBlock, int channels = 2)
      : in(channels, frames), out(channels, frames, T(kUnwritten)), changes(Make<ParameterChanges>())
  {
    const auto signal = TestSignal(frames, 44100.0, 2);
    for (int c = 0; c < channels; ++c)
      for (int i = 0; i < frames; ++i) in[c][i] = (T) signal[(size_t) (c % 2)][(size_t) i];
    inBus.numChannels = outBus.numChannels = channels;
    Bind(inBus, in.Pointers());
    Bind(outBus, out.Pointers());
    data.processMode = kRealtime;
    data.symbolicSampleSize = sizeof(T) == 4 ? kSample32 : kSample64;
    data.numSamples = frames;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
  }
  static void Bind(AudioBusBuffers& bus, T** pointers)
  {
    if (sizeof(T) == 4)
      bus.channelBuffers32 = reinterpret_cast<float**>(pointers);
    else
      bus.channelBuffers64 = reinterpret_cast<double**>(pointers);
  }
  // Output samples within the block that are finite; the unwritten marker counts as finite.
  bool OutputFinite() const { return out.AllFinite(); }
  bool GuardsIntact() const { return in.GuardsIntact() && out.GuardsIntact(); }
  bool OutputUntouched() const
  {
    for (int c = 0; c < out.Count(); ++c)
      for (int i = 0; i < out.Frames(); ++i)
        if (out[c][i] != T(kUnwritten)) return false;
    return true;
  }
  bool OutputWrittenEverywhere() const
  {
    for (int c = 0; c < out.Count(); ++c)
      for (int i = 0; i < out.Frames(); ++i)
        if (out[c][i] == T(kUnwritten)) return false;
    return true;
  }
  bool OutputSilent() const
  {
    for (int c = 0; c < out.Count(); ++c)
      for (int i = 0; i < out.Frames(); ++i)
        if (out[c][i] != T(0)) return false;
    return true;
  }

  Channels<T> in, out;
  AudioBusBuffers inBus{}, outBus{};
  ProcessData data{};
  Ptr<ParameterChanges> changes;
};

// A normal block afterwards: answered kResultOk, finite, all written, guards kept.
template <class T>
::testing::AssertionResult ProcessesNormally(IAudioProcessor* p)
{
  for (int round = 0; round < 3; ++round)
  {
    Io<T> io;
    const tresult r = p->process(io.data);
    if (r != kResultOk) return ::testing::AssertionFailure() << "a normal block answered " << r;
    if (!io.OutputFinite()) return ::testing::AssertionFailure() << "a normal block came out non-finite";
    if (!io.OutputWrittenEverywhere()) return ::testing::AssertionFailure() << "a normal block left samples unwritten";
    if (!io.GuardsIntact()) return ::testing::AssertionFailure() << "a normal block wrote outside its buffers";
  }
  return ::testing::AssertionSuccess();
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

template <class T>
struct Row
{
  const char* name;
  std::function<void(Io<T>&, Vst3Instance&)> prepare;  // spoils the block
  std::vector<tresult> answers;  // acceptable answers of process()
  std::function<void(Io<T>&, Vst3Instance&)> check;  // further checks (may be null)
};

template <class T>
std::vector<Row<T>> ProcessRows()
{
  const tresult ok = kResultOk, bad = kInvalidArgument;
  std::vector<Row<T>> rows = {
    {"parameter flush: no samples, no buses",
     [](Io<T>& io, Vst3Instance&) {
       io.data.numSamples = 0;
       io.data.numInputs = io.data.numOutputs = 0;
       io.data.inputs = io.data.outputs = nullptr;
       io.changes->Add(kLevel, 0, 0.25);
       io.changes->Add(kCabinet, 0, 0.0);
       io.data.inputParameterChanges = io.changes.get();
     },
     {ok},
     [](Io<T>& io, Vst3Instance& plugin) {
       EXPECT_EQ(plugin.controller->getParamNormalized(kLevel), 0.25) << "the flush applies its points";
       EXPECT_EQ(plugin.controller->getParamNormalized(kCabinet), 0.0);
       EXPECT_TRUE(io.OutputUntouched());
     }},
    {"parameter flush: no samples, buses without channels",
     [](Io<T>& io, Vst3Instance&) {
       io.data.numSamples = 0;
       io.inBus.numChannels = io.outBus.numChannels = 0;
       io.changes->Add(kAttack, 0, 0.75);
       io.data.inputParameterChanges = io.changes.get();
     },
     {ok},
     [](Io<T>& io, Vst3Instance& plugin) {
       EXPECT_EQ(plugin.controller->getParamNormalized(kAttack), 0.75);
       EXPECT_TRUE(io.OutputUntouched());
     }},
    {"no samples, no buses, no parameter changes",
     [](Io<T>& io, Vst3Instance&) {
       io.data.numSamples = 0;
       io.data.numInputs = io.data.numOutputs = 0;
       io.data.inputs = io.data.outputs = nullptr;
     },
     {ok}, nullptr},
    {"no samples, buses with their channels",
     [](Io<T>& io, Vst3Instance&) { io.data.numSamples = 0; },
     {ok},
     [](Io<T>& io, Vst3Instance&) { EXPECT_TRUE(io.OutputUntouched()); }},
    {"null bus arrays with counts of 1",
     [](Io<T>& io, Vst3Instance&) { io.data.inputs = io.data.outputs = nullptr; },
     {ok},
     [](Io<T>& io, Vst3Instance&) { EXPECT_TRUE(io.OutputUntouched()); }},
    {"null input bus array", [](Io<T>& io, Vst3Instance&) { io.data.inputs = nullptr; }, {ok},
     [](Io<T>& io, Vst3Instance&) { EXPECT_TRUE(io.OutputWrittenEverywhere()) << "the output bus is still there"; }},
    {"null output bus array", [](Io<T>& io, Vst3Instance&) { io.data.outputs = nullptr; }, {ok}, nullptr},
    {"bus counts 0 with arrays", [](Io<T>& io, Vst3Instance&) { io.data.numInputs = io.data.numOutputs = 0; }, {ok},
     [](Io<T>& io, Vst3Instance&) { EXPECT_TRUE(io.OutputUntouched()); }},
    {"numChannels 0 on both buses", [](Io<T>& io, Vst3Instance&) { io.inBus.numChannels = io.outBus.numChannels = 0; },
     {ok}, [](Io<T>& io, Vst3Instance&) { EXPECT_TRUE(io.OutputUntouched()); }},
    {"numChannels 0 on the input", [](Io<T>& io, Vst3Instance&) { io.inBus.numChannels = 0; }, {ok},
     [](Io<T>& io, Vst3Instance&) { EXPECT_TRUE(io.OutputWrittenEverywhere()); }},
    {"numChannels 0 on the output", [](Io<T>& io, Vst3Instance&) { io.outBus.numChannels = 0; }, {ok},
     [](Io<T>& io, Vst3Instance&) { EXPECT_TRUE(io.OutputUntouched()); }},
    {"one channel on stereo buses", [](Io<T>& io, Vst3Instance&) { io.inBus.numChannels = io.outBus.numChannels = 1; },
     {ok, bad}, nullptr},
    {"null channel array with 2 channels",
     [](Io<T>& io, Vst3Instance&) {
       Io<T>::Bind(io.inBus, nullptr);
       Io<T>::Bind(io.outBus, nullptr);
     },
     {ok, bad}, nullptr},
    {"null input channel array", [](Io<T>& io, Vst3Instance&) { Io<T>::Bind(io.inBus, nullptr); }, {ok, bad}, nullptr},
    {"one null channel pointer on each side",
     [](Io<T>& io, Vst3Instance&) {
       static T* ins[2];
       static T* outs[2];
       ins[0] = io.in[0];
       ins[1] = nullptr;
       outs[0] = nullptr;
       outs[1] = io.out[1];
       Io<T>::Bind(io.inBus, ins);
       Io<T>::Bind(io.outBus, outs);
     },
     {ok, bad}, nullptr},
    {"two buses each way announced, one there",
     [](Io<T>& io, Vst3Instance&) { io.data.numInputs = io.data.numOutputs = 2; },
     {ok, bad}, nullptr},
    {"negative numSamples", [](Io<T>& io, Vst3Instance&) { io.data.numSamples = -5; }, {ok, bad},
     [](Io<T>& io, Vst3Instance&) { EXPECT_TRUE(io.OutputUntouched()); }},
    {"numSamples INT_MIN", [](Io<T>& io, Vst3Instance&) { io.data.numSamples = INT_MIN; }, {ok, bad},
     [](Io<T>& io, Vst3Instance&) { EXPECT_TRUE(io.OutputUntouched()); }},
    {"unknown sample size", [](Io<T>& io, Vst3Instance&) { io.data.symbolicSampleSize = 7; }, {bad, kResultFalse},
     [](Io<T>& io, Vst3Instance&) { EXPECT_TRUE(io.OutputUntouched()); }},
    {"in place: the outputs are the inputs",
     [](Io<T>& io, Vst3Instance&) { Io<T>::Bind(io.outBus, io.in.Pointers()); },
     {ok}, nullptr},
    {"NaN and infinities in the input",
     [](Io<T>& io, Vst3Instance&) {
       for (int i = 0; i < kBlock; i += 3) io.in[i % 2][i] = (T) (i % 9 == 0 ? kNaN : (i % 2 ? kInf : -kInf));
     },
     {ok}, [](Io<T>& io, Vst3Instance&) { EXPECT_TRUE(io.OutputWrittenEverywhere()); }},
    {"every input sample NaN",
     [](Io<T>& io, Vst3Instance&) {
       for (int c = 0; c < 2; ++c)
         for (int i = 0; i < kBlock; ++i) io.in[c][i] = (T) kNaN;
     },
     {ok}, nullptr},
    {"huge input", [](Io<T>& io, Vst3Instance&) {
       const T huge = sizeof(T) == 4 ? (T) 3e38 : (T) 1.7e308;
       for (int i = 0; i < kBlock; ++i) io.in[0][i] = io.in[1][i] = i % 2 ? huge : -huge;
     },
     {ok}, nullptr},
    {"NaN and infinite parameter points",
     [](Io<T>& io, Vst3Instance&) {
       io.changes->Add(kLevel, 10, kNaN);
       io.changes->Add(kAttack, 20, kInf);
       io.changes->Add(kEffect, 30, -kInf);
       io.changes->Add(kCabinet, 40, kNaN);
       io.changes->Add(kProgram, 50, kNaN);
       io.data.inputParameterChanges = io.changes.get();
     },
     {ok},
     [](Io<T>&, Vst3Instance& plugin) {
       EXPECT_EQ(plugin.controller->getParamNormalized(kLevel), 0.5) << "a NaN point changes nothing";
       EXPECT_EQ(plugin.controller->getParamNormalized(kAttack), 1.0) << "+infinity is the top";
       EXPECT_EQ(plugin.controller->getParamNormalized(kEffect), 0.0) << "-infinity is the bottom";
     }},
    {"points outside 0..1",
     [](Io<T>& io, Vst3Instance&) {
       io.changes->Add(kLevel, 0, 7.5);
       io.changes->Add(kAttack, 0, -3.0);
       io.changes->Add(kProgram, 100, 40.0);
       io.data.inputParameterChanges = io.changes.get();
     },
     {ok}, nullptr},
    {"points outside the block",
     [](Io<T>& io, Vst3Instance&) {
       for (int32 offset : {-5, kBlock, kBlock + 1, 100000, INT_MIN, INT_MAX})
       {
         io.changes->Add(kLevel, offset, 0.25);
         io.changes->Add(kProgram, offset, 2 / 15.0);
       }
       io.data.inputParameterChanges = io.changes.get();
     },
     {ok, bad}, nullptr},
    {"points out of order",
     [](Io<T>& io, Vst3Instance&) {
       io.changes->Add(kLevel, 200, 0.25);
       io.changes->Add(kLevel, 50, 0.75);
       io.changes->Add(kLevel, 50, 0.125);
       io.changes->Add(kLevel, 0, 1.0);
       io.data.inputParameterChanges = io.changes.get();
     },
     {ok, bad}, nullptr},
    {"unknown parameter ids",
     [](Io<T>& io, Vst3Instance&) {
       for (ParamID id : {4u, 5u, 999u, 1001u, kNoParamId, 0x7FFFFFFFu}) io.changes->Add(id, 3, 0.5);
       io.data.inputParameterChanges = io.changes.get();
     },
     {ok},
     [](Io<T>&, Vst3Instance& plugin) {
       EXPECT_EQ(plugin.controller->getParamNormalized(kLevel), 0.5);
       EXPECT_EQ(plugin.controller->getParamNormalized(kProgram), 0.0);
     }},
    {"queues counted but missing, points counted but refused",
     [](Io<T>& io, Vst3Instance&) {
       io.changes->Add(kLevel, 5, 0.25);
       io.changes->Queue(kLevel).extraPoints = 3;
       io.changes->Queue(kAttack).extraPoints = 2;  // a queue of refused points only
       io.changes->extraQueues = 4;
       io.data.inputParameterChanges = io.changes.get();
     },
     {ok, bad}, nullptr},
    {"an empty queue",
     [](Io<T>& io, Vst3Instance&) {
       io.changes->Queue(kLevel);
       io.data.inputParameterChanges = io.changes.get();
     },
     {ok}, [](Io<T>&, Vst3Instance& plugin) { EXPECT_EQ(plugin.controller->getParamNormalized(kLevel), 0.5); }},
    {"a point at every frame",
     [](Io<T>& io, Vst3Instance&) {
       for (int i = 0; i < kBlock; ++i) io.changes->Add(kLevel, i, (i % 8) / 8.0);
       for (int i = 0; i < kBlock; ++i) io.changes->Add(kAttack, i, ((i * 5) % 16) / 16.0);
       io.data.inputParameterChanges = io.changes.get();
     },
     {ok}, nullptr},
    {"a process context full of nonsense",
     [](Io<T>& io, Vst3Instance&) {
       static ProcessContext context;
       std::memset(&context, 0xFF, sizeof context);
       context.sampleRate = kNaN;
       context.tempo = -kInf;
       io.data.processContext = &context;
     },
     {ok}, nullptr},
  };
  return rows;
}

template <class T>
void RunProcessRows()
{
  for (const Row<T>& row : ProcessRows<T>())
  {
    SCOPED_TRACE(row.name);
    Vst3Instance plugin;
    Ptr<HostApplication> host = Make<HostApplication>();
    ASSERT_TRUE(plugin.Create(SharedVst3Module(), host.get())) << plugin.Error();
    ASSERT_TRUE(plugin.Start(44100.0, kBlock, sizeof(T) == 4 ? kSample32 : kSample64));
    Io<T> io;
    row.prepare(io, plugin);
    const tresult r = plugin.processor->process(io.data);
    bool acceptable = false;
    for (tresult a : row.answers) acceptable = acceptable || r == a;
    EXPECT_TRUE(acceptable) << "process answered " << r;
    EXPECT_TRUE(io.GuardsIntact()) << "written outside the buffers";
    EXPECT_TRUE(io.OutputFinite());
    EXPECT_TRUE(ParamsInRange(plugin.controller.get()));
    if (row.check) row.check(io, plugin);
    EXPECT_TRUE(ProcessesNormally<T>(plugin.processor.get()));
    EXPECT_TRUE(ParamsInRange(plugin.controller.get()));
  }
}

}  // namespace

TEST_F(Vst3Test, OddProcessData32)
{
  RunProcessRows<float>();
}

TEST_F(Vst3Test, OddProcessData64)
{
  RunProcessRows<double>();
}

// Data that says 32-bit while the instance was set up for 64-bit (and the other way): the block's
// own sample size decides, never more bytes than its buffers hold are touched.
TEST_F(Vst3Test, SampleSizeOfTheBlockNotOfTheSetup)
{
  {
    Vst3Instance plugin;
    ASSERT_NO_FATAL_FAILURE(Create(plugin));
    ASSERT_TRUE(plugin.Start(44100.0, kBlock, kSample64));
    Io<float> io;
    const tresult r = plugin.processor->process(io.data);
    EXPECT_TRUE(r == kResultOk || r == kInvalidArgument) << r;
    EXPECT_TRUE(io.GuardsIntact());
    EXPECT_TRUE(io.OutputFinite());
    EXPECT_TRUE(ProcessesNormally<double>(plugin.processor.get()));
  }
  {
    Vst3Instance plugin;
    ASSERT_NO_FATAL_FAILURE(Create(plugin));
    ASSERT_TRUE(plugin.Start(44100.0, kBlock, kSample32));
    Io<double> io;
    const tresult r = plugin.processor->process(io.data);
    EXPECT_TRUE(r == kResultOk || r == kInvalidArgument) << r;
    EXPECT_TRUE(io.GuardsIntact());
    EXPECT_TRUE(io.OutputFinite());
    EXPECT_TRUE(ProcessesNormally<float>(plugin.processor.get()));
  }
}

// In-place buffers give the same samples as separate ones.
TEST_F(Vst3Test, InPlaceEqualsSeparateBuffers)
{
  for (int32 size : {kSample32, kSample64})
  {
    SCOPED_TRACE(size == kSample32 ? "32-bit" : "64-bit");
    Vst3Instance a, b;
    ASSERT_NO_FATAL_FAILURE(Create(a));
    ASSERT_NO_FATAL_FAILURE(Create(b));
    ASSERT_TRUE(a.Start(48000.0, kBlock, size));
    ASSERT_TRUE(b.Start(48000.0, kBlock, size));
    for (int block = 0; block < 6; ++block)
    {
      if (size == kSample32)
      {
        Io<float> separate, inPlace;
        Io<float>::Bind(inPlace.outBus, inPlace.in.Pointers());
        ASSERT_EQ(a.processor->process(separate.data), kResultOk);
        ASSERT_EQ(b.processor->process(inPlace.data), kResultOk);
        for (int c = 0; c < 2; ++c)
          for (int i = 0; i < kBlock; ++i) ASSERT_EQ(separate.out[c][i], inPlace.in[c][i]) << block << " " << c << " " << i;
      }
      else
      {
        Io<double> separate, inPlace;
        Io<double>::Bind(inPlace.outBus, inPlace.in.Pointers());
        ASSERT_EQ(a.processor->process(separate.data), kResultOk);
        ASSERT_EQ(b.processor->process(inPlace.data), kResultOk);
        for (int c = 0; c < 2; ++c)
          for (int i = 0; i < kBlock; ++i) ASSERT_EQ(separate.out[c][i], inPlace.in[c][i]) << block << " " << c << " " << i;
      }
    }
  }
}

// A block longer than maxSamplesPerBlock is processed in full, with the sound of VST 2 given the
// same block after a smaller block size.
TEST_F(Vst3Test, BlocksLongerThanAnnouncedAreProcessedInFull)
{
  for (int frames : {257, 1000, 5000})
  {
    SCOPED_TRACE(frames);
    Script script;
    script.maxBlock = 64;
    script.blocks = {frames};
    script.changes = {{0, kLevel, 0.75}, {frames / 2, kAttack, 0.25}, {frames - 1, kLevel, 0.5}};
    const auto input = TestSignal(frames * 2, script.sampleRate);
    Vst3Instance plugin;
    ASSERT_NO_FATAL_FAILURE(Create(plugin));
    ASSERT_TRUE(plugin.Start(script.sampleRate, script.maxBlock, kSample32));
    Vst2Instance v2(Module2());
    ASSERT_NE(v2.effect, nullptr);
    v2.Start((float) script.sampleRate, script.maxBlock);
    std::vector<std::vector<double>> out3, out2;
    ASSERT_TRUE(RenderVst3<float>(plugin, script, input, out3));
    RenderVst2<float>(v2, script, input, out2);
    for (int c = 0; c < 2; ++c) EXPECT_EQ(FirstDifference(out3[(size_t) c], out2[(size_t) c]), -1) << c;
  }
}

// Before setActive(true), and after setActive(false), process answers kNotInitialized, silences
// the outputs it was given and writes nothing outside them.
TEST_F(Vst3Test, ProcessWhileInactive)
{
  const struct
  {
    const char* name;
    bool setup, activateFirst;
  } cases[] = {
    {"fresh instance", false, false},
    {"set up, never active", true, false},
    {"active, then inactive again", true, true},
  };
  for (const auto& k : cases)
  {
    SCOPED_TRACE(k.name);
    Vst3Instance plugin;
    ASSERT_NO_FATAL_FAILURE(Create(plugin));
    if (k.setup)
    {
      ProcessSetup setup{kRealtime, kSample32, kBlock, 44100.0};
      ASSERT_EQ(plugin.processor->setupProcessing(setup), kResultOk);
    }
    if (k.activateFirst)
    {
      ASSERT_TRUE(plugin.Start(44100.0, kBlock));
      plugin.Stop();
    }
    Io<float> io;
    io.changes->Add(kLevel, 0, 0.125);
    io.data.inputParameterChanges = io.changes.get();
    EXPECT_EQ(plugin.processor->process(io.data), kNotInitialized);
    EXPECT_TRUE(io.OutputSilent()) << "outputs silenced";
    EXPECT_TRUE(io.GuardsIntact());
    Io<double> io64;
    EXPECT_EQ(plugin.processor->process(io64.data), kNotInitialized);
    EXPECT_TRUE(io64.OutputSilent());
    EXPECT_TRUE(io64.GuardsIntact());
    // Then activated it works.
    ASSERT_TRUE(plugin.Start(44100.0, kBlock));
    EXPECT_TRUE(ProcessesNormally<float>(plugin.processor.get()));
  }
}

TEST_F(Vst3Test, SetupProcessingRefusesImpossibleValues)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const ProcessSetup refused[] = {
    {kRealtime, kSample32, kBlock, 0.0},    {kRealtime, kSample32, kBlock, -44100.0},
    {kRealtime, kSample32, kBlock, nan},    {kRealtime, kSample32, kBlock, inf},
    {kRealtime, kSample32, kBlock, -inf},   {kRealtime, kSample32, 0, 44100.0},
    {kRealtime, kSample32, -1, 44100.0},    {kRealtime, kSample32, INT_MIN, 44100.0},
    {kRealtime, 2, kBlock, 44100.0},        {kRealtime, -1, kBlock, 44100.0},
  };
  Vst3Instance plugin;
  ASSERT_NO_FATAL_FAILURE(Create(plugin));
  for (const ProcessSetup& s : refused)
  {
    SCOPED_TRACE("rate " + std::to_string(s.sampleRate) + ", block " + std::to_string(s.maxSamplesPerBlock) +
                 ", size " + std::to_string(s.symbolicSampleSize));
    ProcessSetup copy = s;
    EXPECT_EQ(plugin.processor->setupProcessing(copy), kInvalidArgument);
  }
  // Odd but possible setups are taken, and the effect still gives finite sound.
  const ProcessSetup taken[] = {
    {kRealtime, kSample32, 1, 44100.0},         {kRealtime, kSample64, 1 << 20, 48000.0},
    {kRealtime, kSample32, kBlock, 1.0},        {kRealtime, kSample32, kBlock, 1234567.8},
    {kOffline, kSample64, kBlock, 12345.678},   {kPrefetch, kSample32, kBlock, 22050.0},
  };
  for (const ProcessSetup& s : taken)
  {
    SCOPED_TRACE("rate " + std::to_string(s.sampleRate) + ", block " + std::to_string(s.maxSamplesPerBlock));
    ProcessSetup copy = s;
    ASSERT_EQ(plugin.processor->setupProcessing(copy), kResultOk);
    ASSERT_EQ(plugin.component->setActive(1), kResultOk);
    Io<float> io32;
    Io<double> io64;
    if (s.symbolicSampleSize == kSample32)
    {
      EXPECT_EQ(plugin.processor->process(io32.data), kResultOk);
      EXPECT_TRUE(io32.OutputFinite());
      EXPECT_TRUE(io32.GuardsIntact());
    }
    else
    {
      EXPECT_EQ(plugin.processor->process(io64.data), kResultOk);
      EXPECT_TRUE(io64.OutputFinite());
      EXPECT_TRUE(io64.GuardsIntact());
    }
    ASSERT_EQ(plugin.component->setActive(0), kResultOk);
  }
}

TEST_F(Vst3Test, BadBusArguments)
{
  Vst3Instance plugin;
  ASSERT_NO_FATAL_FAILURE(Create(plugin));
  IComponent* c = plugin.component.get();
  const struct
  {
    MediaType type;
    BusDirection dir;
    int32 index;
  } bad[] = {
    {kAudio, kInput, 1},  {kAudio, kOutput, 1}, {kAudio, kInput, -1}, {kAudio, kOutput, INT_MAX},
    {kAudio, 2, 0},       {kAudio, -1, 0},      {kEvent, kInput, 0},  {kEvent, kOutput, 0},
    {2, kInput, 0},       {-1, kOutput, 0},     {INT_MIN, INT_MIN, INT_MIN},
  };
  for (const auto& k : bad)
  {
    SCOPED_TRACE("type " + std::to_string(k.type) + ", direction " + std::to_string(k.dir) + ", index " +
                 std::to_string(k.index));
    BusInfo info;
    std::memset(&info, 0x55, sizeof info);
    EXPECT_EQ(c->getBusInfo(k.type, k.dir, k.index, info), kInvalidArgument);
    EXPECT_NE(c->activateBus(k.type, k.dir, k.index, 1), kResultOk);
    if (k.type == kAudio)
    {
      SpeakerArrangement arr = 0x77;
      EXPECT_EQ(plugin.processor->getBusArrangement(k.dir, k.index, arr), kInvalidArgument);
    }
  }
  for (MediaType type : {2, -1, 100})
    for (BusDirection dir : {(BusDirection) kInput, (BusDirection) kOutput, 2})
      EXPECT_EQ(c->getBusCount(type, dir), 0) << type << " " << dir;
  EXPECT_EQ(c->getBusCount(kAudio, 2), 0);
  ASSERT_TRUE(plugin.Start(44100.0, kBlock));
  EXPECT_TRUE(ProcessesNormally<float>(plugin.processor.get()));
}

// Null pointers where the plug-in writes or reads: refused, never followed.
TEST_F(Vst3Test, NullPointers)
{
  Vst3Instance plugin;
  ASSERT_NO_FATAL_FAILURE(Create(plugin));
  IComponent* c = plugin.component.get();
  IEditController* ec = plugin.controller.get();
  EXPECT_NE(c->getState(nullptr), kResultOk);
  EXPECT_NE(c->setState(nullptr), kResultOk);
  EXPECT_NE(ec->setComponentState(nullptr), kResultOk);
  ec->getState(nullptr);  // the controller's own state is nothing either way
  ec->setState(nullptr);
  void* obj = reinterpret_cast<void*>((uintptr_t) 0x1234);
  EXPECT_NE(c->queryInterface(nullptr, &obj), kResultOk);
  EXPECT_EQ(obj, nullptr);
  EXPECT_NE(c->queryInterface(IID_IComponent.Data(), nullptr), kResultOk);
  EXPECT_NE(c->getControllerClassId(nullptr), kResultOk);
  EXPECT_NE(ec->getParamStringByValue(kLevel, 0.5, nullptr), kResultOk);
  ParamValue v = 0.5;
  EXPECT_NE(ec->getParamValueByString(kLevel, nullptr, v), kResultOk);
  EXPECT_EQ(ec->createView(nullptr), nullptr);
  EXPECT_EQ(ec->createView("no such view"), nullptr);
  EXPECT_NE(plugin.units->getProgramName(1000, 0, nullptr), kResultOk);
  String128 text;
  EXPECT_NE(plugin.units->getProgramInfo(1000, 0, nullptr, text), kResultOk);
  EXPECT_NE(plugin.units->getProgramInfo(1000, 0, "key", nullptr), kResultOk);
  EXPECT_NE(plugin.units->getProgramPitchName(1000, 0, 60, nullptr), kResultOk);
  EXPECT_NE(plugin.units->setUnitProgramData(1000, 0, nullptr), kResultOk);
  SpeakerArrangement st = kArrStereo;
  EXPECT_EQ(plugin.processor->setBusArrangements(nullptr, 1, &st, 1), kInvalidArgument);
  EXPECT_EQ(plugin.processor->setBusArrangements(&st, 1, nullptr, 1), kInvalidArgument);
  EXPECT_EQ(ec->setComponentHandler(nullptr), kResultOk);
  // Still whole.
  EXPECT_TRUE(ParamsInRange(ec));
  ASSERT_TRUE(plugin.Start(44100.0, kBlock));
  EXPECT_TRUE(ProcessesNormally<float>(plugin.processor.get()));
}

// initialize twice, terminate twice, setActive and setProcessing out of order: answers, no crash,
// and the instance still works when brought up properly.
TEST_F(Vst3Test, CallsOutOfOrder)
{
  Ptr<HostApplication> host = Make<HostApplication>();
  Ptr<IComponent> c = Module3().Create<IComponent>(IID_IComponent);
  ASSERT_TRUE(c);
  Ptr<IAudioProcessor> p = Query<IAudioProcessor>(c.get(), IID_IAudioProcessor);
  ASSERT_TRUE(p);
  // Before initialize.
  p->setProcessing(1);
  p->setProcessing(0);
  c->setActive(0);
  c->terminate();
  c->terminate();
  ASSERT_EQ(c->initialize(host.get()), kResultOk);
  c->initialize(host.get());  // a second time without terminate
  c->setActive(1);
  c->setActive(1);
  p->setProcessing(1);
  c->setActive(0);
  p->setProcessing(1);  // processing without being active
  Io<float> io;
  EXPECT_NE(p->process(io.data), kResultOk);
  EXPECT_TRUE(io.GuardsIntact());
  c->setActive(0);
  EXPECT_EQ(c->terminate(), kResultOk);
  EXPECT_EQ(host->RefCount(), 1u);
  ASSERT_EQ(c->initialize(host.get()), kResultOk);
  ProcessSetup setup{kRealtime, kSample32, kBlock, 44100.0};
  ASSERT_EQ(p->setupProcessing(setup), kResultOk);
  ASSERT_EQ(c->setActive(1), kResultOk);
  ASSERT_EQ(p->setProcessing(1), kResultOk);
  EXPECT_TRUE(ProcessesNormally<float>(p.get()));
  c->terminate();  // while active and processing
  EXPECT_EQ(host->RefCount(), 1u);
  p.Reset();
  EXPECT_EQ(c->release(), 0u);
  c.Detach();
}
