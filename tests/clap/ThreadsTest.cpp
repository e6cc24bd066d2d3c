// An audio thread processing while the main thread reads values, texts and the state, and loads a
// state: every block sound, every answer sane (the sanitizer trees run this too).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "tests/clap/ClapSupport.h"

using namespace claphost;
using namespace claptest;

namespace
{

using ThreadsTest = ClapTest;

TEST_F(ThreadsTest, MainThreadCallsWhileTheAudioThreadProcesses)
{
  ClapInstance plugin;
  Create(plugin);
  ClapInstance source;
  Create(source);
  const double values[kNumParams] = {0.25, 0.75, 1.0, 0.0};
  SetClap(source, values);
  const std::vector<unsigned char> state = source.Save();
  ASSERT_TRUE(plugin.plugin->activate(plugin.plugin, 48000.0, 1, 128));

  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::atomic<bool> bad{false};
  std::thread audio([&] {
    if (!plugin.plugin->startProcessing(plugin.plugin)) bad = true;
    Ports<float> ports(128);
    const auto signal = TestSignal(128, 48000.0, 2);
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < 128; ++i) ports.in[c][i] = (float) signal[(size_t) c][(size_t) i];
    int k = 0;
    while (!stop || blocks < 200)
    {
      EventList events;
      events.Value((uint32_t) (k % 128), kAttack, (k % 8) / 8.0);
      const clap::Process p = ports.Make(128, events.Get(), nullptr);
      if (plugin.plugin->process(plugin.plugin, &p) != clap::kProcessContinue || !ports.out.AllFinite()) bad = true;
      ++blocks;
      ++k;
      // A device's period between blocks: the main thread's calls get the plug-in between them.
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    plugin.plugin->stopProcessing(plugin.plugin);
  });
  for (int i = 0; i < 300; ++i)
  {
    const double v = plugin.Value(kAttack);
    EXPECT_TRUE(v >= 0.0 && v <= 1.0);
    EXPECT_FALSE(plugin.Text(kLevel, 0.5).empty());
    EXPECT_FALSE(plugin.Save().empty());
    if (i % 50 == 0) {
      EXPECT_TRUE(plugin.Load(state));
    }
  }
  stop = true;
  audio.join();
  plugin.plugin->deactivate(plugin.plugin);
  EXPECT_FALSE(bad.load());
  EXPECT_GE(blocks.load(), 200);
  EXPECT_EQ(plugin.Value(kLevel), 0.25);
}

}  // namespace
