// The conversation of a host with one instance, in the order hosts hold it: initialize with the
// host's context, the interfaces asked for, buses and arrangements, sample sizes, setup, bus
// activation, activation, processing, and back down; terminate and initialize again; release.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/vst3/Vst3Support.h"

using namespace vst3host;
using namespace vst3test;
using namespace vst3;

namespace
{

// Processes `blocks` blocks of `frames` frames of the test signal; true when every call answered
// kResultOk, the output is finite and not all silence, and no guard was touched.
template <class T>
::testing::AssertionResult ProcessSome(IAudioProcessor* p, int blocks, int frames, int channels = 2)
{
  const auto signal = TestSignal(frames, 44100.0, channels);
  Channels<T> in(channels, frames), out(channels, frames, T(0));
  double energy = 0;
  for (int b = 0; b < blocks; ++b)
  {
    for (int c = 0; c < channels; ++c)
      for (int i = 0; i < frames; ++i) in[c][i] = (T) signal[(size_t) c][(size_t) i];
    AudioBusBuffers inBus{}, outBus{};
    inBus.numChannels = outBus.numChannels = channels;
    if (sizeof(T) == 4)
    {
      inBus.channelBuffers32 = reinterpret_cast<float**>(in.Pointers());
      outBus.channelBuffers32 = reinterpret_cast<float**>(out.Pointers());
    }
    else
    {
      inBus.channelBuffers64 = reinterpret_cast<double**>(in.Pointers());
      outBus.channelBuffers64 = reinterpret_cast<double**>(out.Pointers());
    }
    ProcessData d{};
    d.symbolicSampleSize = sizeof(T) == 4 ? kSample32 : kSample64;
    d.numSamples = frames;
    d.numInputs = d.numOutputs = 1;
    d.inputs = &inBus;
    d.outputs = &outBus;
    const tresult r = p->process(d);
    if (r != kResultOk) return ::testing::AssertionFailure() << "process answered " << r << " in block " << b;
    if (!out.AllFinite()) return ::testing::AssertionFailure() << "non-finite output in block " << b;
    for (int c = 0; c < channels; ++c)
      for (int i = 0; i < frames; ++i) energy += (double) out[c][i] * (double) out[c][i];
  }
  if (!in.GuardsIntact() || !out.GuardsIntact()) return ::testing::AssertionFailure() << "a guard was written";
  if (!(energy > 0)) return ::testing::AssertionFailure() << "silent output";
  return ::testing::AssertionSuccess();
}

BusInfo Bus(IComponent* c, MediaType type, BusDirection dir, int32 index, tresult* result)
{
  BusInfo info;
  std::memset(&info, 0x55, sizeof info);
  *result = c->getBusInfo(type, dir, index, info);
  return info;
}

}  // namespace

TEST_F(Vst3Test, InitializeKeepsTheHostContextUntilTerminate)
{
  Ptr<HostApplication> host = Make<HostApplication>();
  Ptr<IComponent> c = Module3().Create<IComponent>(IID_IComponent);
  ASSERT_TRUE(c);
  ASSERT_EQ(c->initialize(host.get()), kResultOk);
  Ptr<IEditController> ec = Query<IEditController>(c.get(), IID_IEditController);
  ASSERT_TRUE(ec);
  Ptr<ComponentHandler> handler = Make<ComponentHandler>();
  EXPECT_EQ(ec->setComponentHandler(handler.get()), kResultOk);
  EXPECT_EQ(c->terminate(), kResultOk);
  EXPECT_EQ(host->RefCount(), 1u) << "terminate releases the host context";
  EXPECT_EQ(handler->RefCount(), 1u) << "terminate releases the component handler";
  ec.Reset();
  EXPECT_EQ(PeekRefCount(c.get()), 1u);
}

// The interfaces of the one object: each answers, every one leads back to the same FUnknown,
// and the connection point of split plug-ins is refused.
TEST_F(Vst3Test, QueryInterfaceSet)
{
  Vst3Instance plugin;
  ASSERT_NO_FATAL_FAILURE(Create(plugin));
  IComponent* c = plugin.component.get();
  const struct
  {
    const char* name;
    const Uid* iid;
    bool answered;
  } cases[] = {
    {"FUnknown", &IID_FUnknown, true},
    {"IPluginBase", &IID_IPluginBase, true},
    {"IComponent", &IID_IComponent, true},
    {"IAudioProcessor", &IID_IAudioProcessor, true},
    {"IProcessContextRequirements", &IID_IProcessContextRequirements, true},
    {"IEditController", &IID_IEditController, true},
    {"IUnitInfo", &IID_IUnitInfo, true},
    {"IConnectionPoint", &IID_IConnectionPoint, false},
    {"IEditController2", &IID_IEditController2, false},
    {"IPluginFactory", &IID_IPluginFactory, false},
    {"IBStream", &IID_IBStream, false},
    {"IComponentHandler", &IID_IComponentHandler, false},
    {"IPlugView", &IID_IPlugView, false},
  };
  const uint32 before = PeekRefCount(c);
  Ptr<FUnknown> identity = Query<FUnknown>(c, IID_FUnknown);
  ASSERT_TRUE(identity);
  for (const auto& k : cases)
  {
    SCOPED_TRACE(k.name);
    // Asked of every interface of the object.
    for (FUnknown* from : {(FUnknown*) c, (FUnknown*) plugin.processor.get(), (FUnknown*) plugin.controller.get(),
                           (FUnknown*) plugin.units.get()})
    {
      void* obj = reinterpret_cast<void*>((uintptr_t) 0x1234);
      const tresult r = from->queryInterface(k.iid->Data(), &obj);
      if (k.answered)
      {
        ASSERT_EQ(r, kResultOk);
        ASSERT_NE(obj, nullptr);
        Ptr<FUnknown> got = Ptr<FUnknown>::Adopt(static_cast<FUnknown*>(obj));
        Ptr<FUnknown> back = Query<FUnknown>(got.get(), IID_FUnknown);
        EXPECT_EQ(back.get(), identity.get()) << "one object";
      }
      else
      {
        EXPECT_EQ(r, kNoInterface);
        EXPECT_EQ(obj, nullptr);
      }
    }
  }
  EXPECT_NE(c->queryInterface(IID_IComponent.Data(), nullptr), kResultOk);

  // Each interface pointer answers its own slots: the one a host asked for is the one it gets.
  Ptr<IProcessContextRequirements> req =
    Query<IProcessContextRequirements>(c, IID_IProcessContextRequirements);
  ASSERT_TRUE(req);
  EXPECT_EQ(req->getProcessContextRequirements(), 0u);
  TUID cid;
  EXPECT_EQ(c->getControllerClassId(cid), kNotImplemented);
  EXPECT_EQ(plugin.processor->getLatencySamples(), 0u);
  EXPECT_EQ(plugin.processor->getTailSamples(), 0u);
  EXPECT_EQ(plugin.controller->getParameterCount(), 5);
  EXPECT_EQ(plugin.units->getUnitCount(), 1);

  // References: what we took, we gave back.
  identity.Reset();
  req.Reset();
  EXPECT_EQ(PeekRefCount(c), before) << "every reference a query gave was taken back by its release";
}

TEST_F(Vst3Test, Buses)
{
  Vst3Instance plugin;
  ASSERT_NO_FATAL_FAILURE(Create(plugin));
  IComponent* c = plugin.component.get();
  EXPECT_EQ(c->getBusCount(kAudio, kInput), 1);
  EXPECT_EQ(c->getBusCount(kAudio, kOutput), 1);
  EXPECT_EQ(c->getBusCount(kEvent, kInput), 0);
  EXPECT_EQ(c->getBusCount(kEvent, kOutput), 0);

  for (BusDirection dir : {kInput, kOutput})
  {
    SCOPED_TRACE(dir == kInput ? "input" : "output");
    tresult r;
    const BusInfo info = Bus(c, kAudio, dir, 0, &r);
    ASSERT_EQ(r, kResultOk);
    EXPECT_EQ(info.mediaType, kAudio);
    EXPECT_EQ(info.direction, dir);
    EXPECT_EQ(info.channelCount, 2);
    EXPECT_EQ(Ascii(info.name), dir == kInput ? "Input" : "Output");
    EXPECT_EQ(info.busType, kMain);
    EXPECT_EQ(info.flags, (uint32) kDefaultActive);
    // The same answer every time.
    const BusInfo again = Bus(c, kAudio, dir, 0, &r);
    EXPECT_EQ(again.channelCount, info.channelCount);
    EXPECT_EQ(std::memcmp(again.name, info.name, sizeof info.name), 0);
    SpeakerArrangement arr = 0xDEAD;
    EXPECT_EQ(plugin.processor->getBusArrangement(dir, 0, arr), kResultOk);
    EXPECT_EQ(arr, kArrStereo);
    // Switching the bus on and off is accepted.
    EXPECT_EQ(c->activateBus(kAudio, dir, 0, 0), kResultOk);
    EXPECT_EQ(c->activateBus(kAudio, dir, 0, 1), kResultOk);
  }
  EXPECT_EQ(plugin.processor->canProcessSampleSize(kSample32), kResultTrue);
  EXPECT_EQ(plugin.processor->canProcessSampleSize(kSample64), kResultTrue);
  for (int32 size : {2, -1, 32, 64})
    EXPECT_EQ(plugin.processor->canProcessSampleSize(size), kResultFalse) << size;
}

TEST_F(Vst3Test, BusArrangements)
{
  const SpeakerArrangement k51 = 0x3F;  // L R C LFE Ls Rs
  const struct
  {
    const char* name;
    SpeakerArrangement in, out;
    int32 numIns, numOuts;
    bool nullArrays;
    tresult expected;
  } cases[] = {
    {"stereo / stereo", kArrStereo, kArrStereo, 1, 1, false, kResultTrue},
    {"mono / mono", kArrMono, kArrMono, 1, 1, false, kResultTrue},
    {"mono / stereo", kArrMono, kArrStereo, 1, 1, false, kResultTrue},
    {"stereo / mono", kArrStereo, kArrMono, 1, 1, false, kResultTrue},
    {"5.1 / stereo", k51, kArrStereo, 1, 1, false, kResultFalse},
    {"stereo / 5.1", kArrStereo, k51, 1, 1, false, kResultFalse},
    {"empty / stereo", kArrEmpty, kArrStereo, 1, 1, false, kResultFalse},
    {"left only / left only", kSpeakerL, kSpeakerL, 1, 1, false, kResultFalse},
    {"two input buses", kArrStereo, kArrStereo, 2, 1, false, kInvalidArgument},
    {"no buses", kArrStereo, kArrStereo, 0, 0, false, kInvalidArgument},
    {"negative counts", kArrStereo, kArrStereo, -1, -1, false, kInvalidArgument},
    {"null arrays", kArrStereo, kArrStereo, 1, 1, true, kInvalidArgument},
  };
  for (const auto& k : cases)
  {
    SCOPED_TRACE(k.name);
    Vst3Instance plugin;
    ASSERT_NO_FATAL_FAILURE(Create(plugin));
    IAudioProcessor* p = plugin.processor.get();
    // Start from mono / mono, so a refusal visibly keeps what was there.
    SpeakerArrangement mono[2] = {kArrMono, kArrMono};
    ASSERT_EQ(p->setBusArrangements(&mono[0], 1, &mono[1], 1), kResultTrue);
    SpeakerArrangement ins[2] = {k.in, k.in}, outs[2] = {k.out, k.out};
    EXPECT_EQ(p->setBusArrangements(k.nullArrays ? nullptr : ins, k.numIns, k.nullArrays ? nullptr : outs, k.numOuts),
              k.expected);
    const bool taken = k.expected == kResultTrue;
    SpeakerArrangement arr = 0;
    EXPECT_EQ(p->getBusArrangement(kInput, 0, arr), kResultOk);
    EXPECT_EQ(arr, taken ? k.in : kArrMono);
    EXPECT_EQ(p->getBusArrangement(kOutput, 0, arr), kResultOk);
    EXPECT_EQ(arr, taken ? k.out : kArrMono);
    tresult r;
    EXPECT_EQ(Bus(plugin.component.get(), kAudio, kInput, 0, &r).channelCount, taken && k.in == kArrStereo ? 2 : 1);
    EXPECT_EQ(Bus(plugin.component.get(), kAudio, kOutput, 0, &r).channelCount, taken && k.out == kArrStereo ? 2 : 1);
  }

  // While active the arrangement stays.
  Vst3Instance plugin;
  ASSERT_NO_FATAL_FAILURE(Create(plugin));
  ASSERT_TRUE(plugin.Start(44100.0, 256));
  SpeakerArrangement mono[2] = {kArrMono, kArrMono};
  EXPECT_EQ(plugin.processor->setBusArrangements(&mono[0], 1, &mono[1], 1), kResultFalse);
  SpeakerArrangement arr = 0;
  EXPECT_EQ(plugin.processor->getBusArrangement(kOutput, 0, arr), kResultOk);
  EXPECT_EQ(arr, kArrStereo);
  EXPECT_TRUE(ProcessSome<float>(plugin.processor.get(), 2, 256));
}

// What a host does from creation to release, twice over one object (terminate, initialize again),
// in both sample sizes.
TEST_F(Vst3Test, HostSequenceTerminateInitializeRelease)
{
  Ptr<HostApplication> host = Make<HostApplication>();
  Ptr<ComponentHandler> handler = Make<ComponentHandler>();
  Ptr<IComponent> c = Module3().Create<IComponent>(IID_IComponent);
  ASSERT_TRUE(c);
  const tresult io = c->setIoMode(kSimple);
  EXPECT_TRUE(io == kResultOk || io == kNotImplemented) << io;
  for (int round = 0; round < 2; ++round)
  {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_EQ(c->initialize(host.get()), kResultOk);
    Ptr<IAudioProcessor> p = Query<IAudioProcessor>(c.get(), IID_IAudioProcessor);
    Ptr<IEditController> ec = Query<IEditController>(c.get(), IID_IEditController);
    ASSERT_TRUE(p && ec);
    EXPECT_EQ(ec->setComponentHandler(handler.get()), kResultOk);
    SpeakerArrangement st[2] = {kArrStereo, kArrStereo};
    EXPECT_EQ(p->setBusArrangements(&st[0], 1, &st[1], 1), kResultTrue);
    for (int32 size : {kSample32, kSample64})
    {
      SCOPED_TRACE(size == kSample32 ? "32-bit" : "64-bit");
      ProcessSetup setup{kRealtime, size, 512, 48000.0};
      EXPECT_EQ(p->setupProcessing(setup), kResultOk);
      EXPECT_EQ(c->activateBus(kAudio, kInput, 0, 1), kResultOk);
      EXPECT_EQ(c->activateBus(kAudio, kOutput, 0, 1), kResultOk);
      EXPECT_EQ(c->setActive(1), kResultOk);
      EXPECT_EQ(p->setProcessing(1), kResultOk);
      if (size == kSample32)
        EXPECT_TRUE(ProcessSome<float>(p.get(), 3, 512));
      else
        EXPECT_TRUE(ProcessSome<double>(p.get(), 3, 512));
      EXPECT_EQ(p->setProcessing(0), kResultOk);
      EXPECT_EQ(c->setActive(0), kResultOk);
      EXPECT_EQ(c->activateBus(kAudio, kInput, 0, 0), kResultOk);
      EXPECT_EQ(c->activateBus(kAudio, kOutput, 0, 0), kResultOk);
    }
    p.Reset();
    ec.Reset();
    EXPECT_EQ(c->terminate(), kResultOk);
    EXPECT_EQ(host->RefCount(), 1u);
    EXPECT_EQ(handler->RefCount(), 1u);
  }
  EXPECT_EQ(handler->Calls().size(), 0u) << "the host's own calls are not echoed back";
  EXPECT_EQ(c->release(), 0u) << "the last release frees the object";
  c.Detach();
}

// The state transitions a validating host checks, in both sample sizes: four rounds of setup,
// activate, deactivate, buses off, terminate, initialize, buses on (the first two rounds).
TEST_F(Vst3Test, ValidStateTransitions)
{
  for (int32 size : {kSample32, kSample64})
  {
    SCOPED_TRACE(size == kSample32 ? "32-bit" : "64-bit");
    Vst3Instance plugin;
    ASSERT_NO_FATAL_FAILURE(Create(plugin));
    IComponent* c = plugin.component.get();
    Ptr<HostApplication> host = Make<HostApplication>();
    EXPECT_EQ(c->setActive(0), kResultOk);
    for (int i = 0; i < 4; ++i)
    {
      SCOPED_TRACE(i);
      ProcessSetup setup{kRealtime, size, 8192, 44100.0};
      EXPECT_EQ(plugin.processor->setupProcessing(setup), kResultOk);
      EXPECT_EQ(c->setActive(1), kResultOk);
      EXPECT_EQ(c->setActive(0), kResultOk);
      EXPECT_EQ(c->activateBus(kAudio, kInput, 0, 0), kResultOk);
      EXPECT_EQ(c->activateBus(kAudio, kOutput, 0, 0), kResultOk);
      EXPECT_EQ(c->terminate(), kResultOk);
      EXPECT_EQ(c->initialize(host.get()), kResultOk);
      if (i < 2)
      {
        EXPECT_EQ(c->activateBus(kAudio, kInput, 0, 1), kResultOk);
        EXPECT_EQ(c->activateBus(kAudio, kOutput, 0, 1), kResultOk);
      }
    }
    // Still a working effect after all that.
    ASSERT_TRUE(plugin.Start(44100.0, 256, size));
    if (size == kSample32)
      EXPECT_TRUE(ProcessSome<float>(plugin.processor.get(), 2, 256));
    else
      EXPECT_TRUE(ProcessSome<double>(plugin.processor.get(), 2, 256));
  }
}

// Suspend and resume with a new rate and block size each time; mono buses process one channel.
TEST_F(Vst3Test, ReconfigureBetweenActivations)
{
  Vst3Instance plugin;
  ASSERT_NO_FATAL_FAILURE(Create(plugin));
  const struct
  {
    double rate;
    int32 block;
    bool mono;
  } configs[] = {{44100.0, 64, false}, {96000.0, 1024, false}, {22050.0, 7, true}, {192000.0, 4096, true},
                 {48000.0, 512, false}};
  for (const auto& k : configs)
  {
    SCOPED_TRACE(std::to_string(k.rate) + " Hz, " + std::to_string(k.block) + (k.mono ? " mono" : " stereo"));
    SpeakerArrangement arr = k.mono ? kArrMono : kArrStereo;
    SpeakerArrangement a[2] = {arr, arr};
    ASSERT_EQ(plugin.processor->setBusArrangements(&a[0], 1, &a[1], 1), kResultTrue);
    ASSERT_TRUE(plugin.Start(k.rate, k.block));
    EXPECT_TRUE(ProcessSome<float>(plugin.processor.get(), 3, k.block, k.mono ? 1 : 2));
    plugin.Stop();
  }
}

// Many instances made and released, some left active or processing at release: nothing is left
// behind (the sanitizer trees check for leaks).
TEST_F(Vst3Test, InstancesComeAndGo)
{
  Ptr<HostApplication> host = Make<HostApplication>();
  for (int i = 0; i < 20; ++i)
  {
    Ptr<IComponent> c = Module3().Create<IComponent>(IID_IComponent);
    ASSERT_TRUE(c);
    if (i % 4 == 3)
    {
      c.Reset();  // released without initialize
      continue;
    }
    ASSERT_EQ(c->initialize(host.get()), kResultOk);
    Ptr<IAudioProcessor> p = Query<IAudioProcessor>(c.get(), IID_IAudioProcessor);
    ProcessSetup setup{kRealtime, kSample32, 128, 44100.0};
    EXPECT_EQ(p->setupProcessing(setup), kResultOk);
    if (i % 2 == 0)
    {
      EXPECT_EQ(c->setActive(1), kResultOk);
      EXPECT_EQ(p->setProcessing(1), kResultOk);
      EXPECT_TRUE(ProcessSome<float>(p.get(), 1, 128));
    }
    // Hosts clean up in order; some tear down without setActive(false) first.
    EXPECT_EQ(c->terminate(), kResultOk);
    p.Reset();
    EXPECT_EQ(c->release(), 0u);
    c.Detach();
  }
  EXPECT_EQ(host->RefCount(), 1u);
}
