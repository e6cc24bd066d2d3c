// What a careless or hostile host can hand the CLAP module: odd process records (no ports, ports
// without buffers, one channel, mixed sample sizes, empty blocks, events with ids out of range,
// times past the block or out of order, NaN and infinite values, foreign event spaces, short
// events, lists that claim more than they hold), null pointers and objects that are not the
// plug-in's own. Nothing crashes, the answers are clear, nothing is written outside the host's
// buffers, every output sample stays finite, every value stays in range, and the instance
// processes normally afterwards.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tests/clap/ClapSupport.h"

using namespace claphost;
using namespace claptest;

namespace
{

using BadInputTest = ClapTest;
constexpr int kBlock = 256;

struct ProcessCase
{
  const char* name;
  // Changes the record, the ports or the events before the call.
  std::function<void(clap::Process&, Ports<float>&, EventList&)> spoil;
  clap::ProcessStatus expected;
  bool outputWritten;  // every output sample within the block written
};

const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

const ProcessCase kProcessCases[] = {
    {"no output port", [](clap::Process& p, Ports<float>&, EventList&) { p.audioOutputsCount = 0; },
     clap::kProcessContinue, false},
    {"output ports but no array", [](clap::Process& p, Ports<float>&, EventList&) { p.audioOutputs = nullptr; },
     clap::kProcessContinue, false},
    {"no input port (silence in)", [](clap::Process& p, Ports<float>&, EventList&) { p.audioInputsCount = 0; },
     clap::kProcessContinue, true},
    {"input port without buffers",
     [](clap::Process&, Ports<float>& ports, EventList&) { ports.inPort.data32 = nullptr; }, clap::kProcessContinue,
     true},
    {"output port without buffers",
     [](clap::Process&, Ports<float>& ports, EventList&) { ports.outPort.data32 = nullptr; },
     clap::kProcessContinue, false},
    {"one channel each way",
     [](clap::Process&, Ports<float>& ports, EventList&) { ports.inPort.channelCount = ports.outPort.channelCount = 1; },
     clap::kProcessContinue, false},
    {"no channels", [](clap::Process&, Ports<float>& ports, EventList&) { ports.outPort.channelCount = 0; },
     clap::kProcessContinue, false},
    {"32-bit in, 64-bit out",
     [](clap::Process&, Ports<float>& ports, EventList&) {
       ports.outPort.data64 = reinterpret_cast<double**>(ports.outPort.data32);
       ports.outPort.data32 = nullptr;
     },
     clap::kProcessError, false},
    {"empty block", [](clap::Process& p, Ports<float>&, EventList&) { p.framesCount = 0; }, clap::kProcessContinue,
     false},
    {"no event lists",
     [](clap::Process& p, Ports<float>&, EventList&) {
       p.inEvents = nullptr;
       p.outEvents = nullptr;
     },
     clap::kProcessContinue, true},
    {"events with ids out of range",
     [](clap::Process&, Ports<float>&, EventList& e) {
       e.Value(3, 4, 0.5);
       e.Value(4, 0xFFFFFFFFu, 0.5);
       e.Value(5, 1000, 0.5);
     },
     clap::kProcessContinue, true},
    {"times past the block",
     [](clap::Process&, Ports<float>&, EventList& e) {
       e.Value(kBlock, kLevel, 0.25);
       e.Value(0xFFFFFFFFu, kAttack, 0.25);
     },
     clap::kProcessContinue, true},
    {"times out of order",
     [](clap::Process&, Ports<float>&, EventList& e) {
       e.Value(200, kLevel, 0.25);
       e.Value(10, kLevel, 0.75);
       e.Value(100, kAttack, 0.5);
     },
     clap::kProcessContinue, true},
    {"NaN and infinite values",
     [](clap::Process&, Ports<float>&, EventList& e) {
       e.Value(1, kLevel, kNan);
       e.Value(2, kAttack, kInf);
       e.Value(3, kEffect, -kInf);
       e.Value(4, kCabinet, kNan);
     },
     clap::kProcessContinue, true},
    {"foreign space, short event, unknown types",
     [](clap::Process&, Ports<float>&, EventList& e) {
       e.Value(1, kLevel, 0.0, 3);
       clap::EventParamValue v;
       std::memset(&v, 0, sizeof v);
       v.header = {20, 2, 0, clap::kEventParamValue, 0};  // claims to be shorter than a value event
       v.paramId = kLevel;
       e.Raw(&v, sizeof v);
       v.header = {(uint32_t) sizeof v, 3, 0, clap::kEventParamMod, 0};
       e.Raw(&v, sizeof v);
       const unsigned char odd[16] = {16, 0, 0, 0, 4, 0, 0, 0, 0, 0, 99, 0, 0, 0, 0, 0};
       e.Raw(odd, sizeof odd);
     },
     clap::kProcessContinue, true},
    {"a list that claims more events than it has",
     [](clap::Process&, Ports<float>&, EventList& e) {
       e.Value(1, kLevel, 0.25);
       e.extraCount = 5;
     },
     clap::kProcessContinue, true},
};

TEST_F(BadInputTest, OddProcessRecords)
{
  for (const ProcessCase& c : kProcessCases)
  {
    SCOPED_TRACE(c.name);
    ClapInstance plugin;
    Create(plugin);
    ASSERT_TRUE(plugin.Start(44100.0, kBlock));
    Ports<float> ports(kBlock);
    const auto signal = TestSignal(kBlock, 44100.0, 2);
    for (int ch = 0; ch < 2; ++ch)
      for (int i = 0; i < kBlock; ++i) ports.in[ch][i] = (float) signal[(size_t) ch][(size_t) i];
    EventList events;
    OutputList out;
    clap::Process p = ports.Make(kBlock, events.Get(), out.Get());
    c.spoil(p, ports, events);
    EXPECT_EQ(plugin.plugin->process(plugin.plugin, &p), c.expected);
    EXPECT_TRUE(ports.in.GuardsIntact());
    EXPECT_TRUE(ports.out.GuardsIntact());
    EXPECT_TRUE(ports.out.AllFinite());
    bool written = true;
    for (int ch = 0; ch < 2; ++ch)
      for (int i = 0; i < kBlock; ++i) written = written && ports.out[ch][i] != 99.0f;
    if (c.outputWritten) {
      EXPECT_TRUE(written);
    }
    EXPECT_EQ(events.getPastEnd, 0) << "get asked past the list's size";
    for (clap::Id i = 0; i < kNumParams; ++i)
    {
      const double v = plugin.Value(i);
      EXPECT_TRUE(v >= 0.0 && v <= 1.0) << "parameter " << i << " holds " << v;
    }
    // And the next ordinary block is processed.
    Ports<float> next(kBlock);
    EventList none;
    const clap::Process q = next.Make(kBlock, none.Get(), nullptr);
    EXPECT_EQ(plugin.plugin->process(plugin.plugin, &q), clap::kProcessContinue);
    EXPECT_TRUE(next.out.AllFinite());
    EXPECT_TRUE(next.out.GuardsIntact());
  }
}

TEST_F(BadInputTest, EventsPastTheBlockHoldAfterIt)
{
  ClapInstance plugin;
  Create(plugin);
  ASSERT_TRUE(plugin.Start(44100.0, kBlock));
  Ports<float> ports(kBlock);
  EventList events;
  events.Value(kBlock + 10, kLevel, 0.25);
  events.Value(10, kAttack, 0.75);  // out of order: applies where processing stands
  const clap::Process p = ports.Make(kBlock, events.Get(), nullptr);
  ASSERT_EQ(plugin.plugin->process(plugin.plugin, &p), clap::kProcessContinue);
  EXPECT_EQ(plugin.Value(kLevel), 0.25);
  EXPECT_EQ(plugin.Value(kAttack), 0.75);
  EXPECT_TRUE(ports.out.GuardsIntact());
}

TEST_F(BadInputTest, NullAndForeignPluginPointers)
{
  ClapInstance plugin;
  Create(plugin);
  // A copy of the plug-in's record is not the plug-in, and neither is null.
  const clap::Plugin copy = *plugin.plugin;
  for (const clap::Plugin* p : {&copy, (const clap::Plugin*) nullptr})
  {
    SCOPED_TRACE(p ? "a copy" : "null");
    const clap::Plugin* real = plugin.plugin;
    EXPECT_FALSE(real->init(p));
    EXPECT_FALSE(real->activate(p, 44100.0, 1, 256));
    EXPECT_FALSE(real->startProcessing(p));
    real->stopProcessing(p);
    real->reset(p);
    real->deactivate(p);
    real->onMainThread(p);
    Ports<float> ports(16);
    const clap::Process proc = ports.Make(16, nullptr, nullptr);
    EXPECT_EQ(real->process(p, &proc), clap::kProcessError);
    EXPECT_EQ(real->getExtension(p, clap::kExtParams), nullptr);
    EXPECT_EQ(plugin.ports->count(p, true), 0u);
    clap::AudioPortInfo port;
    EXPECT_FALSE(plugin.ports->get(p, 0, true, &port));
    EXPECT_EQ(plugin.params->count(p), 0u);
    clap::ParamInfo info;
    EXPECT_FALSE(plugin.params->getInfo(p, 0, &info));
    double v = 0;
    EXPECT_FALSE(plugin.params->getValue(p, 0, &v));
    char text[32];
    EXPECT_FALSE(plugin.params->valueToText(p, 0, 0.5, text, sizeof text));
    EXPECT_FALSE(plugin.params->textToValue(p, 0, "0.5", &v));
    EventList events;
    events.Value(0, kLevel, 0.125);
    plugin.params->flush(p, events.Get(), nullptr);
    OStream out;
    EXPECT_FALSE(plugin.state->save(p, out.Get()));
    IStream in(plugin.Save());
    EXPECT_FALSE(plugin.state->load(p, in.Get()));
    EXPECT_EQ(plugin.latency->get(p), 0u);
    if (plugin.gui)
    {
      EXPECT_FALSE(plugin.gui->isApiSupported(p, "x11", false));
      EXPECT_FALSE(plugin.gui->create(p, "x11", false));
      uint32_t w = 0, h = 0;
      EXPECT_FALSE(plugin.gui->getSize(p, &w, &h));
      EXPECT_FALSE(plugin.gui->show(p));
      plugin.gui->destroy(p);
    }
    if (plugin.timer) plugin.timer->onTimer(p, 7);
    if (plugin.fd) plugin.fd->onFd(p, 0, clap::kFdRead);
    real->destroy(p);  // not ours: nothing happens
  }
  EXPECT_EQ(plugin.Value(kLevel), 0.5) << "nothing reached the real plug-in";
  EXPECT_EQ(plugin.plugin->process(plugin.plugin, nullptr), clap::kProcessError);
}

TEST_F(BadInputTest, OutputListsThatRefuseKeepTheEventsForLater)
{
  // The editor's events reach a host only through the output list; one that refuses every push
  // is simply told again at the next block. Without an editor window here, the test drives the
  // processing side only: nothing is pushed, nothing crashes.
  ClapInstance plugin;
  Create(plugin);
  ASSERT_TRUE(plugin.Start(44100.0, kBlock));
  Ports<float> ports(kBlock);
  EventList events;
  OutputList out;
  out.refuseAfter = 0;
  const clap::Process p = ports.Make(kBlock, events.Get(), out.Get());
  EXPECT_EQ(plugin.plugin->process(plugin.plugin, &p), clap::kProcessContinue);
  EXPECT_TRUE(out.events.empty());
  clap::OutputEvents broken = *out.Get();
  broken.tryPush = nullptr;
  const clap::Process q = ports.Make(kBlock, events.Get(), &broken);
  EXPECT_EQ(plugin.plugin->process(plugin.plugin, &q), clap::kProcessContinue);
  clap::InputEvents brokenIn = *events.Get();
  brokenIn.get = nullptr;
  const clap::Process r = ports.Make(kBlock, &brokenIn, nullptr);
  EXPECT_EQ(plugin.plugin->process(plugin.plugin, &r), clap::kProcessContinue);
}

TEST_F(BadInputTest, TheEditorOnlyForItsPlatformsEmbeddedWindow)
{
  ClapInstance plugin;
  Create(plugin);
#if !defined(TORVO_TEST_CLAP_EDITOR)
  GTEST_SKIP() << "no window system in this build";
#endif
  ASSERT_NE(plugin.gui, nullptr);
  const clap::PluginGui* gui = plugin.gui;
  const clap::Plugin* p = plugin.plugin;
#ifdef _WIN32
  const char* api = "win32";
  const char* other = "x11";
#else
  const char* api = "x11";
  const char* other = "win32";
#endif
  EXPECT_TRUE(gui->isApiSupported(p, api, false));
  EXPECT_FALSE(gui->isApiSupported(p, api, true)) << "floating";
  for (const char* a : {other, "cocoa", "wayland", "", "X11"}) EXPECT_FALSE(gui->isApiSupported(p, a, false)) << a;
  EXPECT_FALSE(gui->isApiSupported(p, nullptr, false));
  const char* preferred = nullptr;
  bool floating = true;
  ASSERT_TRUE(gui->getPreferredApi(p, &preferred, &floating));
  EXPECT_STREQ(preferred, api);
  EXPECT_FALSE(floating);
  EXPECT_FALSE(gui->create(p, other, false));
  EXPECT_FALSE(gui->create(p, api, true));
  ASSERT_TRUE(gui->create(p, api, false));
  EXPECT_FALSE(gui->create(p, api, false)) << "a second editor";
  EXPECT_FALSE(gui->setScale(p, 2.0));
  EXPECT_FALSE(gui->canResize(p));
  clap::GuiResizeHints hints;
  EXPECT_FALSE(gui->getResizeHints(p, &hints));
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(gui->getSize(p, &w, &h));
  EXPECT_EQ(w, 213u);
  EXPECT_EQ(h, 326u);
  w = 500;
  h = 20;
  EXPECT_TRUE(gui->adjustSize(p, &w, &h));
  EXPECT_EQ(w, 213u);
  EXPECT_EQ(h, 326u);
  EXPECT_TRUE(gui->setSize(p, 213, 326));
  EXPECT_FALSE(gui->setSize(p, 214, 326));
  EXPECT_FALSE(gui->getSize(p, nullptr, &h));
  // Parents that are none.
  EXPECT_FALSE(gui->setParent(p, nullptr));
  clap::Window window;
  std::memset(&window, 0, sizeof window);
  window.api = api;
  EXPECT_FALSE(gui->setParent(p, &window)) << "a null window";
  window.api = other;
  window.ptr = &window;
  EXPECT_FALSE(gui->setParent(p, &window)) << "another platform's window";
  window.api = nullptr;
  EXPECT_FALSE(gui->setParent(p, &window)) << "no api";
  EXPECT_FALSE(gui->setTransient(p, &window));
  gui->suggestTitle(p, "title");
  EXPECT_FALSE(gui->show(p)) << "nothing to show without a parent";
  gui->destroy(p);
  gui->destroy(p);
  EXPECT_EQ(mHost.registerTimerCalls.load(), 0);
  EXPECT_EQ(mHost.badCalls.load(), 0);
}

#ifndef _WIN32
TEST_F(BadInputTest, WithoutTheHostsLoopThereIsNoEditor)
{
#if !defined(TORVO_TEST_CLAP_EDITOR)
  GTEST_SKIP() << "no window system in this build";
#endif
  // Linux: a host that offers neither timers nor file descriptors could never drive the editor.
  // Its scanner is still told the API is supported (scanners often offer neither); the editor is
  // not made.
  TestHost::Offers offers;
  offers.timers = false;
  offers.fds = false;
  TestHost bare(offers);
  ClapInstance plugin;
  Create(plugin, &bare);
  EXPECT_TRUE(plugin.gui->isApiSupported(plugin.plugin, "x11", false));
  const char* api = nullptr;
  bool floating = true;
  EXPECT_TRUE(plugin.gui->getPreferredApi(plugin.plugin, &api, &floating));
  EXPECT_FALSE(plugin.gui->create(plugin.plugin, "x11", false));
  EXPECT_FALSE(plugin.gui->show(plugin.plugin));
  plugin.gui->destroy(plugin.plugin);
  // Either one is enough.
  for (bool timers : {true, false})
  {
    offers.timers = timers;
    offers.fds = !timers;
    TestHost one(offers);
    ClapInstance second;
    Create(second, &one);
    EXPECT_TRUE(second.gui->create(second.plugin, "x11", false)) << (timers ? "timers only" : "descriptors only");
    second.gui->destroy(second.plugin);
  }
}
#endif

}  // namespace
