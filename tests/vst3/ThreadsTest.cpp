// Hosts call process() on their audio thread while their UI thread talks to the controller:
// values, texts, program changes, states saved and loaded. Everything stays finite and in range
// (and the ThreadSanitizer tree finds no race in it).

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/vst3/Vst3Support.h"

using namespace vst3host;
using namespace vst3test;
using namespace vst3;

TEST_F(Vst3Test, ProcessOnAnotherThreadWhileTheHostEdits)
{
  for (int32 size : {kSample32, kSample64})
  {
    SCOPED_TRACE(size == kSample32 ? "32-bit" : "64-bit");
    Vst3Instance plugin;
    ASSERT_NO_FATAL_FAILURE(Create(plugin));
    Ptr<ComponentHandler> handler = Make<ComponentHandler>();
    ASSERT_EQ(plugin.controller->setComponentHandler(handler.get()), kResultOk);
    ASSERT_TRUE(plugin.Start(44100.0, 64, size));

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0}, failures{0}, nonFinite{0};
    std::thread audio([&] {
      const auto signal = TestSignal(64, 44100.0);
      Channels<float> in32(2, 64), out32(2, 64);
      Channels<double> in64(2, 64), out64(2, 64);
      for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
        {
          in32[c][i] = (float) signal[(size_t) c][(size_t) i];
          in64[c][i] = signal[(size_t) c][(size_t) i];
        }
      int n = 0;
      while (n < 300 || (!stop.load() && n < 100000))
      {
        Ptr<ParameterChanges> changes = Make<ParameterChanges>();
        changes->Add(kAttack, n % 64, (n % 16) / 16.0);
        if (n % 50 == 0) changes->Add(kProgram, 7, (n / 50 % 16) / 15.0);
        AudioBusBuffers inBus{}, outBus{};
        inBus.numChannels = outBus.numChannels = 2;
        if (size == kSample32)
        {
          inBus.channelBuffers32 = in32.Pointers();
          outBus.channelBuffers32 = out32.Pointers();
        }
        else
        {
          inBus.channelBuffers64 = in64.Pointers();
          outBus.channelBuffers64 = out64.Pointers();
        }
        ProcessData d{};
        d.symbolicSampleSize = size;
        d.numSamples = 64;
        d.numInputs = d.numOutputs = 1;
        d.inputs = &inBus;
        d.outputs = &outBus;
        d.inputParameterChanges = changes.get();
        if (plugin.processor->process(d) != kResultOk) ++failures;
        if (!(size == kSample32 ? out32.AllFinite() : out64.AllFinite())) ++nonFinite;
        ++n;
      }
      blocks = n;
    });

    // The UI thread meanwhile.
    std::vector<unsigned char> state;
    for (int round = 0; round < 60; ++round)
    {
      plugin.controller->setParamNormalized(kLevel, (round % 8) / 8.0);
      plugin.controller->setParamNormalized(kCabinet, round % 2);
      if (round % 5 == 0) plugin.controller->setParamNormalized(kProgram, (round % 16) / 15.0);
      ParamString(plugin.controller.get(), kAttack, plugin.controller->getParamNormalized(kAttack));
      EXPECT_TRUE(ParamsInRange(plugin.controller.get()));
      ASSERT_TRUE(ComponentState(plugin.component.get(), &state));
      Ptr<MemoryStream> s = Make<MemoryStream>(state);
      EXPECT_EQ(plugin.component->setState(s.get()), kResultOk);
      Ptr<MemoryStream> s2 = Make<MemoryStream>(state);
      EXPECT_EQ(plugin.controller->setComponentState(s2.get()), kResultOk);
      std::this_thread::yield();
    }
    stop = true;
    audio.join();
    EXPECT_GE(blocks.load(), 300);
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(nonFinite.load(), 0);
    EXPECT_TRUE(ParamsInRange(plugin.controller.get()));
    EXPECT_TRUE(handler->GesturesPaired());
    EXPECT_EQ(handler->Count(ComponentHandler::Kind::kPerform), 0) << "nothing the host set comes back as an edit";
    // The component handler is the UI thread's: no call on it from the audio thread.
    int fromAudio = 0;
    for (const auto& call : handler->Calls()) fromAudio += call.thread != std::this_thread::get_id() ? 1 : 0;
    EXPECT_EQ(fromAudio, 0) << "component handler calls made on the audio thread";
  }
}
