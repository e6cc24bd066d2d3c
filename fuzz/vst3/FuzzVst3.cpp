// libFuzzer target: sequences of VST 3 host calls on one component-and-controller object: state
// streams of arbitrary bytes read in arbitrary pieces (or failing), bus arrangements and
// activations, setups with any rate and block size, activation out of order, parameter values
// (NaN and infinities among them) and typed texts, and audio blocks of both sample sizes with
// parameter points at any offsets, blocks longer than announced, missing buffers and in-place
// processing.
//
// Stops the run when an active block yields a non-finite sample, a block writes outside the
// host's buffers, a parameter leaves 0..1, or a call answers with a result code no rule allows.

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "vst3/IPlugVST3.h"

using namespace vst3;

namespace
{

[[noreturn]] void Fail(const char* what)
{
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

void Require(bool ok, const char* what)
{
  if (!ok) Fail(what);
}

// A state stream over fuzzed bytes: each read hands out at most `piece` bytes; `failAt` makes the
// read that reaches it fail.
class FuzzStream final : public IBStream
{
public:
  std::vector<unsigned char> bytes;
  size_t pos = 0;
  int piece = 4096;
  size_t failAt = (size_t) -1;

  tresult VST3_API queryInterface(const TUID, void** obj) override
  {
    if (obj) *obj = nullptr;
    return kNoInterface;
  }
  uint32 VST3_API addRef() override { return 1; }
  uint32 VST3_API release() override { return 1; }
  tresult VST3_API read(void* buffer, int32 numBytes, int32* numBytesRead) override
  {
    if (pos >= failAt) return kInternalError;
    size_t n = numBytes < 0 ? 0 : (size_t) numBytes;
    if (n > (size_t) piece) n = (size_t) piece;
    if (n > bytes.size() - pos) n = bytes.size() - pos;
    if (n) std::memcpy(buffer, bytes.data() + pos, n);
    pos += n;
    if (numBytesRead) *numBytesRead = (int32) n;
    return kResultOk;
  }
  tresult VST3_API write(void* buffer, int32 numBytes, int32* numBytesWritten) override
  {
    const unsigned char* b = static_cast<const unsigned char*>(buffer);
    bytes.insert(bytes.end(), b, b + numBytes);
    if (numBytesWritten) *numBytesWritten = numBytes;
    return kResultOk;
  }
  tresult VST3_API seek(int64, int32, int64*) override { return kNotImplemented; }
  tresult VST3_API tell(int64* p) override
  {
    if (p) *p = (int64) pos;
    return kResultOk;
  }
};

struct Point
{
  int32 offset;
  ParamValue value;
};

class FuzzQueue final : public IParamValueQueue
{
public:
  ParamID id = 0;
  std::vector<Point> points;
  tresult VST3_API queryInterface(const TUID, void** obj) override
  {
    if (obj) *obj = nullptr;
    return kNoInterface;
  }
  uint32 VST3_API addRef() override { return 1; }
  uint32 VST3_API release() override { return 1; }
  ParamID VST3_API getParameterId() override { return id; }
  int32 VST3_API getPointCount() override { return (int32) points.size(); }
  tresult VST3_API getPoint(int32 index, int32& sampleOffset, ParamValue& value) override
  {
    if (index < 0 || index >= (int32) points.size()) return kInvalidArgument;
    sampleOffset = points[(size_t) index].offset;
    value = points[(size_t) index].value;
    return kResultOk;
  }
  tresult VST3_API addPoint(int32, ParamValue, int32&) override { return kNotImplemented; }
};

class FuzzChanges final : public IParameterChanges
{
public:
  std::vector<FuzzQueue> queues;
  tresult VST3_API queryInterface(const TUID, void** obj) override
  {
    if (obj) *obj = nullptr;
    return kNoInterface;
  }
  uint32 VST3_API addRef() override { return 1; }
  uint32 VST3_API release() override { return 1; }
  int32 VST3_API getParameterCount() override { return (int32) queues.size(); }
  IParamValueQueue* VST3_API getParameterData(int32 index) override
  {
    return index >= 0 && index < (int32) queues.size() ? &queues[(size_t) index] : nullptr;
  }
  IParamValueQueue* VST3_API addParameterData(const ParamID&, int32&) override { return nullptr; }
};

ParamID PickId(FuzzedDataProvider& fdp)
{
  const ParamID ids[] = {0, 1, 2, 3, IPlugVST3::kProgramParamId, 4, 999, kNoParamId};
  return fdp.ConsumeBool() ? fdp.PickValueInArray(ids) : fdp.ConsumeIntegral<ParamID>();
}

ParamValue PickValue(FuzzedDataProvider& fdp)
{
  const ParamValue specials[] = {0.0, 1.0, 0.5, -0.0, -1.0, 2.0, 1e300, std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  return fdp.ConsumeBool() ? fdp.PickValueInArray(specials) : fdp.ConsumeFloatingPointInRange<double>(-0.5, 1.5);
}

constexpr int kGuard = 16;
constexpr float kGuardValue = 1234.5f;

// One audio block of either sample size, with its own guard samples after every channel.
template <typename Sample>
void RunBlock(FuzzedDataProvider& fdp, IAudioProcessor* proc, bool active, int maxBlock)
{
  const int frames = fdp.ConsumeIntegralInRange<int>(0, maxBlock + maxBlock / 2 + 8);
  const int inChannels = fdp.ConsumeIntegralInRange<int>(0, 2);
  const int outChannels = fdp.ConsumeIntegralInRange<int>(0, 2);
  const bool inPlace = fdp.ConsumeBool();
  const bool badSignal = fdp.ConsumeBool();
  std::vector<std::vector<Sample>> in(2, std::vector<Sample>((size_t) frames + kGuard, (Sample) kGuardValue));
  std::vector<std::vector<Sample>> out(2, std::vector<Sample>((size_t) frames + kGuard, (Sample) kGuardValue));
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < frames; ++i)
      in[(size_t) c][(size_t) i] = (Sample) (0.4 * std::sin(0.01 * i * (c + 1)));
  if (badSignal && frames > 0)
    in[0][(size_t) fdp.ConsumeIntegralInRange<int>(0, frames - 1)] = std::numeric_limits<Sample>::quiet_NaN();
  Sample* inPtr[2] = {in[0].data(), in[1].data()};
  Sample* outPtr[2] = {out[0].data(), out[1].data()};
  if (inPlace)
    for (int c = 0; c < 2; ++c) outPtr[c] = inPtr[c];
  if (fdp.ConsumeBool()) inPtr[1] = nullptr;

  AudioBusBuffers inBus = {}, outBus = {};
  inBus.numChannels = inChannels;
  outBus.numChannels = outChannels;
  inBus.channelBuffers32 = reinterpret_cast<Sample32**>(fdp.ConsumeBool() ? inPtr : nullptr);
  outBus.channelBuffers32 = reinterpret_cast<Sample32**>(outPtr);

  FuzzChanges changes;
  const int nQueues = fdp.ConsumeIntegralInRange<int>(0, 20);
  for (int q = 0; q < nQueues; ++q)
  {
    FuzzQueue queue;
    queue.id = PickId(fdp);
    const int nPoints = fdp.ConsumeIntegralInRange<int>(0, 6);
    for (int p = 0; p < nPoints; ++p)
      queue.points.push_back({fdp.ConsumeIntegralInRange<int32>(-2, frames + 2), PickValue(fdp)});
    changes.queues.push_back(queue);
  }

  ProcessData data = {};
  data.symbolicSampleSize = sizeof(Sample) == 4 ? kSample32 : kSample64;
  data.numSamples = frames;
  data.numInputs = fdp.ConsumeBool() ? 1 : 0;
  data.numOutputs = fdp.ConsumeBool() ? 1 : 0;
  data.inputs = data.numInputs || fdp.ConsumeBool() ? &inBus : nullptr;
  data.outputs = data.numOutputs || fdp.ConsumeBool() ? &outBus : nullptr;
  data.inputParameterChanges = fdp.ConsumeBool() ? &changes : nullptr;
  const tresult result = proc->process(data);
  Require(result == kResultOk || result == kNotInitialized, "process answered an unexpected code");
  Require(active ? result == kResultOk : result == kNotInitialized, "process ignored the activation state");

  // Nothing past the block; every written sample finite while active.
  for (int c = 0; c < 2; ++c)
  {
    const std::vector<Sample>& buffer = inPlace ? in[(size_t) c] : out[(size_t) c];
    for (int i = frames; i < frames + kGuard; ++i)
      Require(buffer[(size_t) i] == (Sample) kGuardValue, "a block wrote past the host's buffer");
    const bool written = data.numOutputs > 0 && data.outputs && c < outChannels;
    if (active && written && !inPlace)
      for (int i = 0; i < frames; ++i) Require(std::isfinite(buffer[(size_t) i]), "a non-finite sample");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > 8192) return 0;
  FuzzedDataProvider fdp(data, size);
  IPlugVST3* plug = IPlugVST3::Create();
  Require(plug != nullptr, "no instance");
  IAudioProcessor* proc = nullptr;
  IEditController* controller = nullptr;
  Require(plug->queryInterface(IID_IAudioProcessor.Data(), reinterpret_cast<void**>(&proc)) == kResultOk, "no processor");
  Require(plug->queryInterface(IID_IEditController.Data(), reinterpret_cast<void**>(&controller)) == kResultOk,
          "no controller");
  Require(plug->initialize(nullptr) == kResultOk, "initialize failed");

  bool active = false;
  int maxBlock = 1024;
  int steps = 0;
  while (fdp.remaining_bytes() > 0 && steps++ < 64)
  {
    switch (fdp.ConsumeIntegralInRange<int>(0, 9))
    {
      case 0:
      {
        FuzzStream stream;
        stream.bytes = fdp.ConsumeBytes<unsigned char>(fdp.ConsumeIntegralInRange<size_t>(0, 96));
        stream.piece = fdp.ConsumeIntegralInRange<int>(1, 64);
        if (fdp.ConsumeBool()) stream.failAt = fdp.ConsumeIntegralInRange<size_t>(0, 96);
        const tresult r = fdp.ConsumeBool() ? plug->setState(&stream) : controller->setComponentState(&stream);
        Require(r == kResultOk || r == kResultFalse, "setState answered an unexpected code");
        break;
      }
      case 1:
      {
        FuzzStream out;
        Require(plug->getState(&out) == kResultOk && out.bytes.size() == 40, "getState did not give 40 bytes");
        FuzzStream back;
        back.bytes = out.bytes;
        Require(plug->setState(&back) == kResultOk, "the plug-in's own state was refused");
        break;
      }
      case 2:
      {
        const SpeakerArrangement arrs[] = {kArrStereo, kArrMono, kArrEmpty, 0x3F, kSpeakerL};
        SpeakerArrangement in = fdp.PickValueInArray(arrs), out = fdp.PickValueInArray(arrs);
        const tresult r = proc->setBusArrangements(&in, fdp.ConsumeIntegralInRange<int32>(0, 2), &out,
                                                   fdp.ConsumeIntegralInRange<int32>(0, 2));
        Require(r == kResultTrue || r == kResultFalse || r == kInvalidArgument, "setBusArrangements code");
        break;
      }
      case 3:
      {
        ProcessSetup setup = {};
        const double rates[] = {44100.0, 48000.0, 1234.5678, 384000.0, 0.0, -1.0,
                                std::numeric_limits<double>::quiet_NaN(), 1e12};
        setup.sampleRate = fdp.PickValueInArray(rates);
        setup.maxSamplesPerBlock = fdp.ConsumeIntegralInRange<int32>(-1, 4096);
        setup.symbolicSampleSize = fdp.ConsumeIntegralInRange<int32>(-1, 2);
        if (proc->setupProcessing(setup) == kResultOk) maxBlock = setup.maxSamplesPerBlock;
        break;
      }
      case 4:
        active = fdp.ConsumeBool();
        Require(plug->setActive(active ? 1 : 0) == kResultOk, "setActive failed");
        break;
      case 5:
      {
        const ParamID id = PickId(fdp);
        const tresult r = controller->setParamNormalized(id, PickValue(fdp));
        Require(r == kResultOk || r == kInvalidArgument, "setParamNormalized code");
        break;
      }
      case 6:
      {
        TChar text[128] = {};
        const std::vector<uint8_t> bytes = fdp.ConsumeBytes<uint8_t>(fdp.ConsumeIntegralInRange<size_t>(0, 254));
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) text[i / 2] = (TChar) (bytes[i] | bytes[i + 1] << 8);
        ParamValue v = -1.0;
        if (controller->getParamValueByString(PickId(fdp), text, v) == kResultOk)
          Require(v >= 0.0 && v <= 1.0, "a typed text gave a value outside 0..1");
        break;
      }
      case 7:
        RunBlock<float>(fdp, proc, active, maxBlock);
        break;
      case 8:
        RunBlock<double>(fdp, proc, active, maxBlock);
        break;
      default:
        plug->activateBus(fdp.ConsumeIntegralInRange<int32>(-1, 2), fdp.ConsumeIntegralInRange<int32>(-1, 2),
                          fdp.ConsumeIntegralInRange<int32>(-1, 2), fdp.ConsumeBool());
        break;
    }
    for (int i = 0; i < controller->getParameterCount(); ++i)
    {
      ParameterInfo info;
      Require(controller->getParameterInfo(i, info) == kResultOk, "getParameterInfo failed");
      const ParamValue v = controller->getParamNormalized(info.id);
      Require(v >= 0.0 && v <= 1.0, "a parameter outside 0..1");
    }
  }
  plug->setActive(0);
  plug->terminate();
  controller->release();
  proc->release();
  Require(plug->release() == 0, "a reference left over");
  return 0;
}
