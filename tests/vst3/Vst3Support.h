#pragma once
// What the VST 3 suite's tests share: a fixture that has both modules of the tree loaded, channel
// buffers with guard margins, the test signal, and the renderers that play the same script of
// blocks and parameter changes through a VST 3 instance (points in the blocks' parameter queues)
// and through a VST 2 instance (setParameter / effSetProgram with the blocks split at the points).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/vst3/Vst3TestHost.h"

namespace vst3test
{

using namespace vst3host;

constexpr vst3::ParamID kLevel = 0;
constexpr vst3::ParamID kAttack = 1;
constexpr vst3::ParamID kEffect = 2;
constexpr vst3::ParamID kCabinet = 3;
constexpr vst3::ParamID kProgram = 1000;
constexpr int kNumParams = 4;  // the effect's own; the program is the fifth VST 3 parameter
constexpr int kNumPrograms = 16;

// Every test starts with both modules loaded (once for the process, as a host keeps them).
class Vst3Test : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Vst3Module& v3 = SharedVst3Module();
    ASSERT_TRUE(v3.factory) << "VST 3 module " << Vst3ModulePath() << ": " << v3.Error();
    Vst2Module& v2 = SharedVst2Module();
    ASSERT_TRUE(v2.entry) << "VST 2 module " << Vst2ModulePath() << ": " << v2.Error();
  }

  static Vst3Module& Module3() { return SharedVst3Module(); }
  static Vst2Module& Module2() { return SharedVst2Module(); }

  // A new instance initialised with `host` (a fresh host application when null).
  void Create(Vst3Instance& instance, vst3::FUnknown* host = nullptr)
  {
    if (!host)
    {
      mHosts.push_back(Make<HostApplication>());
      host = mHosts.back().get();
    }
    ASSERT_TRUE(instance.Create(Module3(), host)) << instance.Error();
  }

private:
  std::vector<Ptr<HostApplication>> mHosts;
};

// Every parameter, the program included, holds a normalised value inside 0..1 (NaN fails).
inline ::testing::AssertionResult ParamsInRange(vst3::IEditController* c)
{
  for (vst3::ParamID id : {kLevel, kAttack, kEffect, kCabinet, kProgram})
  {
    const double v = c->getParamNormalized(id);
    if (!(v >= 0.0 && v <= 1.0)) return ::testing::AssertionFailure() << "parameter " << id << " holds " << v;
  }
  return ::testing::AssertionSuccess();
}

// ---- Channel buffers with guards ----

// `channels` buffers of `frames` samples, each inside a larger allocation whose samples before and
// after hold a guard value: reads outside a block show as changed output, writes as damaged guards.
template <class T>
class Channels
{
public:
  static constexpr int kMargin = 32;

  Channels(int channels, int frames, T fill = T(0), T guard = T(-7777.25))
      : mFrames(frames), mGuard(guard), mStore((size_t) channels, std::vector<T>((size_t) (frames + 2 * kMargin), guard))
  {
    for (auto& s : mStore)
      for (int i = 0; i < frames; ++i) s[(size_t) (kMargin + i)] = fill;
    for (auto& s : mStore) mPointers.push_back(s.data() + kMargin);
  }
  T* operator[](int c) { return mPointers[(size_t) c]; }
  const T* operator[](int c) const { return mPointers[(size_t) c]; }
  T** Pointers() { return mPointers.data(); }
  int Count() const { return (int) mStore.size(); }
  int Frames() const { return mFrames; }
  void Fill(T value)
  {
    for (T* p : mPointers)
      for (int i = 0; i < mFrames; ++i) p[i] = value;
  }
  // Every guard sample still holds its bits.
  bool GuardsIntact() const
  {
    for (const auto& s : mStore)
      for (size_t i = 0; i < s.size(); ++i)
      {
        if (i >= (size_t) kMargin && i < (size_t) (kMargin + mFrames)) continue;
        if (std::memcmp(&s[i], &mGuard, sizeof(T)) != 0) return false;
      }
    return true;
  }
  bool AllFinite() const
  {
    for (const T* p : mPointers)
      for (int i = 0; i < mFrames; ++i)
        if (!std::isfinite(p[i])) return false;
    return true;
  }

private:
  int mFrames;
  T mGuard;
  std::vector<std::vector<T>> mStore;
  std::vector<T*> mPointers;
};

// ---- The test signal ----

// Two channels whose sum never comes near zero (at least 0.08 in size, its sign flipping every 257
// frames): the effect adds a noise table of about 1e-20 to the sum of its inputs, which is below
// half a unit in the last place of such sums and so never shows. Each module has its own noise
// generator, advanced by every reset it ever did, so a signal near zero would make the two
// modules differ by their histories, not by their code.
inline std::vector<std::vector<double>> TestSignal(int frames, double sampleRate, int channels = 2)
{
  const double pi = 3.14159265358979323846;
  std::vector<std::vector<double>> s((size_t) channels, std::vector<double>((size_t) frames));
  for (int i = 0; i < frames; ++i)
  {
    const double sign = (i / 257) % 2 ? -1.0 : 1.0;
    const double sine = 0.5 + 0.5 * std::sin(2.0 * pi * 220.0 * i / sampleRate);
    const int t = i % 100;
    const double tri = (t < 50 ? t : 100 - t) / 50.0;
    s[0][(size_t) i] = sign * (0.05 + 0.4 * sine);
    if (channels > 1) s[1][(size_t) i] = sign * (0.03 + 0.15 * tri);
  }
  return s;
}

// ---- Scripts: blocks and parameter changes ----

struct Change
{
  int frame;  // absolute frame the value takes effect at
  vst3::ParamID id;
  double value;  // normalised; a program's index / 15 for kProgram
};

struct Script
{
  double sampleRate = 44100.0;
  int maxBlock = 512;
  std::vector<int> blocks;  // sizes in turn, up to the signal's length
  std::vector<Change> changes;  // in order of frame (same frame: in this order)
  bool mono = false;  // mono buses (1 in / 1 out) instead of stereo
};

inline int ProgramIndex(double normalized)
{
  return (int) std::floor(normalized * (kNumPrograms - 1) + 0.5);
}

// Plays `input` through a started VST 3 instance with the script's blocks; each block's changes
// go into its parameter queues at their offsets. The output channels come back as doubles (floats
// widened exactly). False when a process call did not answer kResultOk.
template <class T>
bool RenderVst3(Vst3Instance& plugin, const Script& script, const std::vector<std::vector<double>>& input,
                std::vector<std::vector<double>>& output)
{
  const int channels = script.mono ? 1 : 2;
  const int frames = (int) input[0].size();
  output.assign((size_t) channels, std::vector<double>((size_t) frames, 0.0));
  int largest = 1;
  for (int b : script.blocks) largest = b > largest ? b : largest;
  Channels<T> in(channels, largest), out(channels, largest);
  size_t turn = 0;
  size_t next = 0;
  for (int start = 0; start < frames;)
  {
    int n = script.blocks[turn++ % script.blocks.size()];
    n = frames - start < n ? frames - start : n;
    for (int c = 0; c < channels; ++c)
      for (int i = 0; i < n; ++i) in[c][i] = (T) input[(size_t) c][(size_t) (start + i)];
    Ptr<ParameterChanges> changes = Make<ParameterChanges>();
    while (next < script.changes.size() && script.changes[next].frame < start + n)
    {
      const Change& ch = script.changes[next++];
      changes->Add(ch.id, ch.frame - start, ch.value);
    }
    vst3::AudioBusBuffers inBus{}, outBus{};
    inBus.numChannels = channels;
    outBus.numChannels = channels;
    if (sizeof(T) == sizeof(float))
    {
      inBus.channelBuffers32 = reinterpret_cast<float**>(in.Pointers());
      outBus.channelBuffers32 = reinterpret_cast<float**>(out.Pointers());
    }
    else
    {
      inBus.channelBuffers64 = reinterpret_cast<double**>(in.Pointers());
      outBus.channelBuffers64 = reinterpret_cast<double**>(out.Pointers());
    }
    vst3::ProcessData data{};
    data.processMode = vst3::kRealtime;
    data.symbolicSampleSize = sizeof(T) == sizeof(float) ? vst3::kSample32 : vst3::kSample64;
    data.numSamples = n;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    data.inputParameterChanges = changes->getParameterCount() > 0 ? changes.get() : nullptr;
    if (plugin.processor->process(data) != vst3::kResultOk) return false;
    for (int c = 0; c < channels; ++c)
      for (int i = 0; i < n; ++i) output[(size_t) c][(size_t) (start + i)] = (double) out[c][i];
    start += n;
  }
  return in.GuardsIntact() && out.GuardsIntact();
}

// The same script through a VST 2 instance (already started at the script's rate and block
// size): each block is split at the frames of its changes, which are applied with setParameter
// ((float) value) or, for the program, effSetProgram.
template <class T>
void RenderVst2(Vst2Instance& plugin, const Script& script, const std::vector<std::vector<double>>& input,
                std::vector<std::vector<double>>& output)
{
  const int channels = script.mono ? 1 : 2;
  const int frames = (int) input[0].size();
  output.assign((size_t) channels, std::vector<double>((size_t) frames, 0.0));
  int largest = 1;
  for (int b : script.blocks) largest = b > largest ? b : largest;
  // The effect always has two inputs and two outputs: in mono the second input is silence and
  // the second output is not compared.
  Channels<T> in(2, largest), out(2, largest);
  size_t turn = 0;
  size_t next = 0;
  auto run = [&](int from, int to) {
    if (to <= from) return;
    T* ins[2] = {in[0] + from, in[1] + from};
    T* outs[2] = {out[0] + from, out[1] + from};
    if (sizeof(T) == sizeof(float))
      plugin.effect->processReplacing(plugin.effect, reinterpret_cast<float**>(ins), reinterpret_cast<float**>(outs),
                                      to - from);
    else
      plugin.effect->processDoubleReplacing(plugin.effect, reinterpret_cast<double**>(ins),
                                            reinterpret_cast<double**>(outs), to - from);
  };
  for (int start = 0; start < frames;)
  {
    int n = script.blocks[turn++ % script.blocks.size()];
    n = frames - start < n ? frames - start : n;
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < n; ++i) in[c][i] = c < channels ? (T) input[(size_t) c][(size_t) (start + i)] : T(0);
    int done = 0;
    while (next < script.changes.size() && script.changes[next].frame < start + n)
    {
      const Change& ch = script.changes[next++];
      run(done, ch.frame - start);
      done = ch.frame - start > done ? ch.frame - start : done;
      if (ch.id == kProgram)
        plugin.Dispatch(effSetProgram, 0, ProgramIndex(ch.value));
      else
        plugin.Set((int) ch.id, (float) ch.value);
    }
    run(done, n);
    for (int c = 0; c < channels; ++c)
      for (int i = 0; i < n; ++i) output[(size_t) c][(size_t) (start + i)] = (double) out[c][i];
    start += n;
  }
}

// The VST 2 speaker arrangement of `channels` channels.
inline VstSpeakerArrangement Vst2Speakers(int channels)
{
  VstSpeakerArrangement a;
  std::memset(&a, 0, sizeof a);
  a.type = channels == 1 ? 0 : 1;
  a.numChannels = channels;
  return a;
}

// The first position where two renders differ bit for bit, or -1.
inline long FirstDifference(const std::vector<double>& a, const std::vector<double>& b)
{
  if (a.size() != b.size()) return 0;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::memcmp(&a[i], &b[i], sizeof(double)) != 0) return (long) i;
  return -1;
}

// A string of the VST 3 controller for a value.
inline std::string ParamString(vst3::IEditController* c, vst3::ParamID id, double value, vst3::tresult* result = nullptr)
{
  vst3::String128 text;
  for (auto& u : text) u = 0x2A;  // '*' everywhere: a missing terminator shows
  const vst3::tresult r = c->getParamStringByValue(id, value, text);
  if (result) *result = r;
  return Ascii(text, 128);
}

// A VST 2 parameter's display text at the float nearest `value`.
inline std::string Vst2Display(Vst2Instance& v2, int index, double value)
{
  v2.Set(index, (float) value);
  return v2.Text(effGetParamDisplay, index);
}

}  // namespace vst3test
