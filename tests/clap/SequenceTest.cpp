// A host's whole conversation with one plug-in: made, initialised, its ports, latency and tail
// read, activated, processing started and stopped, deactivated and activated again at another rate
// and block size, reset, destroyed; and the calls out of order answered with a clear no.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <cstring>
#include <string>

#include "tests/clap/ClapSupport.h"

using namespace claphost;
using namespace claptest;

namespace
{

using SequenceTest = ClapTest;

TEST_F(SequenceTest, AudioPortsAreOneStereoMainPortEachWay)
{
  ClapInstance plugin;
  Create(plugin);
  for (bool input : {true, false})
  {
    SCOPED_TRACE(input ? "input" : "output");
    EXPECT_EQ(plugin.ports->count(plugin.plugin, input), 1u);
    clap::AudioPortInfo info;
    std::memset(&info, 0x5A, sizeof info);
    ASSERT_TRUE(plugin.ports->get(plugin.plugin, 0, input, &info));
    EXPECT_EQ(info.id, 0u);
    EXPECT_STREQ(info.name, input ? "Input" : "Output");
    EXPECT_EQ(info.channelCount, 2u);
    ASSERT_NE(info.portType, nullptr);
    EXPECT_STREQ(info.portType, "stereo");
    EXPECT_TRUE(info.flags & clap::kAudioPortIsMain);
    EXPECT_TRUE(info.flags & clap::kAudioPortSupports64Bits);
    EXPECT_FALSE(info.flags & clap::kAudioPortPrefers64Bits);
    EXPECT_TRUE(info.flags & clap::kAudioPortRequiresCommonSampleSize);
    EXPECT_EQ(info.inPlacePair, 0u) << "the other port, whose id is 0 too";
    EXPECT_FALSE(plugin.ports->get(plugin.plugin, 1, input, &info));
    EXPECT_FALSE(plugin.ports->get(plugin.plugin, 0, input, nullptr));
  }
}

TEST_F(SequenceTest, ExtensionsOfferedAndRefused)
{
  ClapInstance plugin;
  Create(plugin);
  EXPECT_NE(plugin.latency, nullptr);
  EXPECT_NE(plugin.tail, nullptr);
#if !defined(TORVO_TEST_CLAP_EDITOR)
  // No window system in this build: no editor.
  EXPECT_EQ(plugin.gui, nullptr);
#else
  EXPECT_NE(plugin.gui, nullptr);
#endif
#ifdef _WIN32
  EXPECT_EQ(plugin.timer, nullptr);
  EXPECT_EQ(plugin.fd, nullptr);
#else
  EXPECT_NE(plugin.timer, nullptr);
  EXPECT_NE(plugin.fd, nullptr);
#endif
  const clap::Plugin* p = plugin.plugin;
  for (const char* id : {"", "clap.params/2", "clap.state-context/2", "clap.preset-load/2", "clap.note-ports",
                         "clap.audio-ports-config", "clap.render", "clap.thread-check", "clap.log", "CLAP.PARAMS"})
    EXPECT_EQ(p->getExtension(p, id), nullptr) << id;
  EXPECT_EQ(p->getExtension(p, nullptr), nullptr);
  // The same table every time (hosts keep the pointers).
  EXPECT_EQ(p->getExtension(p, clap::kExtParams), plugin.params);
}

TEST_F(SequenceTest, AHostsWholeConversation)
{
  ClapInstance plugin;
  Create(plugin);
  const clap::Plugin* p = plugin.plugin;
  for (int round = 0; round < 3; ++round)
  {
    SCOPED_TRACE("round " + std::to_string(round));
    const double rate = round == 1 ? 96000.0 : 44100.0 + round * 3900.0;
    const uint32_t maxFrames = round == 2 ? 4096 : 256;
    ASSERT_TRUE(p->activate(p, rate, 1, maxFrames));
    EXPECT_EQ(plugin.latency->get(p), 0u);
    EXPECT_EQ(plugin.tail->get(p), 0u);
    ASSERT_TRUE(p->startProcessing(p));
    Ports<float> ports((int) maxFrames);
    const auto signal = TestSignal((int) maxFrames, rate);
    for (int c = 0; c < 2; ++c)
      for (uint32_t i = 0; i < maxFrames; ++i) ports.in[c][i] = (float) signal[(size_t) c][i];
    EventList events;
    OutputList out;
    for (int block = 0; block < 4; ++block)
    {
      const clap::Process proc = ports.Make(maxFrames - (uint32_t) block, events.Get(), out.Get());
      EXPECT_EQ(p->process(p, &proc), clap::kProcessContinue);
    }
    EXPECT_TRUE(ports.out.AllFinite());
    EXPECT_TRUE(ports.out.GuardsIntact());
    EXPECT_TRUE(out.events.empty()) << "nothing to tell the host";
    p->reset(p);
    p->stopProcessing(p);
    // Processing may start again without a new activation.
    ASSERT_TRUE(p->startProcessing(p));
    p->stopProcessing(p);
    p->deactivate(p);
  }
}

TEST_F(SequenceTest, CallsOutOfOrderAreRefused)
{
  const clap::PluginFactory* factory = Module().factory;
  const clap::Plugin* p = factory->createPlugin(factory, mHost.Get(), kPluginId);
  ASSERT_NE(p, nullptr);
  // Before init: no activation.
  EXPECT_FALSE(p->activate(p, 44100.0, 1, 256));
  ASSERT_TRUE(p->init(p));

  Ports<float> ports(64);
  EventList events;
  events.Value(10, kLevel, 0.25);
  OutputList out;
  const clap::Process proc = ports.Make(64, events.Get(), out.Get());
  // Before activation: no processing, nothing written, but the host's value is kept.
  EXPECT_FALSE(p->startProcessing(p));
  EXPECT_EQ(p->process(p, &proc), clap::kProcessError);
  EXPECT_TRUE(ports.out.GuardsIntact());
  for (int i = 0; i < 64; ++i) ASSERT_EQ(ports.out[0][i], 99.0f);
  const clap::PluginParams* params = static_cast<const clap::PluginParams*>(p->getExtension(p, clap::kExtParams));
  double v = -1;
  ASSERT_TRUE(params->getValue(p, kLevel, &v));
  EXPECT_EQ(v, 0.25);

  // Activated but not started: still no processing.
  ASSERT_TRUE(p->activate(p, 44100.0, 1, 256));
  EXPECT_FALSE(p->activate(p, 48000.0, 1, 256)) << "activate twice";
  EXPECT_EQ(p->process(p, &proc), clap::kProcessError);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(ports.out[0][i], 99.0f);
  ASSERT_TRUE(p->startProcessing(p));
  EXPECT_EQ(p->process(p, &proc), clap::kProcessContinue);
  EXPECT_NE(ports.out[0][0], 99.0f);
  p->stopProcessing(p);
  p->stopProcessing(p);  // twice: nothing happens
  p->deactivate(p);
  p->deactivate(p);
  EXPECT_EQ(p->process(p, &proc), clap::kProcessError);
  p->reset(p);  // inactive: nothing to clear

  // Impossible activations.
  const double nan = std::nan("");
  struct Bad
  {
    double rate;
    uint32_t minFrames, maxFrames;
  } const bad[] = {{0.0, 1, 256},         {-44100.0, 1, 256}, {nan, 1, 256},       {std::numeric_limits<double>::infinity(), 1, 256},
                   {44100.0, 1, 0},       {44100.0, 300, 256}, {44100.0, 1, 0x80000000u}};
  for (const Bad& b : bad)
    EXPECT_FALSE(p->activate(p, b.rate, b.minFrames, b.maxFrames)) << b.rate << " " << b.minFrames << " " << b.maxFrames;
  // Destroyed while active: the plug-in deactivates itself first.
  ASSERT_TRUE(p->activate(p, 44100.0, 1, 256));
  ASSERT_TRUE(p->startProcessing(p));
  p->destroy(p);
}

}  // namespace
