#pragma once
// What the CLAP suite's tests share: a fixture with the CLAP module and the VST 2 module of the
// tree loaded, and the renderer that plays a script of blocks and parameter changes through a CLAP
// instance (parameter value events at their frames inside each block). The script, the test
// signal, the guarded channel buffers and the VST 2 renderer (blocks split at the changes) are the
// VST 3 suite's (tests/vst3/Vst3Support.h).

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/clap/ClapTestHost.h"
#include "tests/vst3/Vst3Support.h"

namespace claptest
{

using namespace claphost;
using vst3test::Channels;
using vst3test::Script;
using vst3test::TestSignal;
using vst3test::FirstDifference;

constexpr clap::Id kLevel = 0;
constexpr clap::Id kAttack = 1;
constexpr clap::Id kEffect = 2;
constexpr clap::Id kCabinet = 3;
constexpr int kNumParams = 4;

class ClapTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ClapModule& module = SharedClapModule();
    ASSERT_TRUE(module.factory) << "CLAP module " << ClapModulePath() << ": " << module.Error();
    vst3host::Vst2Module& v2 = vst3host::SharedVst2Module();
    ASSERT_TRUE(v2.entry) << "VST 2 module " << vst3host::Vst2ModulePath() << ": " << v2.Error();
  }
  static ClapModule& Module() { return SharedClapModule(); }
  static vst3host::Vst2Module& Module2() { return vst3host::SharedVst2Module(); }

  // A new instance made with `host` (the fixture's own when null).
  void Create(ClapInstance& instance, TestHost* host = nullptr)
  {
    ASSERT_TRUE(instance.Create(Module(), host ? *host : mHost)) << instance.Error();
  }

  TestHost mHost;
};

// One block's audio ports over guarded channel buffers (32- or 64-bit); inPlace makes the output
// port use the input's buffers.
template <class T>
struct Ports
{
  Ports(int frames, int channels = 2, bool inPlace = false)
      : in(channels, frames), out(channels, frames, T(99)), mInPlace(inPlace)
  {
    std::memset(&inPort, 0, sizeof inPort);
    std::memset(&outPort, 0, sizeof outPort);
    inPort.channelCount = outPort.channelCount = (uint32_t) channels;
    Bind(inPort, in.Pointers());
    Bind(outPort, inPlace ? in.Pointers() : out.Pointers());
  }
  static void Bind(clap::AudioBuffer& port, T** pointers)
  {
    if (sizeof(T) == 4)
      port.data32 = reinterpret_cast<float**>(pointers);
    else
      port.data64 = reinterpret_cast<double**>(pointers);
  }
  Channels<T>& Output() { return mInPlace ? in : out; }
  // A process record for n frames over these ports with the given events.
  clap::Process Make(uint32_t frames, const clap::InputEvents* events, const clap::OutputEvents* outEvents)
  {
    clap::Process p;
    std::memset(&p, 0, sizeof p);
    p.steadyTime = -1;
    p.framesCount = frames;
    p.audioInputs = &inPort;
    p.audioOutputs = &outPort;
    p.audioInputsCount = 1;
    p.audioOutputsCount = 1;
    p.inEvents = events;
    p.outEvents = outEvents;
    return p;
  }

  Channels<T> in, out;
  clap::AudioBuffer inPort, outPort;

private:
  bool mInPlace;
};

// Plays `input` through a started CLAP instance with the script's blocks; each block's changes are
// parameter value events at their offsets. The output channels come back as doubles (floats
// widened exactly). False when a process call did not answer CONTINUE or a guard was damaged.
template <class T>
bool RenderClap(ClapInstance& plugin, const Script& script, const std::vector<std::vector<double>>& input,
                std::vector<std::vector<double>>& output, bool inPlace = false)
{
  const int frames = (int) input[0].size();
  output.assign(2, std::vector<double>((size_t) frames, 0.0));
  int largest = 1;
  for (int b : script.blocks) largest = b > largest ? b : largest;
  Ports<T> ports(largest, 2, inPlace);
  size_t turn = 0;
  size_t next = 0;
  bool ok = true;
  for (int start = 0; start < frames;)
  {
    int n = script.blocks[turn++ % script.blocks.size()];
    n = frames - start < n ? frames - start : n;
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < n; ++i) ports.in[c][i] = (T) input[(size_t) c][(size_t) (start + i)];
    EventList events;
    while (next < script.changes.size() && script.changes[next].frame < start + n)
    {
      const vst3test::Change& ch = script.changes[next++];
      events.Value((uint32_t) (ch.frame - start), ch.id, ch.value);
    }
    OutputList out;
    const clap::Process p = ports.Make((uint32_t) n, events.Get(), out.Get());
    if (plugin.plugin->process(plugin.plugin, &p) != clap::kProcessContinue) ok = false;
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < n; ++i) output[(size_t) c][(size_t) (start + i)] = (double) ports.Output()[c][i];
    start += n;
  }
  return ok && ports.in.GuardsIntact() && ports.out.GuardsIntact();
}

// The VST 2 bank chunk of an instance set to plain values (negative: left alone).
inline void SetVst2(vst3host::Vst2Instance& v2, const double (&values)[kNumParams])
{
  for (int i = 0; i < kNumParams; ++i)
    if (values[i] >= 0) v2.Set(i, (float) values[i]);
}

// The same values through flush, as a host sets them while the plug-in is not processing.
inline void SetClap(const ClapInstance& plugin, const double (&values)[kNumParams])
{
  EventList events;
  for (int i = 0; i < kNumParams; ++i)
    if (values[i] >= 0) events.Value(0, (clap::Id) i, values[i]);
  plugin.Flush(events);
}

}  // namespace claptest
